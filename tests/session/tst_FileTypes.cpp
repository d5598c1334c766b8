// The per-user file-type registration: the desktop entry and its Exec quoting,
// the mimeapps.list defaults with every other line kept, failures, and (where the
// desktop's own tool is installed) a real launch through the entry.

#include "support/AppTestSupport.h"

#include "session/FileTypes.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace vendrel;
using namespace apptest;

namespace {

XdgFolders FoldersIn(const TempDir& Dir)
{
    return XdgFolders{Dir / "data", Dir / "config"};
}

// Runs gio with the XDG folders of Dir; its output, or nothing without gio.
std::optional<QString> Gio(const TempDir& Dir, const QStringList& Arguments)
{
    const QString Program = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (Program.isEmpty())
        return std::nullopt;
    QProcess Gio;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("XDG_DATA_HOME", QString::fromStdString(Dir / "data"));
    Env.insert("XDG_CONFIG_HOME", QString::fromStdString(Dir / "config"));
    Env.insert("XDG_DATA_DIRS", QStringLiteral("/usr/share"));  // the MIME database
    Env.insert("XDG_CONFIG_DIRS", QString::fromStdString(Dir / "none"));
    Gio.setProcessEnvironment(Env);
    Gio.start(Program, Arguments);
    if (!Gio.waitForFinished(60000))
        return std::nullopt;
    return QString::fromUtf8(Gio.readAllStandardOutput() + Gio.readAllStandardError());
}

} // namespace

class TestFileTypes : public QObject {
    Q_OBJECT

private slots:
    void execQuotesTheProgramPath_data();
    void execQuotesTheProgramPath();
    void desktopEntryRunsTheProgramWithTheFile();
    void freshMimeAppsListGetsTheDefaults();
    void foreignDefaultsAreOverwrittenAndOtherLinesKept();
    void laterStartsKeepTheUsersChoice_data();
    void laterStartsKeepTheUsersChoice();
    void unregisteringRemovesOnlyOurEntries();
    void firstStartSetsLaterStartsRespectAndUnregisterRemoves();
    void registrationWritesBothFilesAndRepeatsAlike();
    void theDesktopLaunchesAProgramInAFolderWithBlanksAndQuotes();
    void theDesktopTakesTheDefaults();
    void failuresRaiseWithAMessageAndKeepTheList();
    void xdgFoldersFallBackToTheHomeFolder();
};

void TestFileTypes::execQuotesTheProgramPath_data()
{
    QTest::addColumn<QString>("Path");
    QTest::addColumn<QString>("Expected");
    QTest::newRow("plain") << "/usr/bin/vendrel" << "\"/usr/bin/vendrel\"";
    QTest::newRow("blank") << "/opt/My Apps/vendrel" << "\"/opt/My Apps/vendrel\"";
    // A quote inside quotes is \" and the file's own escaping doubles the backslash.
    QTest::newRow("double quote") << "/a\"b" << "\"/a\\\\\"b\"";
    QTest::newRow("backslash: four of them") << "/a\\b" << "\"/a\\\\\\\\b\"";
    QTest::newRow("dollar") << "/a$b" << "\"/a\\\\$b\"";
    QTest::newRow("backtick") << "/a`b" << "\"/a\\\\`b\"";
    QTest::newRow("percent") << "/100%/v" << "\"/100%%/v\"";
    QTest::newRow("single quote and others") << "/it's (x) & y;" << "\"/it's (x) & y;\"";
    QTest::newRow("tab") << "/a\tb" << "\"/a\\tb\"";
}

void TestFileTypes::execQuotesTheProgramPath()
{
    QFETCH(QString, Path);
    QFETCH(QString, Expected);
    QCOMPARE(ExecQuoted(Path.toStdString()), Expected.toStdString());
}

