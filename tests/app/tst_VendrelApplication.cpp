// The error bridge: errors no handler caught are shown and the program goes on;
// EAbort is silent. And the shared waits and boxes of the windows.
#include "app/PlayerMain.h"
#include "windows/Translations.h"
#include "windows/VendrelApplication.h"
#include "windows/WindowSupport.h"
#include "common/Exceptions.h"
#include "lyrics/midiRead.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <stdexcept>

using namespace vendrel;

namespace {

// An object whose event handler does what the test says.
class Thrower : public QObject {
public:
    // May stay empty; event() tests it first, since calling an empty std::function throws an error
    // of its own.
    std::function<void()> OnEvent;

protected:
    // A throw from OnEvent leaves this handler before QObject::event is reached, so the error
    // travels out through Qt's delivery just as one from a window's handler would.
    bool event(QEvent* Event) override
    {
        if (Event->type() == QEvent::User && OnEvent)
            OnEvent();
        return QObject::event(Event);
    }
};

} // namespace

// QTest runs each private slot as a test, with init() before and cleanup() after it, once per row
// where a _data slot supplies rows. What would appear in a message box is caught in FMessages, and
// the tests compare that list.
class TestVendrelApplication : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void uncaughtErrorsAreShownAndLifeGoesOn_data();
    void uncaughtErrorsAreShownAndLifeGoesOn();
    void postedEventsAreGuardedToo();
    void errorBoxesSpeakTheDesktopsLanguage_data();
    void errorBoxesSpeakTheDesktopsLanguage();
    void everyCoreMessageHasItsGermanText();
    void theBoxesButtonsFollowTheLanguage();
    void lyricReaderErrorsUseTheSameBox();
    void askYesNoJoinsTheTwoTexts();
    void pumpMessagesKeepsHandlingEvents();
    void screenTextDecodesBothCodePages();
    void windowCaptionsStayAsTheWindowsSetThem();
    void waylandSessionsAskForX11_data();
    void waylandSessionsAskForX11();

private:
    std::vector<std::string> FMessages;
    // The hook that was in place before init(), kept so that cleanup() can put it back.
    TShowMessageHook FPrevious;
};

void TestVendrelApplication::init()
{
    // English unless a test says otherwise, whatever the machine's language.
    UseLanguage(QLocale::c());
    // The same object serves all tests and rows, so texts left by the one before would be counted
    // in this one.
    FMessages.clear();
    FPrevious = SetShowMessageHook([this](const std::string& M) { FMessages.push_back(M); });
}

void TestVendrelApplication::cleanup()
{
    // The hook set by init() holds this object's address, so it must not stay behind. The
    // moved-from FPrevious gets a new value in the next init().
    SetShowMessageHook(std::move(FPrevious));
    // Needed here as well as in init(): a failed check returns from its test at once and can leave
    // German switched on.
    UseLanguage(QLocale::c());
}

void TestVendrelApplication::uncaughtErrorsAreShownAndLifeGoesOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Exception") << 0 << "Unable to open port";
    // An empty text stands for no box at all, not for a box without words.
    QTest::newRow("EAbort is silent") << 1 << "";
    QTest::newRow("EReadError") << 2 << "Stream read error";
    QTest::newRow("std::exception") << 3 << "bad thing";
}

void TestVendrelApplication::uncaughtErrorsAreShownAndLifeGoesOn()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    Thrower Target;
    Target.OnEvent = [kind] {
        switch (kind) {
        case 0: throw Exception("Unable to open port");
        case 1: throw EAbort();
        case 2: throw EReadError();
        default: throw std::runtime_error("bad thing");
        }
    };
    // sendEvent does not take ownership, so this one event on the stack can be sent a second time
    // below.
    QEvent Event(QEvent::User);
    // The handler threw and returned nothing, so this true comes from whatever caught the error on
    // the way: the event counts as handled.
    QVERIFY(QCoreApplication::sendEvent(&Target, &Event));
    const std::vector<std::string> Expected =
        shown.isEmpty() ? std::vector<std::string>{} : std::vector<std::string>{shown.toStdString()};
    QCOMPARE(FMessages, Expected);

    // The next event is delivered as usual.
    int Handled = 0;
    // The same object gets a handler that does not throw, which shows that the earlier error
    // spoiled neither the receiver nor the delivery.
    Target.OnEvent = [&Handled] { ++Handled; };
    QCoreApplication::sendEvent(&Target, &Event);
    QCOMPARE(Handled, 1);
}

