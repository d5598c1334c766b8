/*
 * Shows lyrics in a frameless full-screen window, in step with the song. A single-shot timer
 * drives it: each shot asks the links for the song time, lets FPainter advance to it, repaints
 * only the region that changed and sets the next shot. Showing the window starts this loop; an
 * ordinary hide or close ends it. Keys change the offset or scroll untimed lyrics, and the rest go
 * to the player through the links. FPainter holds a pointer to FTimeline, so the timeline must
 * stay in place while the painter uses it.
 */
#include "lyrics/QuorvanLyricStage.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

using namespace vendrel;

namespace {

constexpr double DefaultRateHz = 60;
constexpr int NoteMs = 2000;   // how long the offset note stays after a key

// The screen's frame period; screens that report nothing sensible count as 60 Hz.
double FramePeriodOf(const QScreen* screen)
{
    double rate = screen ? screen->refreshRate() : DefaultRateHz;
    // Written as a negation so that NaN, which fails both comparisons, falls back too.
    if (!(rate >= 20 && rate <= 500))
        rate = DefaultRateHz;
    return 1000.0 / rate;
}

QString OffsetNote(int offsetMs)
{
    return QStringLiteral("Offset %1%2 ms").arg(offsetMs > 0 ? QStringLiteral("+") : QString()).arg(offsetMs);
}

} // namespace

TLyricStageForm::TLyricStageForm(TLyricStageLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), FLinks(std::move(links))
{
    setObjectName(QStringLiteral("LyricStageForm"));
    setWindowTitle(QStringLiteral("Lyric Stage"));
    // Every pixel is painted: no background fill before each partial repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::BlankCursor);
    resize(640, 480);
    FPainter.SetTimeline(&FTimeline);

    FFrameTimer = new QTimer(this);
    // Single shot because each wait is worked out afresh in ScheduleFrame.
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
}

void TLyricStageForm::SetTimeline(TLyricTimeline timeline)
{
    FTimeline = std::move(timeline);
    // The address is the same, but the painter is told again because the contents behind it were
    // replaced.
    FPainter.SetTimeline(&FTimeline);
    update();
}

// Does not call OnSettingsChanged: that reports changes made by key, so settings the owner passes
// in do not come back to it.
void TLyricStageForm::SetSettings(const TLyricStageSettings& settings)
{
    FPainter.SetSettings(settings);
    update();
}

void TLyricStageForm::SetFontFamily(const QString& family)
{
    FPainter.SetFontFamily(family);
    update();
}

// ---- showing --------------------------------------------------------------------

void TLyricStageForm::ShowOn(QScreen* screen)
{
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
    // The clock and the deadline restart together, since FNextFrameMs counts on FClock.
    FClock.start();
    FNextFrameMs = 0;
    Frame();
    ScheduleFrame();
}

void TLyricStageForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, such as minimising: the form still counts
    // as open, so the timer runs on and OnClosed is not called.
    if (event->spontaneous())
        return;
    FFrameTimer->stop();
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
    // At 60 Hz the deadlines are 16.67, 33.33 and 50 ms. At 17.2 the wait is 16.13, cut to 16; the
    // lost fraction does not add up, as the next deadline builds on this one and not on the moment
    // of firing.
    FNextFrameMs += FPeriodMs;
    if (FNextFrameMs < now)
        FNextFrameMs = now + FPeriodMs;
    FFrameTimer->start(std::max(0, int(FNextFrameMs - now)));
}

void TLyricStageForm::Frame()
{
    ++FFrames;
    // The note has no timer of its own: each frame checks its age, before Advance, so the painter
    // has the empty note when it works out the frame.
    if (FNoteShown.isValid() && FNoteShown.elapsed() >= NoteMs) {
        FNoteShown.invalidate();
        FPainter.SetNote(QString());
    }
    FPainter.SetSize(size(), devicePixelRatioF());
    const QRegion dirty = FPainter.Advance(DisplayTime());
    if (!dirty.isEmpty())
        update(dirty);
}

void TLyricStageForm::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Rectangle by rectangle, so what lies between distant changed parts is not painted again.
    for (const QRect& r : event->region())
        FPainter.Paint(painter, r);
}

void TLyricStageForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FPainter.SetSize(size(), devicePixelRatioF());
    FPainter.Advance(DisplayTime());
    update();
}

// ---- keys -----------------------------------------------------------------------

void TLyricStageForm::StepOffset(int steps)
{
    TLyricStageSettings s = Settings();
    s.OffsetMs = vendrel::StepOffset(s.OffsetMs, steps);
    FPainter.SetSettings(s);
    FPainter.SetNote(OffsetNote(s.OffsetMs));
    FNoteShown.start();
    Frame();
    if (OnSettingsChanged)
        OnSettingsChanged(s);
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
        // With timed lyrics the arrows break out of the switch and reach the player like other
        // keys.
        if (!FTimeline.Timed()) {
            FPainter.SetUntimedTop(FPainter.UntimedTop() + (event->key() == Qt::Key_Up ? -1 : 1));
            Frame();
            return;
        }
        break;
    default:
        break;
    }
    if (FLinks.PlayerKey)
        FLinks.PlayerKey(event->key(), event->modifiers());
}
