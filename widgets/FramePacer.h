#pragma once
// FramePacer hands repaints that come faster than a screen shows frames to Qt once
// per frame, for every widget that asks it together. The displays' numbers change
// every 10 ms while a song plays; a 60 Hz screen shows one picture of them every
// 16.7 ms, so painting more often costs the window thread and shows nothing more.
//
// A request at or after the frame's start paints at once, together with what
// earlier requests left waiting; a request within a frame already painted waits for
// the next request after the frame (the next 10 ms step), or, when none comes, for
// a timer one frame later, so the last value always reaches the screen. The frame
// is the requesting widget's screen's refresh interval.
//
//   FramePacer::Shared().Update(this, BoxRect);   // instead of update(BoxRect)
//
// Window thread only.

#include <QBasicTimer>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

namespace vendrel {

class FramePacer : public QObject {
public:
    // Nanoseconds on a monotonic clock.
    using Clock = std::function<int64_t()>;

    // The thread's pacer (all paced widgets of the window thread share one frame).
    static FramePacer& Shared();

    // Clock: the monotonic clock unless given; FrameNs: the frame in nanoseconds, 0
    // for the requesting widget's screen's refresh interval.
    explicit FramePacer(Clock Now = {}, int64_t FrameNs = 0, QObject* Parent = nullptr);

    // Asks for Rect of Widget (all of it without Rect) to be painted.
    void Update(QWidget* Widget, const QRect& Rect);
    void Update(QWidget* Widget) { Update(Widget, Widget->rect()); }
    // Nothing waits for a later frame.
    bool Idle() const { return FWaiting.empty(); }

protected:
    void timerEvent(QTimerEvent* Event) override;

private:
    struct Waiting {
        QPointer<QWidget> Widget;
        QRegion Region;
    };
    int64_t FrameOf(const QWidget* Widget, int64_t Now);
    void PaintWaiting();

    Clock FNow;
    int64_t FFixedFrameNs = 0;
    int64_t FScreenFrameNs = 0;        // the screen's frame when last asked
    int64_t FScreenAskedAt = 0;
    int64_t FFrameStart = INT64_MIN;   // the next frame may be painted from here on
    std::vector<Waiting> FWaiting;
    QBasicTimer FLate;   // paints what waits when no request follows
};

} // namespace vendrel
