#include "widgets/WindowTimer.h"

#include <QTimerEvent>

namespace vendrel {

WindowTimer::WindowTimer(QObject* Owner) : QObject(Owner) {}

void WindowTimer::SetInterval(int Ms)
{
    if (Ms == FInterval)
        return;
    FInterval = Ms;
    Restart();
}

void WindowTimer::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    Restart();
}

void WindowTimer::Restart()
{
    FTimer.stop();
    if (FEnabled && FInterval > 0)
        FTimer.start(FInterval, Qt::PreciseTimer, this);
}

void WindowTimer::RestartInStepWith(WindowTimer& Other)
{
    Restart();
    if (&Other != this)
        Other.Restart();
}

void WindowTimer::timerEvent(QTimerEvent*)
{
    // This object runs no other timer, so every timer event it receives is a tick.
    if (FEnabled && OnTimer)
        OnTimer(this);
}

} // namespace vendrel
