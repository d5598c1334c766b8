/*
 * Shows message boxes, runs the event loop for short waits and converts between byte strings and
 * Qt text. Each box call first looks at its hook: when one is set, it gets the bytes and no box
 * opens; otherwise the text passes through ScreenText into a modal box. The hooks are shared by
 * the whole process and persist until replaced.
 */
#include "app/WindowSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QStringDecoder>
#include <QThread>

namespace vendrel {

namespace {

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

// The boxes belong to the window in front, so that they stand above the player's
// stay-on-top strip instead of behind it.
QWidget* BoxParent()
{
    return QApplication::activeWindow();
}

// Windows-1252 at 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

void ShowMessage(const std::string& Text)
{
    if (MessageHook()) {
        MessageHook()(Text);
        return;
    }
    QMessageBox Box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), ScreenText(Text),
                    QMessageBox::Ok, BoxParent());
    Box.setWindowFlag(Qt::WindowStaysOnTopHint);
    Box.exec();
}

bool AskYesNo(const std::string& Text, const std::string& Text2)
{
    // The hook sees the CR LF joint, as in "A\r\nB"; only the box's copy is reduced to a plain LF.
    const std::string Message = Text2.empty() ? Text : Text + "\r\n" + Text2;
    if (YesNoHook())
        return YesNoHook()(Message);
    QString Shown = ScreenText(Message);
    Shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox Box(QMessageBox::Question, QApplication::applicationDisplayName(), Shown,
                    QMessageBox::Yes | QMessageBox::No, BoxParent());
    Box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return Box.exec() == QMessageBox::Yes;
}

TShowMessageHook SetShowMessageHook(TShowMessageHook Hook)
{
    // Handing back the previous hook lets a caller restore it later; an empty hook brings the box
    // back.
    return std::exchange(MessageHook(), std::move(Hook));
}

TAskYesNoHook SetAskYesNoHook(TAskYesNoHook Hook)
{
    return std::exchange(YesNoHook(), std::move(Hook));
}

void PumpMessages(int Ms)
{
    QElapsedTimer Clock;
    Clock.start();
    // Runs at least one pass, even for zero or negative Ms, and a slow event handler can stretch
    // the wait beyond Ms.
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (Clock.elapsed() < Ms);
}

void ProcessPendingMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SleepMs(int Ms)
{
    // A negative Ms would turn into a huge unsigned wait.
    if (Ms > 0)
        QThread::msleep(static_cast<unsigned long>(Ms));
}

QString ScreenText(const std::string& Bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held for
    // more input.
    QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString Text = Utf8(QByteArrayView(Bytes.data(), qsizetype(Bytes.size())));
    if (!Utf8.hasError())
        return Text;
    // One invalid sequence makes the whole text be reread byte by byte: 0x93 takes entry 19,
    // U+201C, while 0xE9 stays U+00E9.
    Text.clear();
    Text.reserve(qsizetype(Bytes.size()));
    for (unsigned char C : Bytes)
        Text.append(C >= 0x80 && C <= 0x9F ? QChar(Cp1252High[C - 0x80]) : QChar(C));
    return Text;
}

QString PathText(const std::string& Path)
{
    return QFile::decodeName(QByteArray(Path.data(), qsizetype(Path.size())));
}

std::string PathBytes(const QString& Path)
{
    return QFile::encodeName(Path).toStdString();
}

std::string FileNameOnly(const std::string& Path)
{
    const std::size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string FolderOf(const std::string& Path)
{
    const std::size_t Slash = Path.rfind('/');
    // Keeps the slash, so "/a/b.mid" gives "/a/", and appending FileNameOnly's "b.mid" rebuilds
    // the path.
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

} // namespace vendrel
