// The player window's practice tools: the keys and the menu of the A-B loop and
// the song's own values, and the strip's practice label ("A-B 5-8", "kept"). The
// values themselves, the loop and the song memory are the controller's.
#include "windows/QuorvanSoloMidiPlayer.h"

#include "windows/KeyPreview.h"
#include "windows/QuorvanTrackEditSoloPlayer.h"
#include "windows/WindowFonts.h"
#include "windows/WindowSupport.h"
#include "platform/AtomicFile.h"
#include "song/GeneralMidi.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SpinEdit.h"
#include "widgets/cmpPosDisplay.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

using namespace vendrel;

namespace {

constexpr int PracticeLeft = 407;     // under the position display, left of the title
constexpr int TitleRight = 654;       // TitleLabel's right edge (as ShowTitle places it)
constexpr int TitleGap = 6;

// A click on the practice label opens the practice menu.
class ClickFilter final : public QObject {
public:
    ClickFilter(QObject* Parent, std::function<void(QPoint)> OnClick) : QObject(Parent), FOnClick(std::move(OnClick)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::MouseButtonPress) {
            FOnClick(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void(QPoint)> FOnClick;
};

} // namespace

// ---------------------------------------------------------------------------
// Creation

void TMidiForm::CreatePracticeTools()
{
    PracticeLabel = new QLabel(TitleLabel->parentWidget());
    PracticeLabel->setObjectName(QStringLiteral("PracticeLabel"));
    PracticeLabel->setAccessibleName(tr("Practice"));
    PracticeLabel->setTextFormat(Qt::PlainText);
    PracticeLabel->setFont(ArialFont(11, true));
    QPalette Palette = PracticeLabel->palette();
    Palette.setColor(QPalette::WindowText, QColor(255, 230, 110));
    PracticeLabel->setPalette(Palette);
    PracticeLabel->setCursor(Qt::PointingHandCursor);
    PracticeLabel->move(PracticeLeft, TitleLabel->y());
    PracticeLabel->hide();
    PracticeLabel->installEventFilter(new ClickFilter(PracticeLabel, [this](QPoint At) { ShowPracticeMenu(At); }));

    // Ctrl and a click on the position display: the practice menu instead of a step.
    auto Step = PositionDisplay->OnBoxClicked;
    PositionDisplay->OnBoxClicked = [this, Step](QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                            int Box) {
        if (Shift.testFlag(Qt::ControlModifier)) {
            if (Sender == PositionDisplay)   // the press itself, not the held button's repeats
                ShowPracticeMenu(QCursor::pos());
            return;
        }
        if (Step)
            Step(Sender, Button, Shift, Box);
    };
    new KeyPreview(this, [this](QKeyEvent* E) { return PracticeKeyDown(E->key()); });
}

// ---------------------------------------------------------------------------
// Keys, menu and the strip's label

bool TMidiForm::PracticeKeyDown(int Key)
{
    // Typing a tempo: the editing keys are the entry's own.
    if (TempoEntry->hasFocus())
        return false;
    PlaybackController& C = *FController;
    switch (Key) {
    case Qt::Key_Home: C.SetLoopStart(); return true;
    case Qt::Key_End: C.SetLoopEnd(); return true;
    case Qt::Key_Delete: C.ClearLoop(); return true;
    case Qt::Key_Backspace: C.ResetSongPractice(); return true;
    default: return false;
    }
}

void TMidiForm::FillPracticeMenu(QMenu& Menu)
{
    PlaybackController& C = *FController;
    const int Bar = C.CurrentBar() + 1;
    const bool Song = C.SongOpen();
    Menu.addAction(tr("Set A at bar %1\tHome").arg(Bar), this, [&C] { C.SetLoopStart(); })
        ->setEnabled(Song);
    Menu.addAction(tr("Set B at bar %1\tEnd").arg(Bar), this, [&C] { C.SetLoopEnd(); })->setEnabled(Song);
    Menu.addAction(tr("Clear A-B\tDel"), this, [&C] { C.ClearLoop(); })
        ->setEnabled(C.Practice().LoopFirstBar >= 0);
    Menu.addSeparator();
    FillMelodyMenu(Menu);
    if (FMelody.Found()) {
        QAction* Guide = Menu.addAction(GuideText(), this, [this] { ToggleGuideMelody(); });
        Guide->setCheckable(true);
        Guide->setChecked(GuideMelodyOn());
    }
    Menu.addSeparator();
    Menu.addAction(tr("Song's own tempo, key and channels\tBackspace"), this,
                   [&C] { C.ResetSongPractice(); })
        ->setEnabled(Song);
}

void TMidiForm::ShowPracticeMenu(QPoint At)
{
    QMenu Menu(this);
    FillPracticeMenu(Menu);
    Menu.exec(At);
}

QString TMidiForm::PracticeText() const
{
    const SongPractice& P = FController->Practice();
    QStringList Parts;
    if (P.HasLoop()) {
        Parts << QStringLiteral("A-B %1-%2").arg(P.LoopFirstBar + 1).arg(P.LoopLastBar + 1);
        if (!FController->Cycle())
            Parts.back() += tr(" (Cycle off)");
    } else if (P.LoopFirstBar >= 0) {
        Parts << QStringLiteral("A %1-").arg(P.LoopFirstBar + 1);
    }
    if (FMelody.Found() && !GuideMelodyOn())
        Parts << tr("guide off");
    if (FController->PracticeKept())
        Parts << tr("kept");
    if (StartWaiting())
        Parts << tr("starting...");
    return Parts.join(QStringLiteral("  "));
}

void TMidiForm::FitPracticeLabel()
{
    if (PracticeLabel == nullptr || !FController)
        return;   // the title is shown before the practice tools exist
    const QString Text = PracticeText();
    PracticeLabel->setText(Text);
    PracticeLabel->adjustSize();
    PracticeLabel->setVisible(!Text.isEmpty());
    const SongPractice P = FController->Practice();
    PracticeLabel->setToolTip(
        tr("Tempo %1 %, transposition %2, %3 channel(s) muted%4\n"
           "Home/End: A/B at the current bar, Del: clear A-B, Backspace: the song's own values")
            .arg(FController->TempoPercent())
            .arg(FController->Transpose())
            .arg(std::count(P.Mutes.begin(), P.Mutes.end(), true))
            .arg(FController->PracticeKept() ? tr(" (kept from the last time)") : QString()));
    // The title gives way: it grows to the left only up to the label.
    if (Text.isEmpty())
        return;
    const int Room = TitleRight - (PracticeLeft + PracticeLabel->width() + TitleGap);
    if (TitleLabel->width() > Room && Room > 0) {
        const QFontMetrics Metrics(TitleLabel->font());
        TitleLabel->setText(Metrics.elidedText(TitleLabel->toolTip(), Qt::ElideMiddle, Room));
        TitleLabel->setGeometry(TitleRight - Room, TitleLabel->y(), Room, TitleLabel->height());
    }
}