void TestFileTypes::desktopEntryRunsTheProgramWithTheFile()
{
    const std::string Entry = DesktopEntryText("/opt/My Apps/vendrel");
    QCOMPARE(Entry, std::string("[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Vendrel\n"
                                "GenericName=MIDI Player\n"
                                "Comment=Play MIDI and karaoke files and sing along with their lyrics\n"
                                "Icon=io.github.vendrel.Vendrel\n"
                                "Exec=\"/opt/My Apps/vendrel\" %F\n"
                                "TryExec=/opt/My Apps/vendrel\n"
                                "Terminal=false\n"
                                "Categories=AudioVideo;Audio;Player;Midi;\n"
                                "MimeType=audio/midi;audio/x-midi;\n"
                                "Keywords=MIDI;karaoke;kar;lyrics;synthesizer;\n"
                                "StartupWMClass=vendrel\n"));

    // The same fields as the installed entry, apart from the program's place.
    const std::string Installed = ReadAll(VENDREL_SOURCE_DIR "/data/io.github.vendrel.Vendrel.desktop");
    auto WithoutProgram = [](const std::string& Text) {
        std::string Kept;
        std::istringstream In(Text);
        for (std::string Line; std::getline(In, Line);)
            if (Line.rfind("Exec=", 0) != 0 && Line.rfind("TryExec=", 0) != 0)
                Kept += Line + "\n";
        return Kept;
    };
    QCOMPARE(WithoutProgram(Entry), WithoutProgram(Installed));

    const QString Validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (Validate.isEmpty())
        QSKIP("desktop-file-validate is not installed");
    TempDir Dir;
    WriteAll(Dir / "io.github.vendrel.Vendrel.desktop", Entry);
    QProcess Check;
    Check.setProcessChannelMode(QProcess::MergedChannels);
    Check.start(Validate, {QString::fromStdString(Dir / "io.github.vendrel.Vendrel.desktop")});
    QVERIFY(Check.waitForFinished(60000));
    const QByteArray Said = Check.readAll();
    QVERIFY2(Check.exitCode() == 0 && Said.isEmpty(), Said.constData());
}

void TestFileTypes::freshMimeAppsListGetsTheDefaults()
{
    const std::string Defaults = "[Default Applications]\n"
                                 "audio/midi=io.github.vendrel.Vendrel.desktop;\n"
                                 "audio/x-midi=io.github.vendrel.Vendrel.desktop;\n";
    QCOMPARE(MimeAppsWithDefaults(""), Defaults);
    // Behind other sections, after one blank line.
    QCOMPARE(MimeAppsWithDefaults("[Added Associations]\nimage/png=eog.desktop;"),
             "[Added Associations]\nimage/png=eog.desktop;\n\n" + Defaults);
}

void TestFileTypes::foreignDefaultsAreOverwrittenAndOtherLinesKept()
{
    const std::string Before = "# my associations\n"
                               "[Added Associations]\n"
                               "audio/midi=timidity.desktop;\n"
                               "[Default Applications]\n"
                               "text/plain=gedit.desktop\n"
                               "audio/midi = timidity.desktop;rosegarden.desktop;\n"
                               "# images\n"
                               "image/png=eog.desktop\n"
                               "\n"
                               "[Removed Associations]\n"
                               "audio/x-midi=vlc.desktop;\n";
    const std::string After = "# my associations\n"
                              "[Added Associations]\n"
                              "audio/midi=timidity.desktop;\n"
                              "[Default Applications]\n"
                              "text/plain=gedit.desktop\n"
                              "audio/midi=io.github.vendrel.Vendrel.desktop;\n"
                              "# images\n"
                              "image/png=eog.desktop\n"
                              "audio/x-midi=io.github.vendrel.Vendrel.desktop;\n"
                              "\n"
                              "[Removed Associations]\n"
                              "audio/x-midi=vlc.desktop;\n";
    QCOMPARE(MimeAppsWithDefaults(Before), After);
    QCOMPARE(MimeAppsWithDefaults(After), After);
}

