/*
 * Turns the player's captured text into a moving mark in the lyric view. LoadLyrics fills the view
 * from the song file and FormShow puts the search back to the start of the text. From then on
 * Timer1Timer passes a changed capture through ShowSyllable, which strips its marks, to
 * HighlightSyllable, which finds and colours it. The view's selection is shared state: its end is
 * where the next search begins, so whatever changes the selection also moves the search. The event
 * filter takes Up, Down and mouse presses from the view to scroll the text and move the window.
 */
#include "lyrics/QuorvanShowLyricSoloPlayer.h"

#include "common/ShortStrings.h"
#include "engine/cmpMidiPlayer.h"
#include "lyrics/LyricEncoding.h"
#include "lyrics/LyricScan.h"

#include <QFrame>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int FormWidth = 536;
constexpr int FormHeight = 249;
constexpr vendrel::Color24 FormColor = 9671566;
constexpr int BevelWidth = 5;
constexpr int ChordLineHeight = 27;
constexpr int TimerInterval = 10;   // ms
const QColor SungColor(255, 255, 0);
const QColor CurrentColor(255, 255, 255);

// Panel2: black, with a raised bevel five pixels wide drawn in the system's
// highlight and shadow greys.
class TBevelPanel : public QFrame {
public:
    explicit TBevelPanel(QWidget* parent) : QFrame(parent)
    {
        // The paintEvent below draws only the bevel and does not call QFrame's, so the black
        // inside comes from this automatic fill.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor light(255, 255, 255);
        const QColor shadow(160, 160, 160);
        // Each pass draws one ring, a pixel further in. The light lines stop one pixel short of
        // the right and bottom edges, which leaves those corner pixels to the shadow.
        for (int i = 0; i < BevelWidth; ++i) {
            const int right = width() - 1 - i;
            const int bottom = height() - 1 - i;
            painter.setPen(light);
            painter.drawLine(i, i, right - 1, i);
            painter.drawLine(i, i, i, bottom - 1);
            painter.setPen(shadow);
            painter.drawLine(right, i, right, bottom);
            painter.drawLine(i, bottom, right, bottom);
        }
    }
};

// Built on first use and shared by the forms whose links name no settings, so one form's saved
// place is the next one's start.
TMemoryLyricFormSettings& ProcessPlace()
{
    static TMemoryLyricFormSettings place;
    return place;
}

} // namespace

// ---- the in-memory place --------------------------------------------------------

TLyricFormPlace TMemoryLyricFormSettings::Load(int defaultWidth)
{
    if (FStored)
        return FPlace;
    TLyricFormPlace place;
    place.Width = defaultWidth;
    return place;
}

void TMemoryLyricFormSettings::Save(const TLyricFormPlace& place)
{
    FPlace = place;
    FStored = true;
}

// ---- creation -------------------------------------------------------------------

