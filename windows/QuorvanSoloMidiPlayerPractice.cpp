// The player window's practice tools: the per-song memory (tempo percent,
// transposition, channel mutes, A-B loop), the A-B loop between bars with its keys
// and menu, the strip's practice label, and the mute window's channel view of the
// open song. The rest of the window calls in at three places only: OpenMidi (at its
// start KeepPractice, at its end SongOpened), ShowTitle (FitPracticeLabel) and the
// close (RememberPractice).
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
    FSongMemory = std::make_unique<SongMemory>(SongMemory::DefaultPath());
    FSongMemory->Load();
    // "guide off" comes and goes with the melody channel's tick.
    TrackEditSolo->OnMutesChanged = [this] { FitPracticeLabel(); };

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
    // The loop acts only while Cycle is down: follow the button, however it moves.
    auto Cycle = CycleButton->OnClick;
    CycleButton->OnClick = [this, Cycle] {
        if (Cycle)
            Cycle();
        SyncLoop();
    };
    new KeyPreview(this, [this](QKeyEvent* E) { return PracticeKeyDown(E->key()); });
}

// ---------------------------------------------------------------------------
// The song's practice values

SongPractice TMidiForm::CurrentPractice() const
{
    SongPractice P = FPractice;
    P.TempoPercent = MidiPlayer1.TempoPercent();
    P.Transpose = TransposeBox->Value();
    P.Mutes = TrackEditSolo->UserMutes();
    return P;
}

void TMidiForm::KeepPractice()
{
    if (!FPracticeSong.empty() && FPracticeLive)
        FPractice = CurrentPractice();
    FPracticeLive = false;
}

void TMidiForm::SongOpened()
{
    if (FMidiFileName != FPracticeSong) {
        const bool LeftKept = FPracticeKept;
        if (!FPracticeSong.empty()) {
            if (FPracticeKept || FPractice != FPracticeOpened) {
                FSongMemory->Remember(FPracticeSong, FPractice);
                SaveSongMemory();
            }
            if (!FPracticeKept) {
                FCarriedTranspose = FPractice.Transpose;
                FCarriedMutes = FPractice.Mutes;
            }
        }
        FPracticeSong = FMidiFileName;
        const std::optional<SongPractice> Kept = FSongMemory->Find(FPracticeSong);
        FPracticeKept = Kept.has_value();
        if (Kept) {
            FPractice = *Kept;
            ApplyPractice(FPractice);
        } else {
            // A song without memory starts at its own tempo with no loop; the
            // transposer and the mute boxes keep what they showed before the last
            // kept song, as they always have.
            FPractice = CurrentPractice();
            FPractice.TempoPercent = 100;
            FPractice.LoopFirstBar = FPractice.LoopLastBar = -1;
            FPractice.Transpose = FCarriedTranspose;
            FPractice.Mutes = FCarriedMutes;
            if (LeftKept)
                ApplyPractice(FPractice);
        }
        FPracticeOpened = FPractice;
    } else {
        // The same song read again (Stop, Back, a Cycle restart): OpenMidi kept the
        // tempo spin's value; the exact percent comes back with it.
        MidiPlayer1.SetTempoPercent(FPractice.TempoPercent);
    }
    FPracticeLive = true;
    FindMelody();
    TrackEditSolo->SetSongChannels(MidiData1.Active() ? FirstPrograms(MidiData1) : std::vector<TChannelProgram>{});
    SyncLoop();
}

void TMidiForm::ApplyPractice(const SongPractice& P)
{
    TempoBox->SetValue(static_cast<int>(std::nearbyint(FBaseBpm * P.TempoPercent / 100.0)));
    MidiPlayer1.SetTempoPercent(P.TempoPercent);   // exact, whatever the spin rounded to
    TransposeBox->SetValue(P.Transpose);
    TransposeBoxChange();
    TrackEditSolo->SetMutes(P.Mutes);
}

void TMidiForm::ResetSongPractice()
{
    FPractice = SongPractice{};
    FPracticeKept = false;
    ApplyPractice(FPractice);
    if (!FPracticeSong.empty()) {
        FSongMemory->Forget(FPracticeSong);
        SaveSongMemory();
    }
    SyncLoop();
}

void TMidiForm::RememberPractice()
{
    if (FPracticeSong.empty())
        return;
    if (FPracticeLive)
        FPractice = CurrentPractice();
    if (!FPracticeKept && FPractice == FPracticeOpened)
        return;
    FSongMemory->Remember(FPracticeSong, FPractice);
    SaveSongMemory();
}

void TMidiForm::SaveSongMemory()
{
    try {
        FSongMemory->Save();
    } catch (const EReplaceFile& E) {
        // Once per run: the player goes on without remembering.
        if (!FSongMemoryFailed)
            ShowMessage(E.Message());
        FSongMemoryFailed = true;
    }
}

// ---------------------------------------------------------------------------
// The A-B loop

int32_t TMidiForm::CurrentBar() const
{
    int32_t Bar = 0, Beat = 0, Tick = 0;
    MidiPlayer1.GetBarBeatTick(Bar, Beat, Tick);
    return std::max(Bar, 0);
}

void TMidiForm::SetLoopStart()
{
    if (!MidiData1.Active())
        return;
    const int32_t Bar = CurrentBar();
    FPractice.LoopFirstBar = Bar;
    if (FPractice.LoopLastBar >= 0 && FPractice.LoopLastBar < Bar)
        FPractice.LoopLastBar = Bar;
    SyncLoop();
}