void TestFileTypes::laterStartsKeepTheUsersChoice_data()
{
    QTest::addColumn<QString>("Before");
    QTest::addColumn<QString>("After");
    const QString Ours = QStringLiteral("io.github.vendrel.Vendrel.desktop;");
    QTest::newRow("another handler first stays")
        << "[Default Applications]\naudio/midi=timidity.desktop;io.github.vendrel.Vendrel.desktop;\n"
        << "[Default Applications]\naudio/midi=timidity.desktop;io.github.vendrel.Vendrel.desktop;\n"
           "audio/x-midi=" + Ours + "\n";
    QTest::newRow("ours stays ours") << "[Default Applications]\naudio/midi=" + Ours + "\naudio/x-midi=" + Ours + "\n"
                                     << "[Default Applications]\naudio/midi=" + Ours + "\naudio/x-midi=" + Ours + "\n";
    QTest::newRow("an empty default is ours") << "[Default Applications]\naudio/midi=\naudio/x-midi= ;\n"
                                              << "[Default Applications]\naudio/midi=" + Ours + "\naudio/x-midi=" + Ours + "\n";
    QTest::newRow("the old entry's name is replaced")
        << "[Default Applications]\naudio/midi=LorvaneMidiFile.desktop;\naudio/x-midi=vlc.desktop\n"
        << "[Default Applications]\naudio/midi=" + Ours + "\naudio/x-midi=vlc.desktop\n";
    QTest::newRow("no list at all") << "" << "[Default Applications]\naudio/midi=" + Ours + "\naudio/x-midi=" + Ours + "\n";
}

void TestFileTypes::laterStartsKeepTheUsersChoice()
{
    QFETCH(QString, Before);
    QFETCH(QString, After);
    QCOMPARE(MimeAppsWithDefaults(Before.toStdString(), false), After.toStdString());
}

void TestFileTypes::unregisteringRemovesOnlyOurEntries()
{
    const std::string Before = "[Added Associations]\n"
                               "audio/midi=io.github.vendrel.Vendrel.desktop;\n"
                               "[Default Applications]\r\n"
                               "audio/midi=io.github.vendrel.Vendrel.desktop;\r\n"
                               "audio/x-midi=vlc.desktop;LorvaneMidiFile.desktop;timidity.desktop\r\n"
                               "text/plain=gedit.desktop\r\n";
    QCOMPARE(MimeAppsWithoutUs(Before), std::string("[Added Associations]\n"
                                                    "audio/midi=io.github.vendrel.Vendrel.desktop;\n"
                                                    "[Default Applications]\r\n"
                                                    "audio/x-midi=vlc.desktop;timidity.desktop;\r\n"
                                                    "text/plain=gedit.desktop\r\n"));
    QCOMPARE(MimeAppsWithoutUs("[Default Applications]\ntext/plain=gedit.desktop\n"),
             std::string("[Default Applications]\ntext/plain=gedit.desktop\n"));
}