void TestVendrelApplication::postedEventsAreGuardedToo()
{
    int After = 0;
    // This error rises from the event loop and not from a sendEvent the test made itself. The
    // second timer is started after it, so its count shows that the loop outlived the throw.
    QTimer::singleShot(0, qApp, [] { throw Exception("from a timer"); });
    QTimer::singleShot(0, qApp, [&After] { ++After; });
    QTRY_COMPARE(After, 1);
    QCOMPARE(FMessages, std::vector<std::string>{"from a timer"});
}

void TestVendrelApplication::errorBoxesSpeakTheDesktopsLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    const QString ReadEnglish = "Stream read error (track 2 of 2, byte 42)";
    const QString OpenGerman = "Datei /x.mid kann nicht ge\u00f6ffnet werden";
    QTest::newRow("no language: English") << "C" << 0 << ReadEnglish;
    QTest::newRow("English") << "en_GB" << 0 << ReadEnglish;
    QTest::newRow("no translation: English") << "fr_FR" << 0 << ReadEnglish;
    // The place is translated along with the message: both the words around the numbers and the
    // message itself change, while 2, 2 and 42 stay.
    QTest::newRow("German, with its place") << "de_DE" << 0 << "Stream-Read-Fehler (Spur 2 von 2, Byte 42)";
    QTest::newRow("German, with its argument") << "de_DE" << 1 << OpenGerman;
    QTest::newRow("Austrian German finds German") << "de_AT" << 1 << OpenGerman;
    QTest::newRow("English, with its argument") << "en_US" << 1 << "Cannot open file /x.mid";
    // This text is passed in as a plain string and not as one of the core messages, so it comes
    // out unchanged under German.
    QTest::newRow("German: a reader's own text stays") << "de_DE" << 2 << "Unable to open port";
    QTest::newRow("German: the window's own words") << "de_DE" << 3 << "Unbekannter Fehler";
    QTest::newRow("English: the window's own words") << "C" << 3 << "Unknown error";
}

void TestVendrelApplication::errorBoxesSpeakTheDesktopsLanguage()
{
    QFETCH(QString, locale);
    QFETCH(int, kind);
    QFETCH(QString, shown);
    // The result says whether a translation is in use: true for de_DE and de_AT, false for C,
    // en_GB, en_US and fr_FR, which all show English.
    QCOMPARE(UseLanguage(QLocale(locale)), locale.startsWith("de"));
    QTimer::singleShot(0, qApp, [kind] {
        if (kind == 0) {
            EReadError E;
            // Places are added from the inside outwards but read from the outside inwards: byte 42
            // is set first, track 2 of 2 is put around it, and the box says "(track 2 of 2, byte
            // 42)".
            E.SetPlace({&Msg::PlaceByte, {"42"}});
            E.AddOuterPlace({&Msg::PlaceTrack, {"2", "2"}});
            throw E;
        }
        if (kind == 1)
            throw EFOpenError::ForFile("/x.mid");
        if (kind == 2)
            throw Exception("Unable to open port");
        // An int has no base class and no text, so only a catch-all can stop it and the words
        // shown must be the window's own.
        throw 42;
    });
    // Waits for the timer to fire, and makes sure there is an element before FMessages[0] is read.
    QTRY_COMPARE(FMessages.size(), size_t(1));
    QCOMPARE(QString::fromStdString(FMessages[0]), shown);
}

