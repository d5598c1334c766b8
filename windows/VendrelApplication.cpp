#include "windows/VendrelApplication.h"

#include "session/FileTypes.h"
#include "windows/Translations.h"
#include "windows/WindowSupport.h"
#include "common/Exceptions.h"

namespace vendrel {

TVendrelApplication::TVendrelApplication(int& Argc, char** Argv) : QApplication(Argc, Argv)
{
    setApplicationName(QStringLiteral("vendrel"));
    // No display name: Qt would add it to every window's caption ("Lyric - Midi
    // Player"); the message boxes name the program themselves (WindowSupport).
    // Panels and docks match the windows to the installed desktop entry by this name.
    setDesktopFileName(QString::fromLatin1(DesktopAppId));
    // The desktop's language: German texts on a German desktop, else the English.
    UseLanguage(QLocale::system());
}

TVendrelApplication::~TVendrelApplication() = default;

bool TVendrelApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        ShowUncaughtError(std::current_exception());
    }
    // The event counts as handled: it must not travel on to a parent widget.
    return true;
}

void ShowUncaughtError(std::exception_ptr Error)
{
    try {
        std::rethrow_exception(Error);
    } catch (const EAbort&) {
    } catch (const Exception& E) {
        ShowMessage(TranslatedMessage(E));
    } catch (const std::exception& E) {
        ShowMessage(E.what());
    } catch (...) {
        ShowMessage(QCoreApplication::translate("vendrel::TVendrelApplication", "Unknown error").toStdString());
    }
}

} // namespace vendrel
