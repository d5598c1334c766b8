#pragma once
// Key preview: a window's key handler sees every key pressed in the window once,
// before the focused control does. The handler answers true to consume the key
// (no control sees it) or false to let it go on to the focused control as usual.
//
//   new KeyPreview(this, [this](QKeyEvent* E) { return FormKeyDown(E); });
//
// It watches the window's native window (QWindow), where the window system's keys
// arrive before Qt hands them to the focus widget; so a test types through
// QTest::keyClick(Window->windowHandle(), ...). Window thread only.

#include <QObject>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QWidget;
class QWindow;

namespace vendrel {

class KeyPreview final : public QObject {
    Q_OBJECT

public:
    using THandler = std::function<bool(QKeyEvent* Event)>;

    // Owned by Window; follows Window's native window whenever it is (re)created.
    KeyPreview(QWidget* Window, THandler Handler);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Attach();

    QWidget* FWindow;
    QPointer<QWindow> FHandle;
    THandler FHandler;
};

} // namespace vendrel