void TestFileTypes::firstStartSetsLaterStartsRespectAndUnregisterRemoves()
{
    TempDir Dir;
    std::filesystem::create_directories(Dir / "config");
    const std::string List = Dir / "config/mimeapps.list";
    const std::string Entry = Dir / "data/applications/io.github.vendrel.Vendrel.desktop";
    const std::string Icon = Dir / "data/icons/hicolor/scalable/apps/io.github.vendrel.Vendrel.svg";
    WriteAll(List, "[Default Applications]\naudio/midi=timidity.desktop;\n");

    // The first start makes us the handler.
    RegisterFileTypes("/usr/bin/vendrel", FoldersIn(Dir));
    const std::string Ours = "[Default Applications]\naudio/midi=io.github.vendrel.Vendrel.desktop;\n"
                             "audio/x-midi=io.github.vendrel.Vendrel.desktop;\n";
    QCOMPARE(ReadAll(List), Ours);
    QVERIFY(std::filesystem::is_regular_file(Entry));
    QVERIFY(ReadAll(Icon).find("<svg") != std::string::npos);

    // The user chooses another player for MIDI files; the next start keeps it.
    const std::string Chosen = "[Default Applications]\naudio/midi=timidity.desktop;\n"
                               "audio/x-midi=io.github.vendrel.Vendrel.desktop;\n";
    WriteAll(List, Chosen);
    RegisterFileTypes("/usr/bin/vendrel", FoldersIn(Dir));
    QCOMPARE(ReadAll(List), Chosen);

    // An entry of an earlier version counts as a registration, and goes.
    std::filesystem::remove(Entry);
    WriteAll(Dir / "data/applications/LorvaneMidiFile.desktop", "[Desktop Entry]\n");
    RegisterFileTypes("/usr/bin/vendrel", FoldersIn(Dir));
    QCOMPARE(ReadAll(List), Chosen);
    QCOMPARE(Names(Dir / "data/applications"), std::vector<std::string>{"io.github.vendrel.Vendrel.desktop"});

    UnregisterFileTypes(FoldersIn(Dir));
    QCOMPARE(ReadAll(List), std::string("[Default Applications]\naudio/midi=timidity.desktop;\n"));
    QVERIFY(Names(Dir / "data/applications").empty());
    QVERIFY(!std::filesystem::exists(Icon));
    // Nothing left to remove is no error.
    UnregisterFileTypes(FoldersIn(Dir));
}

void TestFileTypes::registrationWritesBothFilesAndRepeatsAlike()
{
    TempDir Dir;
    std::filesystem::create_directories(Dir / "config");
    WriteAll(Dir / "config/mimeapps.list", "[Default Applications]\r\naudio/midi=other.desktop;\r\nx/y=z.desktop\r\n");
    RegisterFileTypes("/opt/My Apps/vendrel", FoldersIn(Dir));
    const std::string Entry = ReadAll(Dir / "data/applications/io.github.vendrel.Vendrel.desktop");
    const std::string List = ReadAll(Dir / "config/mimeapps.list");
    QCOMPARE(Entry, DesktopEntryText("/opt/My Apps/vendrel"));
    QCOMPARE(List, std::string("[Default Applications]\r\naudio/midi=io.github.vendrel.Vendrel.desktop;\r\nx/y=z.desktop\r\n"
                               "audio/x-midi=io.github.vendrel.Vendrel.desktop;\r\n"));
    RegisterFileTypes("/opt/My Apps/vendrel", FoldersIn(Dir));
    QCOMPARE(ReadAll(Dir / "data/applications/io.github.vendrel.Vendrel.desktop"), Entry);
    QCOMPARE(ReadAll(Dir / "config/mimeapps.list"), List);
    QCOMPARE(Names(Dir / "config"), std::vector<std::string>{"mimeapps.list"});
    QCOMPARE(Names(Dir / "data/applications"), std::vector<std::string>{"io.github.vendrel.Vendrel.desktop"});

    // A list kept elsewhere and linked in stays a link.
    std::filesystem::rename(Dir / "config/mimeapps.list", Dir / "kept.list");
    std::filesystem::create_symlink(Dir / "kept.list", Dir / "config/mimeapps.list");
    RegisterFileTypes("/usr/bin/vendrel", FoldersIn(Dir));
    QVERIFY(std::filesystem::is_symlink(Dir / "config/mimeapps.list"));
    QCOMPARE(ReadAll(Dir / "kept.list"), List);
}