void TestVendrelApplication::everyCoreMessageHasItsGermanText()
{
    // The German translation carries each message; the stream framework's ones in
    // the German words their script texts have always had.
    QVERIFY(UseLanguage(QLocale(QLocale::German, QLocale::Germany)));
    for (const MessageText* M : CoreMessages()) {
        // The English text is the lookup key, and translate() hands the key back when it finds no
        // entry. A result equal to the English therefore counts as a missing translation, and the
        // failure names the message's Id.
        const QString German = QCoreApplication::translate(MessageContext, M->English);
        QVERIFY2(German != QString::fromUtf8(M->English), M->Id);
        if (std::string(M->Script) != M->English)
            QCOMPARE(German, QString::fromUtf8(M->Script));
    }
    // Going back must also take the German texts out again, which the next check proves with one
    // message.
    QVERIFY(UseLanguage(QLocale::c()) == false);
    QCOMPARE(QCoreApplication::translate(MessageContext, Msg::StreamRead.English), QString("Stream read error"));
}

void TestVendrelApplication::theBoxesButtonsFollowTheLanguage()
{
    // Qt's own texts come from the system's Qt translations.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm"))
        QSKIP("no German translation of Qt on this system (qt6-translations-l10n)");
    QVERIFY(UseLanguage(QLocale("de_DE")));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString("&Ja"));
    // Qt's own translation has to go together with the program's, or the buttons would stay German
    // under an English text.
    UseLanguage(QLocale::c());
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString("&Yes"));
}

void TestVendrelApplication::lyricReaderErrorsUseTheSameBox()
{
    // The reader shows nothing itself: its error reaches the box like any other.
    int After = 0;
    // The reader is a temporary inside the timer's handler; its error leaves the lambda and meets
    // the same guard as in the tests above.
    QTimer::singleShot(0, qApp, [] { midiRead::TMidiReader().OpenMidiFile("/nonexistent/song.kar"); });
    QTimer::singleShot(0, qApp, [&After] { ++After; });
    QTRY_COMPARE(After, 1);
    QCOMPARE(FMessages.size(), size_t(1));
    QVERIFY(FMessages[0].find("does not exists") != std::string::npos);
}

void TestVendrelApplication::askYesNoJoinsTheTwoTexts()
{
    std::vector<std::string> Asked;
    // The text is stored before the answer is worked out, so the size is 1 on the first call,
    // which means yes, and 2 on the second, which means no.
    const auto Previous = SetAskYesNoHook([&](const std::string& M) {
        Asked.push_back(M);
        return Asked.size() == 1;
    });
    // With an empty second text no line break is added, as the first entry of the expected list
    // shows.
    QVERIFY(AskYesNo(" Program is running. Start again?", ""));
    QVERIFY(!AskYesNo("First", "Second"));
    SetAskYesNoHook(Previous);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(Asked, (std::vector<std::string>{" Program is running. Start again?", "First\r\nSecond"}));
}

void TestVendrelApplication::pumpMessagesKeepsHandlingEvents()
{
    int Fired = 0;
    QTimer::singleShot(0, qApp, [&Fired] { ++Fired; });
    // One that comes during the wait is handled too, and the wait lasts its time.
    bool Later = false;
    QTimer::singleShot(15, qApp, [&Later] { Later = true; });
    QElapsedTimer Clock;
    Clock.start();
    PumpMessages(30);
    // One millisecond less than asked for, because elapsed() counts whole milliseconds.
    QVERIFY(Clock.elapsed() >= 29);
    QCOMPARE(Fired, 1);
    QVERIFY(Later);

    // SleepMs handles nothing meanwhile.
    QTimer::singleShot(0, qApp, [&Fired] { ++Fired; });
    // The timer is due long before the 20 ms are over, yet the count stays at 1 until
    // ProcessPendingMessages() lets it run.
    SleepMs(20);
    QCOMPARE(Fired, 1);
    ProcessPendingMessages();
    QCOMPARE(Fired, 2);
}

void TestVendrelApplication::screenTextDecodesBothCodePages()
{
    // The literal is split before the e because a hex escape would take that letter as a further
    // digit.
    QCOMPARE(ScreenText("Gr\xC3\xBC\xC3\x9F" "e"), QStringLiteral("Grüße"));   // UTF-8
    // The byte FC cannot occur in UTF-8, so the whole text is read as Windows-1252, where 80 is
    // the euro sign.
    QCOMPARE(ScreenText("Gr\xFC\xDF" "e \x80"), QStringLiteral("Grüße €"));   // Windows-1252
    QCOMPARE(FileNameOnly("/a.mid/b.mid"), std::string("b.mid"));
    // The folder keeps its closing slash, so folder and file name joined give the path again; a
    // bare name has an empty folder.
    QCOMPARE(FolderOf("/songs/b.mid"), std::string("/songs/"));
    QCOMPARE(FolderOf("b.mid"), std::string());
}

