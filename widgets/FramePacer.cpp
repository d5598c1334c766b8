#include "widgets/FramePacer.h"

#include <QCoreApplication>
#include <QScreen>
#include <QTimerEvent>
#include <algorithm>
#include <chrono>

namespace vendrel {

namespace {

constexpr double DefaultRefreshHz = 60.0;
constexpr int64_t ScreenAskNs = 1000000000;

int64_t MonotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

FramePacer& FramePacer::Shared()
{
    // Owned by the application object, so it goes before Qt does.
    static QPointer<FramePacer> Instance;
    if (!Instance)
        Instance = new FramePacer({}, 0, QCoreApplication::instance());
    return *Instance;
}

FramePacer::FramePacer(Clock Now, int64_t FrameNs, QObject* Parent)
    : QObject(Parent), FNow(Now ? std::move(Now) : Clock(MonotonicNs)), FFixedFrameNs(FrameNs)
{
}

int64_t FramePacer::FrameOf(const QWidget* Widget, int64_t Now)
{
    if (FFixedFrameNs > 0)
        return FFixedFrameNs;
    // Asking the screen costs more than the rest of a request: once a second will do.
    if (FScreenFrameNs > 0 && Now - FScreenAskedAt < ScreenAskNs)
        return FScreenFrameNs;
    FScreenAskedAt = Now;
    const QScreen* Screen = Widget ? Widget->screen() : nullptr;
    double Hz = Screen ? Screen->refreshRate() : DefaultRefreshHz;
    if (!(Hz >= 1.0))
        Hz = DefaultRefreshHz;
    FScreenFrameNs = int64_t(1e9 / Hz);
    return FScreenFrameNs;
}

void FramePacer::Update(QWidget* Widget, const QRect& Rect)
{
    if (!Widget || Rect.isEmpty())
        return;
    auto It = std::find_if(FWaiting.begin(), FWaiting.end(), [Widget](const Waiting& W) { return W.Widget == Widget; });
    if (It == FWaiting.end())
        FWaiting.push_back({Widget, QRegion(Rect)});
    else
        if (!It->Region.contains(Rect))
            It->Region += Rect;

    const int64_t Now = FNow();
    const int64_t Frame = FrameOf(Widget, Now);
    if (Now >= FFrameStart) {
        // Frames follow each other on their own beat, so steps 10 ms apart still
        // paint every frame of a 60 Hz screen; after a pause the beat starts anew.
        FFrameStart = FFrameStart > Now - Frame ? FFrameStart + Frame : Now + Frame;
        FLate.stop();
        PaintWaiting();
        return;
    }
    if (!FLate.isActive()) {
        const int64_t WaitNs = FFrameStart - Now + Frame;
        FLate.start(int((WaitNs + 999999) / 1000000), Qt::PreciseTimer, this);
    }
}

void FramePacer::timerEvent(QTimerEvent* Event)
{
    if (Event->timerId() != FLate.timerId())
        return QObject::timerEvent(Event);
    FLate.stop();
    if (FWaiting.empty())
        return;
    const int64_t Now = FNow();
    FFrameStart = Now + FrameOf(FWaiting.front().Widget, Now);
    PaintWaiting();
}

void FramePacer::PaintWaiting()
{
    for (Waiting& W : FWaiting)
        if (W.Widget)
            W.Widget->update(W.Region);
    FWaiting.clear();
}

} // namespace vendrel