void TMidiForm::SetLoopEnd()
{
    if (!MidiData1.Active())
        return;
    const int32_t Bar = CurrentBar();
    FPractice.LoopLastBar = Bar;
    if (FPractice.LoopFirstBar < 0)
        FPractice.LoopFirstBar = 0;
    if (FPractice.LoopFirstBar > Bar)
        FPractice.LoopFirstBar = Bar;
    SyncLoop();
}

void TMidiForm::ClearLoop()
{
    FPractice.LoopFirstBar = FPractice.LoopLastBar = -1;
    SyncLoop();
}

int32_t TMidiForm::BarStartTick(int32_t Bar)
{
    TMidiPosition Position;
    Position.SetMidiData(&MidiData1);
    Position.SetBarBeatTick(Bar, 0, 0);
    return Position.Position();
}

int32_t TMidiForm::LoopEndTick(int32_t LastBar)
{
    // The song's last bar is the last a loop ends with, whole even when the song
    // leaves it early (a kept loop may name bars the song no longer has).
    TMidiPosition Position;
    Position.SetMidiData(&MidiData1);
    Position.SetPosition(Position.GetSongEnd());
    const int32_t EndBar = Position.Bar();
    const int32_t SongBarsEnd =
        Position.Position() == BarStartTick(EndBar) ? Position.Position() : BarStartTick(EndBar + 1);
    return std::min(BarStartTick(LastBar + 1), SongBarsEnd);
}

void TMidiForm::SyncLoop()
{
    if (CycleButton->Down() && FPractice.HasLoop() && MidiData1.Active())
        MidiPlayer1.SetLoop(BarStartTick(FPractice.LoopFirstBar), LoopEndTick(FPractice.LoopLastBar));
    else
        MidiPlayer1.ClearLoop();
    FitPracticeLabel();   // "(Cycle off)" comes and goes with the button
}

// ---------------------------------------------------------------------------
// Keys, menu and the strip's label

bool TMidiForm::PracticeKeyDown(int Key)
{
    // Typing a tempo: the editing keys are the entry's own.
    if (TempoEntry->hasFocus())
        return false;
    switch (Key) {
    case Qt::Key_Home: SetLoopStart(); return true;
    case Qt::Key_End: SetLoopEnd(); return true;
    case Qt::Key_Delete: ClearLoop(); return true;
    case Qt::Key_Backspace: ResetSongPractice(); return true;
    case Qt::Key_F3:
        // The key map inverts Cycle after this preview: follow it once it has.
        QTimer::singleShot(0, this, [this] { SyncLoop(); });
        return false;
    default: return false;
    }
}

void TMidiForm::FillPracticeMenu(QMenu& Menu)
{
    const int Bar = CurrentBar() + 1;
    const bool Song = MidiData1.Active();
    Menu.addAction(QStringLiteral("Set A at bar %1\tHome").arg(Bar), this, [this] { SetLoopStart(); })
        ->setEnabled(Song);
    Menu.addAction(QStringLiteral("Set B at bar %1\tEnd").arg(Bar), this, [this] { SetLoopEnd(); })->setEnabled(Song);
    Menu.addAction(QStringLiteral("Clear A-B\tDel"), this, [this] { ClearLoop(); })
        ->setEnabled(FPractice.LoopFirstBar >= 0);
    Menu.addSeparator();
    FillMelodyMenu(Menu);
    if (FMelody.Found()) {
        QAction* Guide = Menu.addAction(GuideText(), this, [this] { ToggleGuideMelody(); });
        Guide->setCheckable(true);
        Guide->setChecked(GuideMelodyOn());
    }
    Menu.addSeparator();
    Menu.addAction(QStringLiteral("Song's own tempo, key and channels\tBackspace"), this, [this] { ResetSongPractice(); })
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
    QStringList Parts;
    if (FPractice.HasLoop()) {
        Parts << QStringLiteral("A-B %1-%2").arg(FPractice.LoopFirstBar + 1).arg(FPractice.LoopLastBar + 1);
        if (!CycleButton->Down())
            Parts.back() += QStringLiteral(" (Cycle off)");
    } else if (FPractice.LoopFirstBar >= 0) {
        Parts << QStringLiteral("A %1-").arg(FPractice.LoopFirstBar + 1);
    }
    if (FMelody.Found() && !GuideMelodyOn())
        Parts << QStringLiteral("guide off");
    if (FPracticeKept)
        Parts << QStringLiteral("kept");
    return Parts.join(QStringLiteral("  "));
}

void TMidiForm::FitPracticeLabel()
{
    if (PracticeLabel == nullptr)
        return;   // the title is shown before the practice tools exist
    const QString Text = PracticeText();
    PracticeLabel->setText(Text);
    PracticeLabel->adjustSize();
    PracticeLabel->setVisible(!Text.isEmpty());
    const SongPractice P = FPractice;
    PracticeLabel->setToolTip(
        QStringLiteral("Tempo %1 %, transposition %2, %3 channel(s) muted%4\n"
                       "Home/End: A/B at the current bar, Del: clear A-B, Backspace: the song's own values")
            .arg(MidiPlayer1.TempoPercent())
            .arg(TransposeBox->Value())
            .arg(std::count(P.Mutes.begin(), P.Mutes.end(), true))
            .arg(FPracticeKept ? QStringLiteral(" (kept from the last time)") : QString()));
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