TShowLyricForm::TShowLyricForm(QWidget* owner, TLyricFormLinks links)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FLinks(std::move(links))
{
    setObjectName(QStringLiteral("ShowLyricForm"));
    setWindowTitle(QStringLiteral("Lyric"));
    // Holds only until FormShow applies the loaded place. FormWidth is used again there as the
    // default width when there is no parent.
    resize(FormWidth, FormHeight);
    QPalette p = palette();
    p.setColor(QPalette::Window, vendrel::ToQColor(FormColor));
    setPalette(p);

    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    Panel2 = new TBevelPanel(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    formLayout->addWidget(Panel2);

    auto* panelLayout = new QVBoxLayout(Panel2);
    // Margins as wide as the bevel keep the child widgets from covering it.
    panelLayout->setContentsMargins(BevelWidth, BevelWidth, BevelWidth, BevelWidth);
    panelLayout->setSpacing(0);

    Label1 = new QLabel(QStringLiteral("    "), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFixedHeight(ChordLineHeight);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    QFont chordFont(QStringLiteral("Arial"));
    chordFont.setPixelSize(24);
    Label1->setFont(chordFont);
    QPalette lp = Label1->palette();
    lp.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(lp);
    panelLayout->addWidget(Label1);

    RichEdit1 = new TLyricView(Panel2);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    panelLayout->addWidget(RichEdit1, 1);
    // Both need the filter: key presses arrive at the view itself, mouse and context menu events
    // at its viewport.
    RichEdit1->installEventFilter(this);
    RichEdit1->viewport()->installEventFilter(this);

    Timer1 = new vendrel::WindowTimer(this);
    Timer1->SetInterval(TimerInterval);
    Timer1->OnTimer = [this](vendrel::WindowTimer*) { Timer1Timer(); };
}

TShowLyricForm::~TShowLyricForm()
{
    // Stopped first, so that no tick works on a form being torn down. The hide() below must happen
    // in this destructor: once the QWidget part is being destroyed, hideEvent no longer reaches
    // this class and FormHide would not save the place.
    Timer1->SetEnabled(false);
    if (isVisible()) {
        // The place is saved as for any close; nothing may leave a destructor.
        try {
            hide();
        } catch (...) {
        }
    }
}

std::function<void(std::string&, std::string&)> TShowLyricForm::PlayerCapture(const TMidiPlayer* player)
{
    // Only the pointer is captured, so the player must outlive every call of the returned
    // function.
    return [player](std::string& lyric, std::string& chord) {
        lyric = player->LyricText();
        chord = player->ChordText();
    };
}

std::string TShowLyricForm::SongFileName() const
{
    return FLinks.MidiFileName ? FLinks.MidiFileName() : std::string();
}

TLyricFormSettings& TShowLyricForm::Settings() const
{
    return FLinks.Settings ? *FLinks.Settings : ProcessPlace();
}

void TShowLyricForm::SetLyricFont(const std::string& name, int pointSize, vendrel::Color24 color)
{
    RichEdit1->SetLyricFont(QString::fromStdString(name), pointSize, vendrel::ToQColor(color));
}

// ---- scans ----------------------------------------------------------------------

uint8_t TShowLyricForm::DetectLyricSource()
{
    // Cleared before the scan, so a scan that throws does not leave the previous song's flag
    // behind.
    FShowChords = false;
    const vendrel::TLyricSourceScan scan = vendrel::DetectLyricSource(SongFileName());
    FShowChords = scan.ShowChords;
    return scan.Source;
}

void TShowLyricForm::FindFirstChord()
{
    if (const std::optional<std::string> name = vendrel::FindFirstChord(SongFileName()))
        SetChordCaption(*name);
}

void TShowLyricForm::LoadLyrics()
{
    // Both scans run before Clear, so if one throws, the old lines stay in the view. If
    // LoadLyricLines throws, the view is already empty.
    FindFirstChord();
    const uint8_t source = DetectLyricSource();
    // A hidden chord line gives its height to the text, which has the layout's only stretch.
    Label1->setVisible(FShowChords);
    RichEdit1->Clear();
    RichEdit1->AddLines(vendrel::LoadLyricLines(SongFileName(), source));
}

void TShowLyricForm::SetChordCaption(const std::string& name)
{
    // The name is kept undecoded because Timer1Timer compares it with the raw bytes of the
    // capture; only the label gets the decoded form.
    FChordShown = name;
    Label1->setText(QStringLiteral("Chord: ") + QString::fromStdString(vendrel::DecodeLyric(name)));
}

// ---- playback -------------------------------------------------------------------

void TShowLyricForm::Timer1Timer()
{
    if (!isVisible())
        return;
    RichEdit1->setFocus();
    std::string chord;
    if (FLinks.ReadCapture)
        FLinks.ReadCapture(CurrentLyric, chord);
    else
        CurrentLyric.clear();
    // An empty chord keeps the last caption, and the comparison avoids setting the label again on
    // every tick.
    if (FShowChords && !chord.empty() && chord != FChordShown)
        SetChordCaption(chord);
    // The raw captures are compared, before any trimming, so a capture that stays the same over
    // many ticks is marked once.
    if (CurrentLyric != ShownLyric)
        ShowSyllable(TrimLeadingSpaces(TrimSpacesAndTabs(ToShort(CurrentLyric))));
    ShownLyric = CurrentLyric;
}

void TShowLyricForm::ShowSyllable(const std::string& text)
{
    // For example, "/love" becomes "love". A capture made only of such marks ends up empty, and
    // the previous syllable stays marked.
    std::string s = text;
    if (const std::size_t lf = s.find('\n'); lf != std::string::npos)
        s.erase(lf, 1);
    if (const std::size_t at = s.find('@'); at != std::string::npos)
        s.erase(at, 1);
    std::erase(s, '/');
    std::erase(s, '\\');
    if (!s.empty())
        HighlightSyllable(s);
}

void TShowLyricForm::HighlightSyllable(const std::string& text)
{
    // This scroll was put off when the line changed, so the line then being sung stayed in place
    // until its next syllable. It happens even if the search below finds nothing.
    if (ScrollPending) {
        RichEdit1->ScrollLines(1);
        ScrollPending = false;
    }
    // With "la" selected at 10, length 2, the search starts at 12, so a second "la" is found
    // rather than the same one again. With an empty selection, as after FormShow, FSearchStart is
    // used as it stands.
    if (RichEdit1->SelLength() > 0)
        FSearchStart = RichEdit1->SelStart() + RichEdit1->SelLength();
    // Only the text after the syllable marked last is searched.
    const TLyricView::TFound found = RichEdit1->FindText(text, FSearchStart);
    // A syllable that is not found changes neither mark nor line, so the next one is searched from
    // the same place.
    if (found.Start < 0)
        return;
    RichEdit1->setFocus();
    // The order matters: the old selection is recoloured as sung before the selection moves, then
    // the new one gets the current colour. Moving the selection first would leave the old syllable
    // in the current colour.
    RichEdit1->SetSelectionColor(SungColor);
    RichEdit1->SetSelection(found.Start, found.Length);
    RichEdit1->SetSelectionColor(CurrentColor);
    // A line wider than the window follows the singing sideways.
    RichEdit1->KeepSelectionInView();

    PreviousLine = CurrentLine;
    CurrentLine = RichEdit1->LineFromChar(found.Start);
    if (CurrentLine != PreviousLine) {
        ++LineChanges;
        // An empty or one-character line after the sung one costs one more line.
        if (RichEdit1->Line(CurrentLine + 1).size() < 2)
            ScrollPending = true;
    }
    // The first change of line does not scroll; every later one scrolls one line.
    if (LineChanges >= 2) {
        RichEdit1->ScrollLines(1);
        LineChanges = 1;
    }
}

// ---- showing and hiding ---------------------------------------------------------

void TShowLyricForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Skipping them keeps the marking from starting over in mid-song.
    if (!event->spontaneous())
        FormShow();
}

void TShowLyricForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TShowLyricForm::FormShow()
{
    const int defaultWidth = parentWidget() ? parentWidget()->width() : FormWidth;
    const TLyricFormPlace place = Settings().Load(defaultWidth);
    // A negative stored position is raised to 0: Left -30 puts the window at 0.
    move(std::max(place.Left, 0), std::max(place.Top, 0));
    resize(place.Width, place.Height);

    PreviousLine = 0;
    CurrentLine = 0;
    // With both texts empty, the first non-empty capture counts as new.
    CurrentLyric.clear();
    ShownLyric.clear();
    // This and the empty selection below belong together: a selection left over would make
    // HighlightSyllable start from its end instead of from 0.
    FSearchStart = 0;
    RichEdit1->SetSelection(0, 0);
    RichEdit1->setFocus();
}

void TShowLyricForm::FormHide()
{
    FDragging = false;
    // pos() and move() include the window frame, while width(), height() and resize() leave it
    // out, so FormShow can apply these values directly. The braces follow the field order Top,
    // Left, Height, Width, hence y before x.
    const QPoint at = pos();
    Settings().Save({at.y(), at.x(), height(), width()});
}

// ---- keys and mouse -------------------------------------------------------------

bool TShowLyricForm::RichEdit1KeyDown(int key)
{
    // The result is also the event filter's answer: true ends the event here, false lets the view
    // handle the key.
    if (key == Qt::Key_Up) {
        RichEdit1->ScrollLines(-1);
        return true;
    }
    if (key == Qt::Key_Down) {
        RichEdit1->ScrollLines(1);
        return true;
    }
    return false;
}

void TShowLyricForm::RichEdit1MouseDown(QPoint globalPos)
{
    // The window system moves the window as if its caption had been grabbed; where
    // it offers no such move, the window follows the mouse until the button is up.
    if (QWindow* w = windowHandle(); w && w->startSystemMove())
        return;
    FDragging = true;
    // Pressed at (300, 200) with the frame's corner at (250, 180), the offset is (50, 20). A mouse
    // move to (310, 205) then puts the corner at (260, 185).
    FDragOffset = globalPos - frameGeometry().topLeft();
}

void TShowLyricForm::ShowContextMenu(QPoint globalPos)
{
    if (!FLinks.ToggleStage)
        return;
    QMenu menu(this);
    // The text after the tab is only displayed beside the entry; no key is bound here.
    menu.addAction(QStringLiteral("Lyric Stage\tF11"), this, [this] { FLinks.ToggleStage(); });
    menu.exec(globalPos);
}

bool TShowLyricForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == RichEdit1 && event->type() == QEvent::KeyPress) {
        // Up and Down scroll by exactly one line and go no further: the view's own
        // handling would scroll again.
        return RichEdit1KeyDown(static_cast<QKeyEvent*>(event)->key());
    }
    if (watched == RichEdit1->viewport()) {
        switch (event->type()) {
        case QEvent::ContextMenu:
            // The right button's press has begun a move; the menu ends it.
            FDragging = false;
            ShowContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        case QEvent::MouseButtonPress:
            // The press is consumed, so the view cannot answer it by changing the selection that
            // HighlightSyllable reads.
            RichEdit1MouseDown(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        case QEvent::MouseMove:
            if (FDragging)
                move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - FDragOffset);
            return FDragging;
        case QEvent::MouseButtonRelease:
            if (FDragging) {
                FDragging = false;
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
