#pragma once
// The application object of the player. Every event is delivered inside a catch:
// an error that no handler caught is shown in a message box (ShowMessage, so tests
// can record it) and the program goes on with the next event; EAbort, the silent
// way to abandon a user's action, is swallowed without a word. This is the only
// place where an exception may pass through Qt's own frames.
//
// It also routes the lyric reader's reading errors to the same message box.

#include <QApplication>
#include <exception>

namespace vendrel {

class TVendrelApplication : public QApplication {
    Q_OBJECT

public:
    TVendrelApplication(int& Argc, char** Argv);
    ~TVendrelApplication() override;

    bool notify(QObject* Receiver, QEvent* Event) override;
};

// What the application does with an error that reached it: nothing for EAbort, the
// message of Exception and of any other std::exception in a box, a general text for
// anything else. Call from inside a catch block.
void ShowUncaughtError(std::exception_ptr Error);

} // namespace vendrel
