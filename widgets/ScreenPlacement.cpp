/*
 * Works out positions that keep windows visible and reachable, and applies them.
 * OntoNearestScreen(), TitleBarOnScreen() and BelowOrAbove() only compute from the rectangles they
 * are given; the other placing functions feed them the system's screens and real windows.
 * KeepOnScreenWhenShown() attaches a Watcher, which calls KeepOnScreen() after each showing. That
 * call and the one in SettleFrameBelowOrAbove() are deferred by timers, because a window's place
 * or frame may not be final at the moment it is shown.
 */
#include "widgets/ScreenPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace vendrel {

namespace {

constexpr int MinVisibleWidth = 40;
constexpr int MinVisibleHeight = 20;

bool Reachable(const QRect& Frame, const QRect& Screen)
{
    // A 300-pixel-wide frame at x = 1890 on a 1920-wide screen shows 30 columns, fewer than 40,
    // and counts as out of reach. The isEmpty() test rejects an empty frame, whose minimum of 0
    // would otherwise be met.
    const QRect Seen = Frame.intersected(Screen);
    return Seen.width() >= std::min(Frame.width(), MinVisibleWidth) &&
           Seen.height() >= std::min(Frame.height(), MinVisibleHeight) && !Seen.isEmpty();
}

// Squared distance from Point to the nearest point of Area.
long long Distance(const QPoint& Point, const QRect& Area)
{
    const long long Dx = Point.x() < Area.left() ? Area.left() - Point.x()
                         : Point.x() > Area.right() ? Point.x() - Area.right() : 0;
    const long long Dy = Point.y() < Area.top() ? Area.top() - Point.y()
                         : Point.y() > Area.bottom() ? Point.y() - Area.bottom() : 0;
    return Dx * Dx + Dy * Dy;
}

int Clamp(int Value, int Low, int High)
{
    // A window larger than the screen makes High fall below Low, which std::clamp does not allow;
    // Low then keeps its top-left corner on the screen.
    return High < Low ? Low : std::clamp(Value, Low, High);
}

class Watcher final : public QObject {
public:
    explicit Watcher(QWidget* Window) : QObject(Window)
    {
        // Watcher has no Q_OBJECT macro, so its type alone would not tell it from other QObject
        // children; KeepOnScreenWhenShown() relies on this name to find it.
        setObjectName(QStringLiteral("vendrel-screen-keeper"));
        Window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Object, QEvent* Event) override
    {
        if (Event->type() == QEvent::Show) {
            // After the window's own show handler, which may place it from the settings.
            QPointer<QWidget> Shown(static_cast<QWidget*>(Object));
            QTimer::singleShot(0, this, [Shown] {
                if (Shown && Shown->isVisible())
                    KeepOnScreen(Shown);
            });
        }
        return false;
    }
};

} // namespace

QRect OntoNearestScreen(const QRect& Frame, const QList<QRect>& Screens)
{
    if (Screens.isEmpty())
        return Frame;
    for (const QRect& Screen : Screens)
        if (Reachable(Frame, Screen))
            return Frame;
    const QRect* Nearest = &Screens.front();
    long long Best = std::numeric_limits<long long>::max();
    for (const QRect& Screen : Screens) {
        const long long D = Distance(Frame.center(), Screen);
        if (D < Best) {
            Best = D;
            Nearest = &Screen;
        }
    }
    QRect Moved = Frame;
    // QRect::right() is the last column inside, hence the + 1: on a screen of columns 0 to 1919, a
    // 300-wide frame at 2500 moves to 1620.
    Moved.moveTo(Clamp(Frame.left(), Nearest->left(), Nearest->right() + 1 - Frame.width()),
                 Clamp(Frame.top(), Nearest->top(), Nearest->bottom() + 1 - Frame.height()));
    return Moved;
}

