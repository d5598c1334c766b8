/*
 * Shows modal boxes, waits, and converts texts and paths for the windows. Each box function first
 * looks at its own hook, held in a function-local static, and builds a real box only when that
 * hook is empty. The waits either run the event loop or block the thread, so handlers can run
 * during the first kind but not the second.
 */
#include "windows/WindowSupport.h"

#include "lyrics/LyricEncoding.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace vendrel {

namespace {

// Returns a reference to the one stored hook, so the setter's exchange and the box function work
// on the same object.
TShowMessageHook& MessageHook()
{
    static TShowMessageHook Hook;
    return Hook;
}

TAskYesNoHook& YesNoHook()
{
    static TAskYesNoHook Hook;
    return Hook;
}

TAskChoiceHook& ChoiceHook()
{
    static TAskChoiceHook Hook;
    return Hook;
}

// The boxes belong to the window in front, so that they stand above the player's
// stay-on-top strip instead of behind it.
QWidget* BoxParent()
{
    return QApplication::activeWindow();
}

} // namespace

// The caption of the message boxes: the player's own, translated as the strip's.
constexpr const char* MessageBoxTitle = QT_TRANSLATE_NOOP("vendrel::TMidiForm", "Midi Player");

void ShowMessage(const std::string& Text)
{
    if (MessageHook()) {
        MessageHook()(Text);
        return;
    }
    QMessageBox Box(QMessageBox::NoIcon, QCoreApplication::translate("vendrel::TMidiForm", MessageBoxTitle), ScreenText(Text),
                    QMessageBox::Ok, BoxParent());
    Box.setWindowFlag(Qt::WindowStaysOnTopHint);
    Box.exec();
}

bool AskYesNo(const std::string& Text, const std::string& Text2)
{
    // Joined before the hook is looked at, so a hook gets "A\r\nB" for "A" and "B", while the real
    // box shows a bare "\n".
    const std::string Message = Text2.empty() ? Text : Text + "\r\n" + Text2;
    if (YesNoHook())
        return YesNoHook()(Message);
    QString Shown = ScreenText(Message);
    Shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox Box(QMessageBox::Question, QCoreApplication::translate("vendrel::TMidiForm", MessageBoxTitle), Shown,
                    QMessageBox::Yes | QMessageBox::No, BoxParent());
    Box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return Box.exec() == QMessageBox::Yes;
}

int AskChoice(const std::string& Text, const std::vector<std::string>& Buttons)
{
    if (ChoiceHook())
        return ChoiceHook()(Text, Buttons);
    QMessageBox Box(QMessageBox::Warning, QCoreApplication::translate("vendrel::TMidiForm", MessageBoxTitle), ScreenText(Text),
                    QMessageBox::NoButton, BoxParent());
    Box.setWindowFlag(Qt::WindowStaysOnTopHint);
    std::vector<QPushButton*> Made;
    // Only the last button gets the reject role: of three, 0 and 1 accept and 2 rejects.
    for (std::size_t I = 0; I < Buttons.size(); ++I)
        Made.push_back(Box.addButton(QString::fromStdString(Buttons[I]),
                                     I + 1 == Buttons.size() ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    if (!Made.empty()) {
        Box.setDefaultButton(Made.front());
        Box.setEscapeButton(Made.back());
    }
    Box.exec();
    for (std::size_t I = 0; I < Made.size(); ++I)
        if (Box.clickedButton() == Made[I])
            return int(I);
    // Reached when no listed button was clicked: the answer is then the last index, as for Escape,
    // or -1 when Buttons is empty.
    return Made.empty() ? -1 : int(Made.size() - 1);
}

TAskChoiceHook SetAskChoiceHook(TAskChoiceHook Hook)
{
    // Hands back the previous hook, so a caller can put it back later.
    return std::exchange(ChoiceHook(), std::move(Hook));
}

TShowMessageHook SetShowMessageHook(TShowMessageHook Hook)
{
    return std::exchange(MessageHook(), std::move(Hook));
}

TAskYesNoHook SetAskYesNoHook(TAskYesNoHook Hook)
{
    return std::exchange(YesNoHook(), std::move(Hook));
}

void PumpMessages(int Ms)
{
    // Runs even when Ms is 0 or negative. The wait below starts after this pass, so the whole call
    // can take longer than Ms.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (Ms <= 0)
        return;
    // Waits for the events in between instead of asking for them in a loop: a
    // Cycle restart of a very short song pumps twice a second, and spinning here
    // kept a core busy.
    QEventLoop Loop;
    QTimer::singleShot(Ms, Qt::PreciseTimer, &Loop, &QEventLoop::quit);
    Loop.exec();
}

void ProcessPendingMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SleepMs(int Ms)
{
    // A negative Ms would become a huge unsigned wait in the cast.
    if (Ms > 0)
        QThread::msleep(static_cast<unsigned long>(Ms));
}

QString ScreenText(const std::string& Bytes)
{
    return QString::fromStdString(DecodeLyric(Bytes));
}

QString PathText(const std::string& Path)
{
    // Uses the file name encoding, not the UTF-8 or Windows-1252 choice of ScreenText, to pair
    // with encodeName in PathBytes.
    return QFile::decodeName(QByteArray(Path.data(), qsizetype(Path.size())));
}

std::string PathBytes(const QString& Path)
{
    return QFile::encodeName(Path).toStdString();
}

std::string FileNameOnly(const std::string& Path)
{
    // For "/a/b.mid" the last slash is at 2, which leaves "b.mid"; "/a/" gives an empty name.
    const std::size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string FolderOf(const std::string& Path)
{
    // Keeps the slash, so "/a/b.mid" gives "/a/", and this result followed by FileNameOnly's is
    // Path again.
    const std::size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

} // namespace vendrel
