#include "windows/QuorvanLyricStage.h"

#include "platform/FreeMemory.h"
#include "widgets/Colors.h"

#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <optional>

namespace vendrel {

namespace {

constexpr double DefaultRateHz = 60;
constexpr int NoteMs = 2000;   // how long the offset note stays after a key
constexpr int ReclaimMs = 150; // the window manager's focus change after a dialog closes

// The screen's frame period; screens that report nothing sensible count as 60 Hz.
double FramePeriodOf(const QScreen* screen)
{
    double rate = screen ? screen->refreshRate() : DefaultRateHz;
    if (!(rate >= 20 && rate <= 500))
        rate = DefaultRateHz;
    return 1000.0 / rate;
}

// "+120 ms", "0 ms", "-40 ms".
QString OffsetText(int offsetMs)
{
    return QStringLiteral("%1%2 ms").arg(offsetMs > 0 ? QStringLiteral("+") : QString()).arg(offsetMs);
}

QString OffsetNote(int offsetMs) { return TLyricStageForm::tr("Offset ") + OffsetText(offsetMs); }

} // namespace

TLyricStageForm::TLyricStageForm(TLyricStageLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), FLinks(std::move(links))
{
    setObjectName(QStringLiteral("LyricStageForm"));
    setWindowTitle(tr("Lyric Stage"));
    // Every pixel is painted: no background fill before each partial repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::BlankCursor);
    resize(640, 480);
    FPainter.SetTimeline(&FTimeline);

    FFrameTimer = new QTimer(this);
    FFrameTimer->setSingleShot(true);
    FFrameTimer->setTimerType(Qt::PreciseTimer);
    connect(FFrameTimer, &QTimer::timeout, this, [this] {
        Frame();
        ScheduleFrame();
    });
}

TLyricStageForm::~TLyricStageForm()
{
    FFrameTimer->stop();
    OnClosed = nullptr;
    OnSettingsChanged = nullptr;
    OnScore = nullptr;
}

void TLyricStageForm::SetTimeline(TLyricTimeline timeline)
{
    // The next song comes as this one ends (a queue moves on at its last event): a
    // melody sung to its end gets its score before it goes, though the second after
    // it has not passed.
    if (FScore < 0 && FLinks.TakeSungPitch && !FTimeline.Melody.empty() && SungToTheEnd())
        TakeScore();
    FTimeline = std::move(timeline);
    FPainter.SetTimeline(&FTimeline);
    FTrace.clear();
    FScore = -1;
    FMelodyOver.invalidate();
    FPainter.SetTrace(&FTrace);
    FPainter.SetScore(-1);
    update();
}

void TLyricStageForm::SetSettings(const TLyricStageSettings& settings)
{
    FPainter.SetSettings(settings);
    update();
}

void TLyricStageForm::ChangeSettings(const TLyricStageSettings& settings)
{
    const TLyricStageSettings s = Normalised(settings);
    if (s == Settings())
        return;
    const bool moves = s.Screen != Settings().Screen;
    FPainter.SetSettings(s);
    Frame();
    if (moves && isVisible())
        ShowOn(ScreenOf(s.Screen));
    if (OnSettingsChanged)
        OnSettingsChanged(s);
}

void TLyricStageForm::SetFontFamily(const QString& family)
{
    FPainter.SetFontFamily(family);
    update();
}

// ---- showing --------------------------------------------------------------------

QScreen* TLyricStageForm::ScreenOf(int n) const
{
    if (FLinks.ScreenOf)
        return FLinks.ScreenOf(n);
    const QList<QScreen*> screens = QGuiApplication::screens();
    return n >= 1 && n <= screens.size() ? screens[n - 1] : screen();
}

void TLyricStageForm::ShowOn(QScreen* screen)
{
    if (screen && screen != this->screen() && isFullScreen())
        showNormal();   // a full-screen window keeps its screen until it is a normal one again
    if (screen) {
        // The window manager takes the screen a full-screen window fills from where
        // the window stands.
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    showFullScreen();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void TLyricStageForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FPeriodMs = FramePeriodOf(screen());
    FClock.start();
    FNextFrameMs = 0;
    Frame();
    ScheduleFrame();
}

void TLyricStageForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    FFrameTimer->stop();
    // The drawn lines are big images and the window's own picture is as big as the
    // screen: a closed stage keeps none of them (the window is made again when it
    // shows).
    FPainter.Release();
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            return;
        destroy();
        ReturnFreeMemory();
    });
    if (OnClosed)
        OnClosed();
}