QRect TitleBarOnScreen(const QRect& Frame, const QList<QRect>& Screens)
{
    QRect Placed = OntoNearestScreen(Frame, Screens);
    if (Screens.isEmpty())
        return Placed;
    // The screen the title bar's middle lies over, else the nearest to it.
    const QPoint Title(Placed.center().x(), Placed.top());
    const QRect* Under = nullptr;
    long long Best = std::numeric_limits<long long>::max();
    for (const QRect& Screen : Screens) {
        const long long D = Distance(Title, Screen);
        if (D < Best) {
            Best = D;
            Under = &Screen;
        }
    }
    // On a screen starting at 0, OntoNearestScreen() accepts a frame at top -100 as long as a
    // large enough piece shows; here it comes down to 0.
    if (Placed.top() < Under->top())
        Placed.moveTop(Under->top());
    return Placed;
}

QPoint BelowOrAbove(const QRect& Anchor, const QSize& Size, int Left, const QRect& Screen)
{
    const QPoint Below(Left, Anchor.bottom() + 1);
    // With the anchor on rows 971 to 1000 and a screen ending at row 1079, a 100-high window would
    // need rows 1001 to 1100, so it goes above, at 871.
    if (Below.y() + Size.height() <= Screen.bottom() + 1)
        return Below;
    const QPoint Above(Left, Anchor.top() - Size.height());
    return Above.y() >= Screen.top() ? Above : Below;
}

QPoint BelowOrAboveOnScreen(const QRect& Anchor, const QSize& Size, int Left)
{
    const QScreen* Holder = QGuiApplication::screenAt(Anchor.center());
    if (!Holder) {
        long long Best = std::numeric_limits<long long>::max();
        for (const QScreen* Screen : QGuiApplication::screens()) {
            const long long D = Distance(Anchor.center(), Screen->availableGeometry());
            if (D < Best) {
                Best = D;
                Holder = Screen;
            }
        }
    }
    if (!Holder)
        return QPoint(Left, Anchor.bottom() + 1);
    return BelowOrAbove(Anchor, Size, Left, Holder->availableGeometry());
}

void SettleFrameBelowOrAbove(QWidget* Window, const QWidget* Anchor)
{
    constexpr int FrameSettleMs = 150;   // the window system has drawn a new window's frame by then
    // With Window as the context the call is dropped if it is destroyed first; Anchor has no such
    // tie and needs the QPointer.
    QTimer::singleShot(FrameSettleMs, Window, [Window, Anchor = QPointer<const QWidget>(Anchor)] {
        if (!Anchor || !Window->isVisible())
            return;
        const QRect Frame = Window->frameGeometry();
        const int Wanted = BelowOrAboveOnScreen(Anchor->frameGeometry(), Frame.size(), Frame.left()).y();
        // setGeometry() takes the inner area, so that is shifted by what the frame is off: with
        // frame top 500 and 530 wanted, an inner top of 530 becomes 560.
        if (Wanted != Frame.top())
            Window->setGeometry(Window->geometry().translated(0, Wanted - Frame.top()));
    });
}

QSize FrameSize(const QWidget* Window)
{
    const QRect Frame = Window->frameGeometry();
    if (Frame != Window->geometry() || Window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return Frame.size();
    // Not framed yet: the window manager's title bar is still to come.
    return Window->size() + QSize(0, Window->style()->pixelMetric(QStyle::PM_TitleBarHeight));
}

void KeepOnScreen(QWidget* Window)
{
    if (!Window)
        return;
    QList<QRect> Areas;
    for (const QScreen* Screen : QGuiApplication::screens())
        Areas << Screen->availableGeometry();
    const QRect Frame = Window->frameGeometry();
    const QRect Place = OntoNearestScreen(Frame, Areas);
    // move() places a top-level window by its frame, so the frame's corner is passed as it is.
    if (Place.topLeft() != Frame.topLeft())
        Window->move(Place.topLeft());
}

void KeepOnScreenWhenShown(QWidget* Window)
{
    if (!Window || Window->findChild<Watcher*>(QStringLiteral("vendrel-screen-keeper"), Qt::FindDirectChildrenOnly))
        return;
    new Watcher(Window);
}

} // namespace vendrel