void TestVendrelApplication::waylandSessionsAskForX11_data()
{
    QTest::addColumn<QByteArray>("chosen");    // QT_QPA_PLATFORM before
    QTest::addColumn<QByteArray>("wayland");   // WAYLAND_DISPLAY
    QTest::addColumn<QByteArray>("display");   // DISPLAY
    QTest::addColumn<bool>("platformArg");     // -platform on the command line
    // Empty means that QT_QPA_PLATFORM must be left as it was before the call.
    QTest::addColumn<QByteArray>("result");

    QTest::newRow("wayland with XWayland") << QByteArray() << QByteArray("wayland-0") << QByteArray(":0") << false
                                           << QByteArray("xcb");
    QTest::newRow("the user's choice stays") << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0")
                                             << false << QByteArray("wayland");
    QTest::newRow("-platform stays") << QByteArray() << QByteArray("wayland-0") << QByteArray(":0") << true
                                     << QByteArray();
    QTest::newRow("no X server to reach") << QByteArray() << QByteArray("wayland-0") << QByteArray() << false
                                          << QByteArray();
    QTest::newRow("plain X11") << QByteArray() << QByteArray() << QByteArray(":0") << false << QByteArray();
}

void TestVendrelApplication::waylandSessionsAskForX11()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, display);
    QFETCH(bool, platformArg);
    QFETCH(QByteArray, result);

    const char* Names[] = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY", "XDG_SESSION_TYPE"};
    QByteArray Saved[4];
    // qgetenv gives an empty value both for a variable that is unset and for one set to nothing;
    // this flag keeps the two apart for the restore.
    bool Had[4];
    for (int I = 0; I < 4; ++I) {
        Had[I] = qEnvironmentVariableIsSet(Names[I]);
        Saved[I] = qgetenv(Names[I]);
    }
    auto Set = [](const char* Name, const QByteArray& Value) {
        if (Value.isEmpty())
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    };
    Set("QT_QPA_PLATFORM", chosen);
    Set("WAYLAND_DISPLAY", wayland);
    Set("DISPLAY", display);
    // Cleared so that the session type of the machine running the test cannot sway the choice.
    qunsetenv("XDG_SESSION_TYPE");

    char Program[] = "vendrel", Option[] = "-platform", Value[] = "offscreen";
    char* Argv[] = {Program, Option, Value, nullptr};
    // One array serves both cases: a count of 1 hides the option and its value, a count of 3 shows
    // them.
    ChooseWindowPlatform(platformArg ? 3 : 1, Argv);
    const QByteArray Now = qgetenv("QT_QPA_PLATFORM");

    // The environment belongs to the whole process, so it is restored before the comparison, which
    // returns at once on failure. The value under test was read into Now beforehand.
    for (int I = 0; I < 4; ++I)
        Had[I] ? (void)qputenv(Names[I], Saved[I]) : (void)qunsetenv(Names[I]);
    QCOMPARE(Now, result.isEmpty() ? chosen : result);
}

void TestVendrelApplication::windowCaptionsStayAsTheWindowsSetThem()
{
    // A display name set on the application is added to every caption by the window
    // system's plug-in ("Lyric \u2014 Midi Player"); unset, it is the program name
    // and nothing is added.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
    // The check before holds for any name as long as the two agree; this one pins the name itself.
    QCOMPARE(QGuiApplication::applicationName(), QString("vendrel"));
}

int main(int argc, char** argv)
{
    // Must exist before the tests run, since their timers use qApp and the errors have to pass
    // through this class's event handling, not a plain QApplication's.
    TVendrelApplication App(argc, argv);
    TestVendrelApplication Test;
    // The number of failed tests becomes the exit status, so 0 means that all passed.
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_VendrelApplication.moc"