// ---- frames ---------------------------------------------------------------------

double TLyricStageForm::DisplayTime() const
{
    const double song = FLinks.SongTimeMs ? FLinks.SongTimeMs() : 0.0;
    const int percent = FLinks.TempoPercent ? FLinks.TempoPercent() : 100;
    return DisplayTimeMs(song, Settings().OffsetMs, percent);
}

void TLyricStageForm::ScheduleFrame()
{
    if (!isVisible())
        return;
    // Deadlines on a fixed grid, so the frames keep the screen's rate on average
    // though the timer counts whole milliseconds; a missed frame is skipped.
    const double now = double(FClock.nsecsElapsed()) / 1e6;
    FNextFrameMs += FPeriodMs;
    if (FNextFrameMs < now)
        FNextFrameMs = now + FPeriodMs;
    FFrameTimer->start(std::max(0, int(FNextFrameMs - now)));
}

void TLyricStageForm::Frame()
{
    ++FFrames;
    if (FNoteShown.isValid() && FNoteShown.elapsed() >= NoteMs) {
        FNoteShown.invalidate();
        FPainter.SetNote(QString());
    }
    FPainter.SetSize(size(), devicePixelRatioF());
    FPainter.SetTranspose(FLinks.Transpose ? FLinks.Transpose() : 0);
    const double t = DisplayTime();
    FollowSinger(t);
    const QRegion dirty = FPainter.Advance(t);
    if (!dirty.isEmpty())
        update(dirty);
}

void TLyricStageForm::FollowSinger(double t)
{
    if (!FLinks.TakeSungPitch || FTimeline.Melody.empty())
        return;
    // The melody is over: a moment after its last note (in song time, or in real
    // time where the song stands still at its end), or when the song stopped at its
    // end and went back to its start (the trace reached the end before). The moment
    // lets the last hops arrive.
    const double end = FTimeline.Melody.back().EndMs;
    if (t < end)
        FMelodyOver.invalidate();
    else if (!FMelodyOver.isValid())
        FMelodyOver.start();
    const bool voiced = std::any_of(FTrace.begin(), FTrace.end(), [](const TSungPitch& p) { return p.Voiced; });
    const bool over = t > end + ScoreAfterMs || (FMelodyOver.isValid() && FMelodyOver.elapsed() >= ScoreAfterMs);
    if (FScore < 0 && voiced && (over || (SungToTheEnd() && t < FTrace.back().Ms - ScoreAfterMs)))
        TakeScore();

    FHops.clear();
    FLinks.TakeSungPitch(FHops);
    const int percent = FLinks.TempoPercent ? FLinks.TempoPercent() : 100;
    const double scale = percent > 0 ? percent / 100.0 : 1.0;
    const auto now = SingerPitch::Clock::now();
    for (const SingerPitch::Hop& hop : FHops) {
        const double agoMs = std::chrono::duration<double, std::milli>(now - hop.SungAt).count();
        const double ms = t - agoMs * scale;
        // The song went back (a loop, a seek, a new start): what was sung after that
        // moment goes.
        while (!FTrace.empty() && FTrace.back().Ms > ms)
            FTrace.pop_back();
        FTrace.push_back({ms, hop.Pitch.Key, hop.Pitch.Voiced});
        // Singing the melody again: the score of the last time goes.
        if (FScore >= 0 && hop.Pitch.Voiced && ms < end - ScoreAfterMs) {
            FScore = -1;
            FPainter.SetScore(-1);
        }
    }
}

