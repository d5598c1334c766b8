#include "windows/QuorvanShowLyricSoloPlayer.h"

#include "widgets/ScreenPlacement.h"
#include "windows/LyricMarkColors.h"
#include "common/ShortStrings.h"
#include "engine/cmpMidiPlayer.h"
#include "song/cmpMidiData.h"
#include "lyrics/LyricEncoding.h"
#include "lyrics/LyricScan.h"
#include "common/Exceptions.h"
#include "lyrics/LyricVoices.h"
#include "windows/Translations.h"
#include "windows/WindowSupport.h"

#include <QFrame>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

using namespace vendrel;

namespace {

constexpr int FormWidth = 536;
constexpr int FormHeight = 249;
constexpr vendrel::Color24 FormColor = 9671566;
constexpr int BevelWidth = 5;
constexpr int ChordLineHeight = 27;
constexpr int TimerInterval = 10;   // ms

// ChordPanel: black, with a raised bevel five pixels wide drawn in the system's
// highlight and shadow greys.
class TBevelPanel : public QFrame {
public:
    explicit TBevelPanel(QWidget* parent) : QFrame(parent)
    {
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

TMemoryLyricFormSettings& ProcessPlace()
{
    static TMemoryLyricFormSettings place;
    return place;
}

} // namespace


// ---- creation -------------------------------------------------------------------

TShowLyricForm::TShowLyricForm(QWidget* owner, TLyricFormLinks links)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FLinks(std::move(links))
{
    setObjectName(QStringLiteral("ShowLyricForm"));
    setWindowTitle(tr("Lyric"));
    resize(FormWidth, FormHeight);
    QPalette p = palette();
    p.setColor(QPalette::Window, vendrel::ToQColor(FormColor));
    setPalette(p);

    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    ChordPanel = new TBevelPanel(this);
    ChordPanel->setObjectName(QStringLiteral("ChordPanel"));
    formLayout->addWidget(ChordPanel);

    auto* panelLayout = new QVBoxLayout(ChordPanel);
    panelLayout->setContentsMargins(BevelWidth, BevelWidth, BevelWidth, BevelWidth);
    panelLayout->setSpacing(0);

    ChordLabel = new QLabel(QStringLiteral("    "), ChordPanel);
    ChordLabel->setObjectName(QStringLiteral("ChordLabel"));
    ChordLabel->setFixedHeight(ChordLineHeight);
    ChordLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    ChordLabel->setAttribute(Qt::WA_TranslucentBackground);
    QFont chordFont(QStringLiteral("Arial"));
    chordFont.setPixelSize(24);
    ChordLabel->setFont(chordFont);
    QPalette lp = ChordLabel->palette();
    lp.setColor(QPalette::WindowText, Qt::red);
    ChordLabel->setPalette(lp);
    panelLayout->addWidget(ChordLabel);

    LyricText = new TLyricView(ChordPanel);
    LyricText->setObjectName(QStringLiteral("LyricText"));
    panelLayout->addWidget(LyricText, 1);
    LyricText->installEventFilter(this);
    LyricText->viewport()->installEventFilter(this);
    FMarkColors = vendrel::LyricMarkColors(LyricText->palette().color(QPalette::Text),
                                           LyricText->palette().color(QPalette::Base));

    SyllableTimer = new vendrel::WindowTimer(this);
    SyllableTimer->SetInterval(TimerInterval);
    SyllableTimer->OnTimer = [this](vendrel::WindowTimer*) { FocusTimerTick(); };
    FMarkNext = Settings().MarkNextSyllable();
}

TShowLyricForm::~TShowLyricForm()
{
    SyllableTimer->SetEnabled(false);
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
    return [player](std::string& lyric, std::string& chord) {
        lyric = player->LyricText();
        chord = player->ChordText();
    };
}

std::function<int32_t()> TShowLyricForm::PlayerPosition(const TMidiPlayer* player)
{
    // The tick being heard (TMidiPlayer::HeardPosition): the song time less the
    // device's fixed delay from a message's moment to its sound, on the song's tempo
    // map, so the mark moves with the singing heard, as the stage's fill does.
    // Still (stopped, paused), the position itself. Lock-free.
    return [player] { return player->HeardPosition(); };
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
    LyricText->SetLyricFont(QString::fromStdString(name), pointSize, vendrel::ToQColor(color));
    // The marks follow the text's colour, so they stay readable whatever the user chose.
    FMarkColors = vendrel::LyricMarkColors(vendrel::ToQColor(color), LyricText->palette().color(QPalette::Base));
}

// ---- scans ----------------------------------------------------------------------

void TShowLyricForm::ScanSong()
{
    const std::string song = SongFileName();
    FChosenEncoding = std::nullopt;
    if (!song.empty())
        FChosenEncoding = vendrel::LyricEncodingFromName(Settings().SongEncoding(song));
    FLayout = ScanOrShowError(song);
    FScanned = true;
    FNextSyllable = 0;
    FindVoiceTrack();
}

vendrel::TLyricLayout TShowLyricForm::ScanOrShowError(const std::string& song)
{
    if (FLinks.LoadedSong) {
        if (const TMidiData* loaded = FLinks.LoadedSong(); loaded && loaded->Active())
            return vendrel::LyricLayoutOf(*loaded, FChosenEncoding);
    }
    try {
        return vendrel::ScanLyricLayout(song, FChosenEncoding, &FRunningStatus);
    } catch (const midiRead::EMidiRead& E) {
        // The song cannot be read for its lyric: said once, and the user's action
        // (the open, the encoding change) goes no further.
        vendrel::ShowMessage(vendrel::TranslatedMessage(E));
        throw EAbort();
    }
}

void TShowLyricForm::FindVoiceTrack()
{
    // The marking follows one voice, the track with most of the shown syllables: a
    // second lyric track (an echo, a harmony) stands after the first one's lines,
    // and following it would throw the view to the end of the text and back.
    std::vector<int> counts;
    for (const vendrel::TLyricSyllable& s : FLayout.Syllables) {
        if (s.Line < 0 || s.Voice != vendrel::FirstVoice)
            continue;
        if (counts.size() <= s.Track)
            counts.resize(s.Track + 1u);
        ++counts[s.Track];
    }
    FVoiceTrack = uint16_t(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

uint8_t TShowLyricForm::DetectLyricSource()
{
    FShowChords = false;
    if (!FScanned)
        ScanSong();
    FShowChords = FLayout.Source.ShowChords;
    return FLayout.Source.Source;
}

void TShowLyricForm::FindFirstChord()
{
    if (!FScanned)
        ScanSong();
    if (FLayout.FirstChord)
        SetChordCaption(*FLayout.FirstChord);
}

void TShowLyricForm::LoadLyrics()
{
    FindFirstChord();
    DetectLyricSource();
    ChordLabel->setVisible(FShowChords);
    FTextFileName.clear();
    FillView();
}

void TShowLyricForm::FillView()
{
    LyricText->Clear();
    LyricText->SetShownLines(FLayout.Lines, FLayout.Encoding);
}

void TShowLyricForm::StartOver()
{
    if (!FTextFileName.empty())
        return;   // a text file's view is not marked by the song
    FillView();
    LyricText->SetSelection(0, 0);
    LyricText->ScrollLines(-LyricText->LineCount());
    FNextSyllable = 0;
    FSearchStart = 0;
    PreviousLine = CurrentLine = LineChanges = 0;
    ScrollPending = false;
    CurrentLyric.clear();
    ShownLyric.clear();
}

bool TShowLyricForm::LoadTextFile(const std::string& textFileName)
{
    const std::string song = SongFileName();
    FChosenEncoding = std::nullopt;
    if (!song.empty())
        FChosenEncoding = vendrel::LyricEncodingFromName(Settings().SongEncoding(song));
    FTextFileName = textFileName;
    vendrel::TLyricLayout text;
    const bool read = vendrel::ReadLyricTextFile(textFileName, text, FChosenEncoding);
    // The song's own scan stays (its source and chord cue); the view shows the file.
    FLayout.Lines = std::move(text.Lines);
    FLayout.Encoding = text.Encoding;
    FillView();
    return read;
}

void TShowLyricForm::SetChordCaption(const std::string& name)
{
    FChordShown = name;
    const vendrel::TLyricEncoding encoding = FScanned ? FLayout.Encoding : vendrel::LyricEncodingOf(name);
    ChordLabel->setText(tr("Chord: ") + QString::fromStdString(vendrel::DecodeLyric(name, encoding)));
}

// ---- playback -------------------------------------------------------------------

void TShowLyricForm::FocusTimerTick()
{
    if (!isVisible())
        return;
    // Asking again for the focus it already holds costs every step for nothing.
    if (focusWidget() != LyricText)
        LyricText->setFocus();
    std::string chord;
    if (FLinks.ReadCapture)
        FLinks.ReadCapture(CurrentLyric, chord);
    else
        CurrentLyric.clear();
    if (FShowChords && !chord.empty() && chord != FChordShown)
        SetChordCaption(chord);
    if (FLinks.Position && FollowsTheSong()) {
        // The song's position says which syllable is sung, whichever track the
        // player's capture last looked at.
        MarkSyllableAt(FLinks.Position());
    } else if (CurrentLyric != ShownLyric) {
        ShowSyllable(TrimLeadingSpaces(TrimSpacesAndTabs(ToShort(CurrentLyric))));
    }
    ShownLyric = CurrentLyric;
}

void TShowLyricForm::ShowSyllable(const std::string& text)
{
    if (FollowsTheSong()) {
        // The song's own syllables, in the order they are sung: the captured text
        // names the next one, wherever the line rules have put it.
        const std::string key = vendrel::SyllableKey(text);
        if (key.empty())
            return;
        if (LyricText->SelLength() > 0)
            FSearchStart = LyricText->SelStart() + LyricText->SelLength();
        // Forward from the one marked last, as the song goes; a syllable not found
        // there changes nothing.
        for (std::size_t i = FNextSyllable; i < FLayout.Syllables.size(); ++i) {
            const vendrel::TLyricSyllable& s = FLayout.Syllables[i];
            if (s.Track != FVoiceTrack || s.Voice != vendrel::FirstVoice || vendrel::SyllableKey(s.Bytes) != key)
                continue;
            FNextSyllable = i + 1;
            const int at = ViewPosition(s);
            if (at >= 0 && s.Length > 0)
                MarkSyllable(at, s.Length);
            return;
        }
        return;
    }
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

bool TShowLyricForm::FollowsTheSong() const
{
    return FScanned && !FLayout.Syllables.empty() && FTextFileName.empty();
}

void TShowLyricForm::MarkSyllableAt(int32_t tick)
{
    const std::vector<vendrel::TLyricSyllable>& all = FLayout.Syllables;
    // The latest syllable due is the one being sung, whether it came from a lyric
    // or a text event. The cue a singer may ask for instead: the next one not yet
    // due, shown from the moment the one before it is due.
    const bool ahead = FMarkNext;
    // The first voice is marked; a second voice's line stands under its line unmarked.
    const auto shown = [&](const vendrel::TLyricSyllable& s) {
        return s.Track == FVoiceTrack && s.Line >= 0 && s.Voice == vendrel::FirstVoice;
    };
    auto it = std::lower_bound(all.begin(), all.end(), tick,
                               [](const vendrel::TLyricSyllable& s, int32_t t) { return s.Tick < t; });
    std::size_t target = all.size();
    if (ahead) {
        while (it != all.end() && !shown(*it))
            ++it;
        target = std::size_t(it - all.begin());
    } else {
        while (it != all.begin()) {
            --it;
            if (shown(*it)) {
                target = std::size_t(it - all.begin());
                break;
            }
        }
    }
    if (target >= all.size() || target + 1 == FNextSyllable)
        return;
    // A syllable sung together with the one before it (a second voice) stands at
    // the same place: nothing new to mark.
    const vendrel::TLyricSyllable& s = all[target];
    FNextSyllable = target + 1;
    const int at = ViewPosition(s);
    if (at < 0 || s.Length <= 0 || (at == LyricText->SelStart() && s.Length == LyricText->SelLength()))
        return;
    if (LyricText->SelLength() > 0)
        FSearchStart = LyricText->SelStart() + LyricText->SelLength();
    MarkSyllable(at, s.Length);
}

int TShowLyricForm::ViewPosition(const vendrel::TLyricSyllable& s) const
{
    if (s.Line < 0)
        return -1;
    // Lines taken from the top of the view since it was filled shift the rest up.
    const int removed = int(FLayout.Lines.size()) - LyricText->LineCount();
    return LyricText->LineStart(s.Line - std::max(removed, 0), s.Start);
}

void TShowLyricForm::HighlightSyllable(const std::string& text)
{
    if (ScrollPending) {
        LyricText->ScrollLines(1);
        ScrollPending = false;
    }
    if (LyricText->SelLength() > 0)
        FSearchStart = LyricText->SelStart() + LyricText->SelLength();
    // Only the text after the syllable marked last is searched.
    const TLyricView::TFound found = LyricText->FindText(text, FSearchStart);
    if (found.Start < 0)
        return;
    MarkSyllable(found.Start, found.Length);
}

void TShowLyricForm::MarkSyllable(int start, int length)
{
    if (ScrollPending) {
        LyricText->ScrollLines(1);
        ScrollPending = false;
    }
    LyricText->setFocus();
    LyricText->SetSelectionColor(FMarkColors.Sung);
    LyricText->SetSelection(start, length);
    LyricText->SetSelectionColor(FMarkColors.Current);
    // A line wider than the window follows the singing sideways.
    LyricText->KeepSelectionInView();

    PreviousLine = CurrentLine;
    CurrentLine = LyricText->LineFromChar(start);
    if (CurrentLine != PreviousLine) {
        ++LineChanges;
        // An empty or one-character line after the sung one costs one more line.
        if (LyricText->Line(CurrentLine + 1).size() < 2)
            ScrollPending = true;
    }
    // The first syllable after the window is shown again, and one the song has
    // jumped to (a loop back, a seek), may stand anywhere in the view or outside
    // it: the view is put where singing along would have left it, the sung line
    // second from the top.
    if (FPlaceSungLine || !LyricText->LineVisible(CurrentLine)) {
        FPlaceSungLine = false;
        LyricText->ScrollLines(std::max(CurrentLine - 1, 0) - LyricText->TopLine());
        // A window too low for two lines shows the sung one at the top.
        if (!LyricText->LineVisible(CurrentLine))
            LyricText->ScrollLines(CurrentLine - LyricText->TopLine());
        LineChanges = CurrentLine > 0 ? 1 : 0;
        return;
    }
    // The first change of line does not scroll; every later one scrolls one line.
    if (LineChanges >= 2) {
        LyricText->ScrollLines(1);
        LineChanges = 1;
    }
}

// ---- showing and hiding ---------------------------------------------------------

void TShowLyricForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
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
    const QWidget* owner = parentWidget();
    const int defaultWidth = owner ? owner->width() : FormWidth;
    TLyricFormPlace place = Settings().Load(defaultWidth);
    // The place is the window's inner area, saved and restored alike. (Before it is
    // first shown, the window system knows no frame to place, so a frame position
    // saved and restored as an inner one raised the window by its title bar.)
    const bool below = owner && !Settings().HasPlace();
    if (below) {
        // Nothing saved yet: directly below the player strip, as wide as it, or
        // directly above it when the screen has no room below (kept on the screen,
        // the window would otherwise cover the strip); the frame is put in its
        // place once the window system has drawn one.
        const QRect strip = owner->frameGeometry();
        place.Width = owner->width();
        const QSize frameExtra = vendrel::FrameSize(this) - size();
        const QPoint frameAt = vendrel::BelowOrAboveOnScreen(strip, QSize(place.Width, place.Height) + frameExtra, strip.left());
        place.Left = frameAt.x();
        place.Top = frameAt.y() + (windowHandle() ? windowHandle()->frameMargins().top() : 0);
        vendrel::SettleFrameBelowOrAbove(this, owner);
    }
    // A place saved off every screen (a monitor gone, a frame dragged above the
    // top) comes back with the title bar on a screen, so the window can be moved.
    const int titleBar = windowHandle() && windowHandle()->frameMargins().top() > 0
                             ? windowHandle()->frameMargins().top()
                             : vendrel::FrameSize(this).height() - height();
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens << s->availableGeometry();
    const QRect frame = vendrel::TitleBarOnScreen(
        QRect(std::max(place.Left, 0), place.Top - titleBar, place.Width, place.Height + titleBar), screens);
    setGeometry(frame.left(), frame.top() + titleBar, place.Width, place.Height);

    PreviousLine = 0;
    CurrentLine = 0;
    CurrentLyric.clear();
    ShownLyric.clear();
    FSearchStart = 0;
    FPlaceSungLine = true;
    // The syllable that was current when the window was hidden is sung by now:
    // were it left white, a second current syllable would show beside the next.
    LyricText->SetSelectionColor(FMarkColors.Sung);
    LyricText->SetSelection(0, 0);
    LyricText->setFocus();
}

void TShowLyricForm::FormHide()
{
    FDragging = false;
    const QRect inner = geometry();
    Settings().Save({inner.y(), inner.x(), inner.height(), inner.width()});
}

// ---- keys and mouse -------------------------------------------------------------

bool TShowLyricForm::LyricTextKeyDown(int key)
{
    if (key == Qt::Key_Up) {
        LyricText->ScrollLines(-1);
        return true;
    }
    if (key == Qt::Key_Down) {
        LyricText->ScrollLines(1);
        return true;
    }
    return false;
}

void TShowLyricForm::LyricTextMouseDown(QPoint globalPos)
{
    // The window system moves the window as if its caption had been grabbed; where
    // it offers no such move, the window follows the mouse until the button is up.
    if (QWindow* w = windowHandle(); w && w->startSystemMove())
        return;
    FDragging = true;
    FDragOffset = globalPos - frameGeometry().topLeft();
}

bool TShowLyricForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LyricText && event->type() == QEvent::KeyPress) {
        // Up and Down scroll by exactly one line and go no further: the view's own
        // handling would scroll again.
        return LyricTextKeyDown(static_cast<QKeyEvent*>(event)->key());
    }
    if (watched == LyricText->viewport()) {
        switch (event->type()) {
        case QEvent::ContextMenu:
            FDragging = false;
            ShowContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        case QEvent::MouseButtonPress: {
            // The right button opens the context menu instead: a move begun by the
            // window system would hold the pointer, and the menu could not open.
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() != Qt::RightButton)
                LyricTextMouseDown(press->globalPosition().toPoint());
            return true;
        }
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
