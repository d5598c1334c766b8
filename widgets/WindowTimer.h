#pragma once
// A window-thread timer that calls OnTimer every Interval milliseconds while it is
// enabled. Its ticks arrive as timer events, so an exception thrown by OnTimer
// travels like one thrown by any other event handler (the application object
// shows it) instead of through a signal connection.
//
//   WindowTimer Repeat(this);
//   Repeat.OnTimer = [](WindowTimer* Sender) { ... };
//   Repeat.SetInterval(300);
//   Repeat.SetEnabled(true);

#include <QBasicTimer>
#include <QObject>
#include <functional>

namespace vendrel {

class WindowTimer : public QObject {
    Q_OBJECT

public:
    // Disabled, with an interval of 1000 ms.
    explicit WindowTimer(QObject* Owner = nullptr);

    // Milliseconds between ticks. A change while enabled starts a new period from
    // now; 0 or less keeps the timer from ticking.
    int Interval() const { return FInterval; }
    void SetInterval(int Ms);

    // Switching on starts a period from now; switching off drops the pending tick.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);

    // Starts a new period of this timer and of Other at the same moment (each only
    // when enabled), so two timers of one interval tick in the same wake-up of the
    // thread instead of waking it twice.
    void RestartInStepWith(WindowTimer& Other);

    // Called on every tick while enabled, with this timer as sender.
    std::function<void(WindowTimer* Sender)> OnTimer;

protected:
    void timerEvent(QTimerEvent* Event) override;

private:
    void Restart();

    QBasicTimer FTimer;
    int FInterval = 1000;
    bool FEnabled = false;
};

} // namespace vendrel