bool TLyricStageForm::SungToTheEnd() const
{
    if (FTimeline.Melody.empty() || FTrace.empty())
        return false;
    const bool voiced = std::any_of(FTrace.begin(), FTrace.end(), [](const TSungPitch& p) { return p.Voiced; });
    return voiced && FTrace.back().Ms >= FTimeline.Melody.back().EndMs - ScoreAfterMs;
}

void TLyricStageForm::TakeScore()
{
    FScore = SongScore(FTimeline.Melody, HeldShares(FTimeline.Melody, FTrace, FLinks.Transpose ? FLinks.Transpose() : 0));
    FPainter.SetScore(FScore);
    if (OnScore)
        OnScore(FScore);
}

void TLyricStageForm::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    for (const QRect& r : event->region())
        FPainter.Paint(painter, r);
    PaintStageBoard(painter, rect(), FBoard);
}

void TLyricStageForm::SetBoard(const TStageBoard& Board)
{
    if (Board == FBoard)
        return;
    FBoard = Board;
    update();
}

void TLyricStageForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FPainter.SetSize(size(), devicePixelRatioF());
    FPainter.Advance(DisplayTime());
    update();
}

// ---- keys -----------------------------------------------------------------------

void TLyricStageForm::ShowNote(const QString& note)
{
    FPainter.SetNote(note);
    FNoteShown.start();
    Frame();
}

void TLyricStageForm::StepOffset(int steps)
{
    TLyricStageSettings s = Settings();
    s.OffsetMs = vendrel::StepOffset(s.OffsetMs, steps);
    ChangeSettings(s);
    ShowNote(OffsetNote(s.OffsetMs));
}

void TLyricStageForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_F11:
        close();
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:   // "+" without Shift on most layouts
        StepOffset(1);
        return;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        StepOffset(-1);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!FTimeline.Timed()) {
            FPainter.SetUntimedTop(FPainter.UntimedTop() + (event->key() == Qt::Key_Up ? -1 : 1));
            Frame();
            return;
        }
        break;
    default:
        break;
    }
    if (!FLinks.PlayerKey)
        return;
    FLinks.PlayerKey(event->key(), event->modifiers());
    // A key that brought up a dialog (Load's file dialog, a message) leaves the stage
    // behind the always-on-top player strip: once the window system has given the
    // keys back to the player, the stage takes them again. A window the key opened
    // (the mute window, the queue) keeps them.
    QTimer::singleShot(ReclaimMs, this, [this] {
        const QWidget* active = QApplication::activeWindow();
        if (isVisible() && !QApplication::activeModalWidget() && (!active || active == parentWidget())) {
            raise();
            activateWindow();
        }
    });
}

// ---- the settings menu ----------------------------------------------------------

void TLyricStageForm::contextMenuEvent(QContextMenuEvent* event)
{
    ShowMenu(event->globalPos());
}