void TestFileTypes::theDesktopLaunchesAProgramInAFolderWithBlanksAndQuotes()
{
    // A stand-in program that writes down its arguments, in a folder whose name
    // needs every escape. (GLib looks for the program before it expands the field
    // codes, so a '%' in the folder, correctly written "%%", would not be found.)
    TempDir Dir;
    const std::string Folder = Dir / "My \"Music\" $HOME `x` \\ 'apps'";
    std::filesystem::create_directories(Folder);
    const std::string Program = Folder + "/fake vendrel";
    WriteAll(Program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/../args.txt\"\n");
    ::chmod(Program.c_str(), 0755);
    RegisterFileTypes(Program, FoldersIn(Dir));

    const std::string Song = Dir / "Sing Along/Ode to Joy.kar";
    const auto Output = Gio(Dir, {"launch", QString::fromStdString(Dir / "data/applications/io.github.vendrel.Vendrel.desktop"),
                                  QString::fromStdString(Song)});
    if (!Output)
        QSKIP("gio is not installed");
    for (int Wait = 0; Wait < 200 && ReadAll(Dir / "args.txt").empty(); ++Wait)
        QTest::qWait(50);
    QVERIFY2(ReadAll(Dir / "args.txt") == Song + "\n", qPrintable(*Output + QString::fromStdString(ReadAll(Program))));
}

void TestFileTypes::theDesktopTakesTheDefaults()
{
    TempDir Dir;
    std::filesystem::create_directories(Dir / "config");
    WriteAll(Dir / "config/mimeapps.list", "[Default Applications]\naudio/midi=timidity.desktop;\n");
    // The desktop takes only entries whose program exists.
    RegisterFileTypes(QCoreApplication::applicationFilePath().toStdString(), FoldersIn(Dir));
    for (const char* Type : {"audio/midi", "audio/x-midi"}) {
        const auto Output = Gio(Dir, {"mime", Type});
        if (!Output)
            QSKIP("gio is not installed");
        QVERIFY2(Output->contains(QStringLiteral(": io.github.vendrel.Vendrel.desktop")), qPrintable(*Output));
    }
}

void TestFileTypes::failuresRaiseWithAMessageAndKeepTheList()
{
    TempDir Dir;
    // The config home is a file: nothing can be made inside it.
    WriteAll(Dir / "config", "not a folder");
    try {
        RegisterFileTypes("/usr/bin/vendrel", FoldersIn(Dir));
        QFAIL("no error");
    } catch (const EFileTypes& E) {
        QVERIFY2(E.Message().rfind("Unable to register the file types: ", 0) == 0, E.what());
        QVERIFY2(E.Message().find(Dir / "config") != std::string::npos, E.what());
    }

    // A list that exists but cannot be read is left alone.
    TempDir Other;
    std::filesystem::create_directories(Other / "config/mimeapps.list");
    QVERIFY_THROWS_EXCEPTION(EFileTypes, RegisterFileTypes("/usr/bin/vendrel", FoldersIn(Other)));
    QVERIFY(std::filesystem::is_directory(Other / "config/mimeapps.list"));

    QVERIFY_THROWS_EXCEPTION(EFileTypes, RegisterFileTypes("", FoldersIn(Other)));
}

void TestFileTypes::xdgFoldersFallBackToTheHomeFolder()
{
    ScopedEnv Home("HOME", "/home/anna");
    {
        ScopedEnv Data("XDG_DATA_HOME", "/xdg/data");
        ScopedEnv Config("XDG_CONFIG_HOME", "/xdg/config");
        const XdgFolders F = UserXdgFolders();
        QCOMPARE(F.DataHome, std::string("/xdg/data"));
        QCOMPARE(F.ConfigHome, std::string("/xdg/config"));
    }
    ScopedEnv Data("XDG_DATA_HOME", "");
    ScopedEnv Config("XDG_CONFIG_HOME", std::nullopt);
    const XdgFolders F = UserXdgFolders();
    QCOMPARE(F.DataHome, std::string("/home/anna/.local/share"));
    QCOMPARE(F.ConfigHome, std::string("/home/anna/.config"));
}

QTEST_GUILESS_MAIN(TestFileTypes)
#include "tst_FileTypes.moc"