void TLyricStageForm::ShowMenu(QPoint globalPos)
{
    const TLyricStageSettings now = Settings();
    // What the menu chose; applied once it is gone, as a colour asks in a dialog.
    std::optional<TLyricStageSettings> chosen;
    std::uint32_t TLyricStageSettings::*askColour = nullptr;
    QString askTitle;
    bool closing = false;

    QMenu menu(this);
    menu.setObjectName(QStringLiteral("LyricStageMenu"));
    auto choose = [&](auto change) {
        return [&chosen, &now, change] {
            TLyricStageSettings s = now;
            change(s);
            chosen = s;
        };
    };
    auto* lines = new QActionGroup(&menu);
    for (int n = StageMinLines; n <= StageMaxLines; ++n) {
        QAction* a = menu.addAction(tr("%1 lines").arg(n), &menu, choose([n](auto& s) { s.Lines = n; }));
        a->setCheckable(true);
        a->setChecked(now.Lines == n);
        lines->addAction(a);
    }

    menu.addSeparator();
    auto* screens = new QActionGroup(&menu);
    auto addScreen = [&](int n, const QString& text) {
        QAction* a = menu.addAction(text, &menu, choose([n](auto& s) { s.Screen = n; }));
        a->setCheckable(true);
        a->setChecked(now.Screen == n);
        screens->addAction(a);
    };
    addScreen(0, tr("On the lyric window's screen"));
    const QList<QScreen*> all = QGuiApplication::screens();
    for (int i = 0; i < all.size(); ++i) {
        const QRect g = all[i]->geometry();
        addScreen(i + 1, tr("On screen %1 (%2, %3 x %4)")
                             .arg(i + 1)
                             .arg(all[i]->name())
                             .arg(g.width())
                             .arg(g.height()));
    }
    if (now.Screen > all.size())
        addScreen(now.Screen, tr("On screen %1 (not connected)").arg(now.Screen));

    menu.addSeparator();
    auto addColour = [&](const QString& text, std::uint32_t TLyricStageSettings::*field) {
        menu.addAction(text, &menu, [&askColour, &askTitle, field, text] {
            askColour = field;
            askTitle = QString(text).remove(QStringLiteral("..."));
        });
    };
    addColour(tr("Background colour..."), &TLyricStageSettings::Background);
    addColour(tr("Text colour..."), &TLyricStageSettings::Text);
    addColour(tr("Sung colour..."), &TLyricStageSettings::Sung);
    addColour(tr("Second voice colour..."), &TLyricStageSettings::SecondSung);
    const TLyricStageSettings defaults;
    menu.addAction(tr("Default colours"), &menu, choose([defaults](auto& s) {
            s.Background = defaults.Background;
            s.Text = defaults.Text;
            s.Sung = defaults.Sung;
            s.SecondSung = defaults.SecondSung;
        }))->setEnabled(now.Background != defaults.Background || now.Text != defaults.Text ||
                        now.Sung != defaults.Sung || now.SecondSung != defaults.SecondSung);
    QAction* outline = menu.addAction(tr("Outlined letters"), &menu,
                                      choose([](auto& s) { s.Outline = !s.Outline; }));
    outline->setCheckable(true);
    outline->setChecked(now.Outline);
    QAction* lane = menu.addAction(tr("Pitch lane"), &menu, choose([](auto& s) { s.PitchLane = !s.PitchLane; }));
    lane->setCheckable(true);
    lane->setChecked(now.PitchLane);
    lane->setEnabled(!FTimeline.Melody.empty());

    menu.addSeparator();
    menu.addAction(tr("Offset back to 0 ms (now %1)\t+ -").arg(OffsetText(now.OffsetMs)), &menu,
                   choose([](auto& s) { s.OffsetMs = 0; }))
        ->setEnabled(now.OffsetMs != 0);
    const int guide = FLinks.GuideMelody ? FLinks.GuideMelody() : -1;
    if (guide >= 0 && FLinks.ToggleGuideMelody) {
        menu.addSeparator();
        QAction* a = menu.addAction(tr("Guide melody\tG"), &menu, [this] { FLinks.ToggleGuideMelody(); });
        a->setCheckable(true);
        a->setChecked(guide == 1);
    }
    menu.addSeparator();
    menu.addAction(tr("Close\tEsc"), &menu, [&closing] { closing = true; });
    menu.exec(globalPos);

    if (askColour) {
        const QColor colour = QColorDialog::getColor(ToQColor(now.*askColour), this, askTitle);
        if (colour.isValid()) {
            TLyricStageSettings s = now;
            s.*askColour = ToColor24(colour);
            chosen = s;
        }
    }
    if (chosen)
        ChangeSettings(*chosen);
    if (closing)
        close();
}

} // namespace vendrel
