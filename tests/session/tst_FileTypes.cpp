// The per-user file-type registration: the desktop entry and its Exec quoting,
// the mimeapps.list defaults with every other line kept, installed files left
// alone, the list of what was written, failures, and (where the desktop's own
// tools are installed: gio, xdg-utils, update-mime-database) a real launch through
// the entry and the RIFF MIDI type as the desktop sees it.

#include "support/AppTestSupport.h"

#include "session/FileTypes.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace vendrel;
using namespace apptest;

namespace {

// The user's folders inside Dir, and no system data folder.
XdgFolders FoldersIn(const TempDir& Dir)
{
    // The empty list of system data folders keeps an installed copy on the host from being found,
    // so registration acts as if the program were not installed. Tests of an installed copy fill
    // DataDirs themselves.
    return XdgFolders{Dir / "data", Dir / "config", {}, Dir / "state"};
}

// The names in an applications folder but the cache that update-desktop-database
// keeps there.
std::vector<std::string> Entries(const std::string& Folder)
{
    std::vector<std::string> Found = Names(Folder);
    // Whether the cache exists depends on the machine having update-desktop-database, so exact
    // comparisons of the folder would differ from host to host without this.
    std::erase(Found, "mimeinfo.cache");
    return Found;
}

// Runs a desktop tool in a private home (Dir) with the XDG folders of Dir and no
// desktop session, so the tools take their generic paths; its output, or nothing
// when the tool is not installed.
std::optional<QString> Tool(const TempDir& Dir, const QString& Name, const QStringList& Arguments)
{
    // The lookup uses the test's own PATH, and the child inherits the same PATH below, since only
    // selected variables are changed.
    const QString Program = QStandardPaths::findExecutable(Name);
    if (Program.isEmpty())
        return std::nullopt;
    QProcess Run;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // With one of these set, xdg-utils would hand over to the tools of that desktop, and the
    // result would depend on the session the tests run in. BROWSER goes too, as xdg-open can fall
    // back to it.
    for (const char* Session : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                "GNOME_DESKTOP_SESSION_ID", "XDG_MENU_PREFIX", "BROWSER"})
        Env.remove(Session);
    Env.insert("HOME", QString::fromStdString(Dir.Path()));
    Env.insert("XDG_DATA_HOME", QString::fromStdString(Dir / "data"));
    Env.insert("XDG_CONFIG_HOME", QString::fromStdString(Dir / "config"));
    Env.insert("XDG_DATA_DIRS", QStringLiteral("/usr/share"));  // the MIME database
    // This folder is not created by the tests, so defaults set system-wide on the host do not mix
    // with the list under Dir/config.
    Env.insert("XDG_CONFIG_DIRS", QString::fromStdString(Dir / "none"));
    Env.insert("DISPLAY", QStringLiteral(":97"));   // xdg-open opens files only "with a display"
    Run.setProcessEnvironment(Env);
    Run.start(Program, Arguments);
    // False here means that the tool could not start or ran longer than 60 s. Callers get the same
    // empty result as for a missing tool.
    if (!Run.waitForFinished(60000))
        return std::nullopt;
    return QString::fromUtf8(Run.readAllStandardOutput() + Run.readAllStandardError());
}

std::optional<QString> Gio(const TempDir& Dir, const QStringList& Arguments)
{
    return Tool(Dir, QStringLiteral("gio"), Arguments);
}

// A stand-in program at Program that writes its arguments to Dir/args.txt.
void WriteStandIn(const std::string& Program)
{
    // Program must lie exactly one folder below Dir, because the script writes to the parent of
    // its own folder: Dir/bin/vendrel writes Dir/bin/../args.txt, which is Dir/args.txt.
    // ArgumentsSeen looks only there.
    std::filesystem::create_directories(std::filesystem::path(Program).parent_path());
    // Each argument gets a line of its own, so a path with blanks that was wrongly split would
    // show up as several lines. The chmod below is needed because the desktop tools launch only
    // executable files.
    WriteAll(Program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/../args.txt\"\n");
    ::chmod(Program.c_str(), 0755);
}

// What the stand-in wrote, waiting for it up to 10 s.
std::string ArgumentsSeen(const TempDir& Dir)
{
    // The launching tool may return before the program it started has written anything, so the
    // file is polled: 200 rounds of 50 ms make the 10 s. The loop ends at the first non-empty
    // read, and after a timeout the result is empty and the caller's comparison fails.
    for (int Wait = 0; Wait < 200 && ReadAll(Dir / "args.txt").empty(); ++Wait)
        QTest::qWait(50);
    return ReadAll(Dir / "args.txt");
}

// The files a ~/.local install puts into the data home, as data/ holds them.
void InstallInto(const std::string& DataHome)
{
    // The folder is joined to the macro by literal concatenation, so the build must define
    // VENDREL_SOURCE_DIR as a quoted string.
    const std::string Source = VENDREL_SOURCE_DIR "/data/";
    for (const auto& [From, To] : {std::pair{"io.github.vendrel.Vendrel.desktop", "applications/"},
                                   std::pair{"io.github.vendrel.Vendrel.svg", "icons/hicolor/scalable/apps/"},
                                   std::pair{"io.github.vendrel.Vendrel.xml", "mime/packages/"}}) {
        std::filesystem::create_directories(DataHome + "/" + To);
        // copy_file throws when the target already exists, so this can run only once for each data
        // home and must come before anything else writes these three files.
        std::filesystem::copy_file(Source + From, DataHome + "/" + To + From);
    }
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the slot of the same name without that ending. Tests that write files make
// their own TempDir, so none depends on what another left behind.
class TestFileTypes : public QObject {
    Q_OBJECT

private slots:
    void execQuotesTheProgramPathOnlyWhereNeeded_data();
    void execQuotesTheProgramPathOnlyWhereNeeded();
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
    void gioAndXdgUtilsBothOpenASongWithTheProgram_data();
    void gioAndXdgUtilsBothOpenASongWithTheProgram();
    void riffMidiGetsItsTypeFromTheUsersMimePackage();
    void anInstalledEntryIsNeitherDoubledNorRemoved();
    void anEntryOfAnEarlierVersionIsStillOurs();
    void failuresRaiseWithAMessageAndKeepTheList();
    void xdgFoldersFallBackToTheHomeFolder();
};

// Expected is the text as it stands in the desktop file, after two layers of escaping: first the
// quoting rules of Exec, then the escapes of string values in the file. The C++ literals add a
// third layer that is not part of the result.
void TestFileTypes::execQuotesTheProgramPathOnlyWhereNeeded_data()
{
    QTest::addColumn<QString>("Path");
    QTest::addColumn<QString>("Expected");
    // Bare where nothing asks for quotes: xdg-utils takes the first word as it stands.
    QTest::newRow("plain") << "/usr/bin/vendrel" << "/usr/bin/vendrel";
    // None of these signs is reserved in an Exec line, so the path must come out unchanged and
    // without quotes.
    QTest::newRow("unreserved signs") << "/opt/v-1.0_b+c=d,e@f:g/vendrel" << "/opt/v-1.0_b+c=d,e@f:g/vendrel";
    // A percent sign starts a field code such as %F, so a literal one is doubled. That alone does
    // not call for quotes, as the row with a blank further down shows by contrast.
    QTest::newRow("percent alone") << "/100%/v" << "/100%%/v";
    QTest::newRow("tilde") << "/a~b" << "\"/a~b\"";
    QTest::newRow("hash") << "/a#b" << "\"/a#b\"";
    QTest::newRow("blank") << "/opt/My Apps/vendrel" << "\"/opt/My Apps/vendrel\"";
    // A quote inside quotes is \" and the file's own escaping doubles the backslash.
    QTest::newRow("double quote") << "/a\"b" << "\"/a\\\\\"b\"";
    // Quoting turns the one backslash into two, and the file's escaping doubles each of these,
    // which gives four. Dollar and backtick get one backslash from the quoting, which the file
    // then doubles to two.
    QTest::newRow("backslash: four of them") << "/a\\b" << "\"/a\\\\\\\\b\"";
    QTest::newRow("dollar") << "/a$b" << "\"/a\\\\$b\"";
    QTest::newRow("backtick") << "/a`b" << "\"/a\\\\`b\"";
    QTest::newRow("percent and blank") << "/100 %/v" << "\"/100 %%/v\"";
    QTest::newRow("single quote and others") << "/it's (x) & y;" << "\"/it's (x) & y;\"";
    // A tab forces quotes like a blank does, but is written as the file's own escape, a single
    // backslash and the letter t, so no raw tab stands in the entry.
    QTest::newRow("tab") << "/a\tb" << "\"/a\\tb\"";
}

void TestFileTypes::execQuotesTheProgramPathOnlyWhereNeeded()
{
    QFETCH(QString, Path);
    QFETCH(QString, Expected);
    QCOMPARE(ExecArgument(Path.toStdString()), Expected.toStdString());
}

void TestFileTypes::desktopEntryRunsTheProgramWithTheFile()
{
    const std::string Entry = DesktopEntryText("/opt/My Apps/vendrel");
    // The path appears in two forms: Exec is a command line, so the blank needs quotes, while
    // TryExec is a plain path and takes none. The whole text is compared, so a change in the order
    // of the keys fails here too.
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
                                "MimeType=audio/midi;audio/x-rmid;\n"
                                "Keywords=MIDI;karaoke;kar;lyrics;synthesizer;\n"
                                "StartupWMClass=vendrel\n"));

    // The same fields as the installed entry, apart from the program's place.
    const std::string Installed = ReadAll(VENDREL_SOURCE_DIR "/data/io.github.vendrel.Vendrel.desktop");
    // Drops the two lines that depend on where the program lies. Calling rfind with position 0
    // tests only the start of the line, so a value that merely contains "Exec=" is kept. Each kept
    // line gets a newline again, so a missing one at the end of either text makes no difference.
    auto WithoutProgram = [](const std::string& Text) {
        std::string Kept;
        std::istringstream In(Text);
        for (std::string Line; std::getline(In, Line);)
            if (Line.rfind("Exec=", 0) != 0 && Line.rfind("TryExec=", 0) != 0)
                Kept += Line + "\n";
        return Kept;
    };
    // What remains must agree line for line and in order, so a change to DesktopEntryText has to
    // be made in the data folder's entry as well, and the other way round.
    QCOMPARE(WithoutProgram(Entry), WithoutProgram(Installed));

    const QString Validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // QSKIP leaves the function, so it stands behind the comparisons that need no tool.
    if (Validate.isEmpty())
        QSKIP("desktop-file-validate is not installed");
    TempDir Dir;
    WriteAll(Dir / "io.github.vendrel.Vendrel.desktop", Entry);
    QProcess Check;
    // Both streams are joined so that the check below sees a message whichever of them it is
    // printed to.
    Check.setProcessChannelMode(QProcess::MergedChannels);
    Check.start(Validate, {QString::fromStdString(Dir / "io.github.vendrel.Vendrel.desktop")});
    QVERIFY(Check.waitForFinished(60000));
    const QByteArray Said = Check.readAll();
    // A warning or hint can come with exit code 0, so silence is required as well. Whatever was
    // printed becomes the failure message.
    QVERIFY2(Check.exitCode() == 0 && Said.isEmpty(), Said.constData());
}

void TestFileTypes::freshMimeAppsListGetsTheDefaults()
{
    const std::string Defaults = "[Default Applications]\n"
                                 "audio/midi=io.github.vendrel.Vendrel.desktop;\n"
                                 "audio/x-rmid=io.github.vendrel.Vendrel.desktop;\n";
    // An empty list gets the section without a blank line ahead of it. In the case below, the last
    // line has no newline: it must be ended first, or the new section would run on from it.
    QCOMPARE(MimeAppsWithDefaults(""), Defaults);
    // Behind other sections, after one blank line.
    QCOMPARE(MimeAppsWithDefaults("[Added Associations]\nimage/png=eog.desktop;"),
             "[Added Associations]\nimage/png=eog.desktop;\n\n" + Defaults);
}

void TestFileTypes::foreignDefaultsAreOverwrittenAndOtherLinesKept()
{
    // The same two keys also stand in sections other than the defaults, where they mean something
    // else and must stay. The blanks around the equals sign and the second handler test that the
    // key is still recognised and its whole value replaced.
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
                               "audio/x-rmid=vlc.desktop;\n";
    // The existing audio/midi line is replaced where it stands. The missing audio/x-rmid goes
    // behind the last entry of its section, ahead of the blank line, and not to the end of the
    // text, where it would land among the removed associations.
    const std::string After = "# my associations\n"
                              "[Added Associations]\n"
                              "audio/midi=timidity.desktop;\n"
                              "[Default Applications]\n"
                              "text/plain=gedit.desktop\n"
                              "audio/midi=io.github.vendrel.Vendrel.desktop;\n"
                              "# images\n"
                              "image/png=eog.desktop\n"
                              "audio/x-rmid=io.github.vendrel.Vendrel.desktop;\n"
                              "\n"
                              "[Removed Associations]\n"
                              "audio/x-rmid=vlc.desktop;\n";
    QCOMPARE(MimeAppsWithDefaults(Before), After);
    // Running over its own result changes nothing, so repeated registrations do not add lines.
    QCOMPARE(MimeAppsWithDefaults(After), After);
}

// The rows cover the rule for starts after the first: a type is given to us only when it has no
// handler or only the old entry's name. Any other first handler counts as the user's choice.
void TestFileTypes::laterStartsKeepTheUsersChoice_data()
{
    QTest::addColumn<QString>("Before");
    QTest::addColumn<QString>("After");
    const QString Ours = QStringLiteral("io.github.vendrel.Vendrel.desktop;");
    // Being listed in second place is no reason to move us to the front. The line for audio/midi
    // stays as it is, and only the type with no line at all is filled in.
    QTest::newRow("another handler first stays")
        << "[Default Applications]\naudio/midi=timidity.desktop;io.github.vendrel.Vendrel.desktop;\n"
        << "[Default Applications]\naudio/midi=timidity.desktop;io.github.vendrel.Vendrel.desktop;\n"
           "audio/x-rmid=" + Ours + "\n";
    QTest::newRow("ours stays ours") << "[Default Applications]\naudio/midi=" + Ours + "\naudio/x-rmid=" + Ours + "\n"
                                     << "[Default Applications]\naudio/midi=" + Ours + "\naudio/x-rmid=" + Ours + "\n";
    // A value of nothing but blanks and semicolons names no handler, so filling it takes nothing
    // away from another program.
    QTest::newRow("an empty default is ours") << "[Default Applications]\naudio/midi=\naudio/x-rmid= ;\n"
                                              << "[Default Applications]\naudio/midi=" + Ours + "\naudio/x-rmid=" + Ours + "\n";
    // The line with the other player must come through untouched, even without a closing
    // semicolon, so lines that need no change are not normalised.
    QTest::newRow("the old entry's name is replaced")
        << "[Default Applications]\naudio/midi=LorvaneMidiFile.desktop;\naudio/x-rmid=vlc.desktop\n"
        << "[Default Applications]\naudio/midi=" + Ours + "\naudio/x-rmid=vlc.desktop\n";
    QTest::newRow("no list at all") << "" << "[Default Applications]\naudio/midi=" + Ours + "\naudio/x-rmid=" + Ours + "\n";
}

void TestFileTypes::laterStartsKeepTheUsersChoice()
{
    QFETCH(QString, Before);
    QFETCH(QString, After);
    // The false turns off overwriting. The tests above leave the argument out and get the
    // behaviour of a first start.
    QCOMPARE(MimeAppsWithDefaults(Before.toStdString(), false), After.toStdString());
}

// Shows three outcomes at once: a line that named only us disappears, a line with other handlers
// loses just our name, and the same name under the added associations stays, since only the
// defaults are edited.
void TestFileTypes::unregisteringRemovesOnlyOurEntries()
{
    const std::string Before = "[Added Associations]\n"
                               "audio/midi=io.github.vendrel.Vendrel.desktop;\n"
                               "[Default Applications]\r\n"
                               "audio/midi=io.github.vendrel.Vendrel.desktop;\r\n"
                               "audio/x-rmid=vlc.desktop;LorvaneMidiFile.desktop;timidity.desktop\r\n"
                               "text/plain=gedit.desktop\r\n";
    // For audio/x-rmid the old entry's name is taken from the middle, leaving vlc and timidity in
    // their order. The rewritten line gains a closing semicolon and keeps its carriage return,
    // while text/plain, which never named us, gains nothing.
    QCOMPARE(MimeAppsWithoutUs(Before), std::string("[Added Associations]\n"
                                                    "audio/midi=io.github.vendrel.Vendrel.desktop;\n"
                                                    "[Default Applications]\r\n"
                                                    "audio/x-rmid=vlc.desktop;timidity.desktop;\r\n"
                                                    "text/plain=gedit.desktop\r\n"));
    QCOMPARE(MimeAppsWithoutUs("[Default Applications]\ntext/plain=gedit.desktop\n"),
             std::string("[Default Applications]\ntext/plain=gedit.desktop\n"));
}

// Follows one user through several starts in the same folders. The steps build on each other: each
// call sees the files the one before it left, and that is how a first start is told from a later
// one.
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
    // The other player is replaced here without asking, which happens only on a first
    // registration. The same content written again further down survives.
    const std::string Ours = "[Default Applications]\naudio/midi=io.github.vendrel.Vendrel.desktop;\n"
                             "audio/x-rmid=io.github.vendrel.Vendrel.desktop;\n";
    QCOMPARE(ReadAll(List), Ours);
    QVERIFY(std::filesystem::is_regular_file(Entry));
    QVERIFY(ReadAll(Icon).find("<svg") != std::string::npos);

    // The user chooses another player for MIDI files; the next start keeps it.
    const std::string Chosen = "[Default Applications]\naudio/midi=timidity.desktop;\n"
                               "audio/x-rmid=io.github.vendrel.Vendrel.desktop;\n";
    WriteAll(List, Chosen);
    RegisterFileTypes("/usr/bin/vendrel", FoldersIn(Dir));
    QCOMPARE(ReadAll(List), Chosen);

    // An entry of an earlier version counts as a registration, and goes.
    std::filesystem::remove(Entry);
    // With only the old-named entry present, a start mistaken for a first one would overwrite
    // timidity again. The unchanged list shows that it was not, and the folder listing shows the
    // old file replaced by the current one.
    WriteAll(Dir / "data/applications/LorvaneMidiFile.desktop", "[Desktop Entry]\n");
    RegisterFileTypes("/usr/bin/vendrel", FoldersIn(Dir));
    QCOMPARE(ReadAll(List), Chosen);
    QCOMPARE(Entries(Dir / "data/applications"), std::vector<std::string>{"io.github.vendrel.Vendrel.desktop"});

    UnregisterFileTypes(FoldersIn(Dir));
    // Only the line that names us goes. The choice made for audio/midi in between outlives the
    // unregistering.
    QCOMPARE(ReadAll(List), std::string("[Default Applications]\naudio/midi=timidity.desktop;\n"));
    QVERIFY(Entries(Dir / "data/applications").empty());
    QVERIFY(!std::filesystem::exists(Icon));
    // Nothing left to remove is no error.
    UnregisterFileTypes(FoldersIn(Dir));
}

void TestFileTypes::registrationWritesBothFilesAndRepeatsAlike()
{
    TempDir Dir;
    std::filesystem::create_directories(Dir / "config");
    // The Windows line ends test that a rewritten line and an added one both take the style of the
    // list. The section runs to the end of the text, so audio/x-rmid is added as the last line.
    WriteAll(Dir / "config/mimeapps.list", "[Default Applications]\r\naudio/midi=other.desktop;\r\nx/y=z.desktop\r\n");
    RegisterFileTypes("/opt/My Apps/vendrel", FoldersIn(Dir));
    const std::string Entry = ReadAll(Dir / "data/applications/io.github.vendrel.Vendrel.desktop");
    const std::string List = ReadAll(Dir / "config/mimeapps.list");
    QCOMPARE(Entry, DesktopEntryText("/opt/My Apps/vendrel"));
    QCOMPARE(List, std::string("[Default Applications]\r\naudio/midi=io.github.vendrel.Vendrel.desktop;\r\nx/y=z.desktop\r\n"
                               "audio/x-rmid=io.github.vendrel.Vendrel.desktop;\r\n"));
    RegisterFileTypes("/opt/My Apps/vendrel", FoldersIn(Dir));
    QCOMPARE(ReadAll(Dir / "data/applications/io.github.vendrel.Vendrel.desktop"), Entry);
    QCOMPARE(ReadAll(Dir / "config/mimeapps.list"), List);
    // The list must be the only file in the folder, so a temporary file left over from writing
    // would fail here.
    QCOMPARE(Names(Dir / "config"), std::vector<std::string>{"mimeapps.list"});
    QCOMPARE(Entries(Dir / "data/applications"), std::vector<std::string>{"io.github.vendrel.Vendrel.desktop"});

    // A list kept elsewhere and linked in stays a link.
    std::filesystem::rename(Dir / "config/mimeapps.list", Dir / "kept.list");
    // Replacing the list by renaming a new file over it would turn the link into a plain file and
    // cut it off from the copy the user keeps elsewhere, so registration has to work on the link's
    // target.
    std::filesystem::create_symlink(Dir / "kept.list", Dir / "config/mimeapps.list");
    RegisterFileTypes("/usr/bin/vendrel", FoldersIn(Dir));
    QVERIFY(std::filesystem::is_symlink(Dir / "config/mimeapps.list"));
    // The list names the entry and not the program, so the changed program path in the last call
    // leaves its text the same.
    QCOMPARE(ReadAll(Dir / "kept.list"), List);
}

void TestFileTypes::theDesktopLaunchesAProgramInAFolderWithBlanksAndQuotes()
{
    // A stand-in program that writes down its arguments, in a folder whose name
    // needs every escape. (GLib looks for the program before it expands the field
    // codes, so a '%' in the folder, correctly written "%%", would not be found.)
    TempDir Dir;
    // Double quotes, a dollar, backticks and a backslash need escaping inside quotes; the blanks
    // and single quotes only need the quotes. If an escape were lost, $HOME or the backticks might
    // be expanded or the path cut, and the program would not be found.
    const std::string Folder = Dir / "My \"Music\" $HOME `x` \\ 'apps'";
    const std::string Program = Folder + "/fake vendrel";
    WriteStandIn(Program);
    RegisterFileTypes(Program, FoldersIn(Dir));

    const std::string Song = Dir / "Sing Along/Ode to Joy.kar";
    const auto Output = Gio(Dir, {"launch", QString::fromStdString(Dir / "data/applications/io.github.vendrel.Vendrel.desktop"),
                                  QString::fromStdString(Song)});
    if (!Output)
        QSKIP("gio is not installed");
    // One line equal to the whole path proves that the song arrived as a single argument and that
    // nothing else was passed. The message adds the script's text, which shows whether the program
    // could be read at its path.
    QVERIFY2(ArgumentsSeen(Dir) == Song + "\n", qPrintable(*Output + QString::fromStdString(ReadAll(Program))));
}

void TestFileTypes::gioAndXdgUtilsBothOpenASongWithTheProgram_data()
{
    QTest::addColumn<QString>("Tool");
    QTest::addColumn<QStringList>("Arguments");   // "SONG" stands for the song
    // The first two rows ask which entry handles the type; the last two open a file. The test
    // tells them apart by the SONG placeholder.
    QTest::newRow("gio mime") << "gio" << QStringList{"mime", "audio/midi"};
    QTest::newRow("xdg-mime query default") << "xdg-mime" << QStringList{"query", "default", "audio/midi"};
    QTest::newRow("gio open") << "gio" << QStringList{"open", "SONG"};
    QTest::newRow("xdg-open") << "xdg-open" << QStringList{"SONG"};
}

void TestFileTypes::gioAndXdgUtilsBothOpenASongWithTheProgram()
{
    QFETCH(QString, Tool);
    QFETCH(QStringList, Arguments);
    // A program path without blanks: Exec names it bare, as xdg-utils needs.
    TempDir Dir;
    const std::string Program = Dir / "bin/vendrel";
    WriteStandIn(Program);
    std::filesystem::create_directories(Dir / "config");
    // Starting with another player as the default makes the check meaningful: the tools must name
    // or start our program because registration replaced it.
    WriteAll(Dir / "config/mimeapps.list", "[Default Applications]\naudio/midi=timidity.desktop;\n");
    RegisterFileTypes(Program, FoldersIn(Dir));
    QVERIFY(ReadAll(Dir / "data/applications/io.github.vendrel.Vendrel.desktop").find("\nExec=" + Program + " %F\n") !=
            std::string::npos);

    const std::string Song = Dir / "Ode.mid";
    // The length is given because the bytes contain zeros, and a string built from the bare
    // literal would end after "MThd". It counts 14 bytes up to "MTrk" and 12 from there, 26 in
    // all.
    WriteAll(Song, std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xff\x2f\0", 26));
    // This has to be read before the next line, which replaces the placeholder that it looks for.
    const bool Opens = Arguments.contains(QStringLiteral("SONG"));
    Arguments.replaceInStrings(QStringLiteral("SONG"), QString::fromStdString(Song));
    // The leading colons are needed, since the local variable Tool, named after the data column,
    // hides the function.
    const auto Output = ::Tool(Dir, Tool, Arguments);
    if (!Output)
        QSKIP(qPrintable(Tool + " is not installed"));
    if (Opens)
        QVERIFY2(ArgumentsSeen(Dir) == Song + "\n", qPrintable(*Output));
    else
        QVERIFY2(Output->contains(QStringLiteral("io.github.vendrel.Vendrel.desktop")), qPrintable(*Output));
}

void TestFileTypes::riffMidiGetsItsTypeFromTheUsersMimePackage()
{
    TempDir Dir;
    RegisterFileTypes("/usr/bin/vendrel", FoldersIn(Dir));
    // The user's package must be the one from the data folder byte for byte, so both kinds of
    // installation describe the type alike.
    QCOMPARE(ReadAll(Dir / "data/mime/packages/io.github.vendrel.Vendrel.xml"),
             ReadAll(VENDREL_SOURCE_DIR "/data/io.github.vendrel.Vendrel.xml"));
    // A RIFF MIDI file, by its name and (renamed) by its bytes alone.
    const std::string Riff = std::string("RIFF\x1a\0\0\0RMIDdata\x0e\0\0\0MThd\0\0\0\6\0\0\0\1\0\x60", 34);
    // The sizes inside the bytes fit the length of 34: 0x1a is 26, all that follows the first 8
    // bytes, and 0x0e is 14, the header chunk behind "data". A change to the content has to keep
    // them in step. The .bin name gives no hint, so that copy can only be recognised by its
    // content.
    WriteAll(Dir / "song.rmi", Riff);
    WriteAll(Dir / "song.bin", Riff);
    // The cache is what update-mime-database builds from the package, and registration has to have
    // run that tool. Without the cache the desktop would not know the new type, so the checks
    // below could not pass.
    if (!Exists(Dir / "data/mime/mime.cache"))
        QSKIP("update-mime-database is not installed");
    for (const char* Name : {"song.rmi", "song.bin"}) {
        const auto Output = Gio(Dir, {"info", "-a", "standard::content-type", QString::fromStdString(Dir / Name)});
        if (!Output)
            QSKIP("gio is not installed");
        QVERIFY2(Output->contains(QStringLiteral("standard::content-type: audio/x-rmid")), qPrintable(*Output));
    }

    // Deleting the package is not enough, because the desktop reads the built cache. The type
    // being gone for song.rmi shows that the cache was brought up to date as well. This relies on
    // the system's database in /usr/share not defining the type itself.
    UnregisterFileTypes(FoldersIn(Dir));
    QVERIFY(!Exists(Dir / "data/mime/packages/io.github.vendrel.Vendrel.xml"));
    const auto After = Gio(Dir, {"info", "-a", "standard::content-type", QString::fromStdString(Dir / "song.rmi")});
    QVERIFY2(After && !After->contains(QStringLiteral("audio/x-rmid")), qPrintable(After.value_or(QString())));
}

void TestFileTypes::anInstalledEntryIsNeitherDoubledNorRemoved()
{
    // A ~/.local install: its entry, icon and MIME package lie in the data home.
    TempDir Dir;
    InstallInto(Dir / "data");
    const std::string Entry = Dir / "data/applications/io.github.vendrel.Vendrel.desktop";
    const std::string Installed = ReadAll(Entry);
    RegisterFileTypes(Dir / "data/../bin/vendrel", FoldersIn(Dir));
    QCOMPARE(ReadAll(Entry), Installed);
    // Nothing is recorded as written, although the files are present, because they came from the
    // installation. This record is what lets the unregistering below tell them from files of our
    // own.
    QCOMPARE(ReadAll(Dir / "state/registered"), std::string());
    QVERIFY(ReadAll(Dir / "config/mimeapps.list").find("audio/midi=io.github.vendrel.Vendrel.desktop;") !=
            std::string::npos);

    UnregisterFileTypes(FoldersIn(Dir));
    QCOMPARE(ReadAll(Entry), Installed);
    QVERIFY(Exists(Dir / "data/icons/hicolor/scalable/apps/io.github.vendrel.Vendrel.svg"));
    QVERIFY(Exists(Dir / "data/mime/packages/io.github.vendrel.Vendrel.xml"));
    // The defaults are taken back even though the files stay, since registration did set them. The
    // emptied section keeps its heading.
    QCOMPARE(ReadAll(Dir / "config/mimeapps.list"), std::string("[Default Applications]\n"));

    // A system-wide install: nothing goes into the data home, and an entry of ours
    // written before it would shadow it, so it goes.
    TempDir Other;
    // First a registration without any installed copy, so that files of ours exist in the data
    // home. The second one, with the system folder added, then has something to clean up.
    RegisterFileTypes("/opt/vendrel/vendrel", FoldersIn(Other));
    QVERIFY(Exists(Other / "data/applications/io.github.vendrel.Vendrel.desktop"));
    InstallInto(Other / "system");
    XdgFolders WithSystem = FoldersIn(Other);
    WithSystem.DataDirs = {Other / "system"};
    RegisterFileTypes("/usr/bin/vendrel", WithSystem);
    QVERIFY(Entries(Other / "data/applications").empty());
    QVERIFY(!Exists(Other / "data/icons/hicolor/scalable/apps/io.github.vendrel.Vendrel.svg"));
    QVERIFY(!Exists(Other / "data/mime/packages/io.github.vendrel.Vendrel.xml"));
    // After the clean-up the record must be empty too, or a later unregistering would still count
    // these files as ours.
    QCOMPARE(ReadAll(Other / "state/registered"), std::string());
    // The defaults of the first registration stay ours.
    QVERIFY(ReadAll(Other / "config/mimeapps.list").find("audio/x-rmid=io.github.vendrel.Vendrel.desktop;") !=
            std::string::npos);
}

void TestFileTypes::anEntryOfAnEarlierVersionIsStillOurs()
{
    // Written before the list was kept: the program quoted in Exec, and its icon.
    TempDir Dir;
    std::filesystem::create_directories(Dir / "data/applications");
    std::filesystem::create_directories(Dir / "data/icons/hicolor/scalable/apps");
    const std::string Entry = Dir / "data/applications/io.github.vendrel.Vendrel.desktop";
    // There is no state/registered in this folder, so the entry has to be recognised as ours by
    // its content, and the icon along with it.
    WriteAll(Entry, "[Desktop Entry]\nType=Application\nName=Vendrel\nExec=\"/opt/v/vendrel\" %F\n");
    WriteAll(Dir / "data/icons/hicolor/scalable/apps/io.github.vendrel.Vendrel.svg", "<svg/>");
    std::filesystem::create_directories(Dir / "config");
    WriteAll(Dir / "config/mimeapps.list", "[Default Applications]\naudio/midi=timidity.desktop;\n");
    {
        // Unregistering is tried on a copy because it deletes the very files that the second half
        // needs in their first state. It also shows that removal works with no registration by
        // this version before it.
        TempDir Copy;
        std::filesystem::copy(Dir.Path(), Copy.Path(), std::filesystem::copy_options::recursive);
        UnregisterFileTypes(FoldersIn(Copy));
        QVERIFY(Entries(Copy / "data/applications").empty());
        QVERIFY(!Exists(Copy / "data/icons/hicolor/scalable/apps/io.github.vendrel.Vendrel.svg"));
    }
    // A later start takes it over (not a first registration: the user's default stays).
    RegisterFileTypes("/opt/v/vendrel", FoldersIn(Dir));
    QCOMPARE(ReadAll(Entry), DesktopEntryText("/opt/v/vendrel"));
    // The user's audio/midi stays as on any later start, while audio/x-rmid had no line and is
    // filled in. A first registration would have replaced both.
    QCOMPARE(ReadAll(Dir / "config/mimeapps.list"),
             std::string("[Default Applications]\naudio/midi=timidity.desktop;\n"
                         "audio/x-rmid=io.github.vendrel.Vendrel.desktop;\n"));
    UnregisterFileTypes(FoldersIn(Dir));
    QVERIFY(Entries(Dir / "data/applications").empty());
    // The registration above started a record, and unregistering removes that along with the
    // files, so the next start would count as a first one again.
    QVERIFY(!Exists(Dir / "state/registered"));
}

void TestFileTypes::theDesktopTakesTheDefaults()
{
    TempDir Dir;
    std::filesystem::create_directories(Dir / "config");
    WriteAll(Dir / "config/mimeapps.list", "[Default Applications]\naudio/midi=timidity.desktop;\n");
    // The desktop takes only entries whose program exists.
    RegisterFileTypes(QCoreApplication::applicationFilePath().toStdString(), FoldersIn(Dir));
    for (const char* Type : {"audio/midi", "audio/x-rmid"}) {
        const auto Output = Gio(Dir, {"mime", Type});
        if (!Output)
            QSKIP("gio is not installed");
        // The colon ahead of the name ties the match to the line where gio states the default. The
        // name alone would also match its list of all registered programs, which says nothing
        // about which one is used.
        QVERIFY2(Output->contains(QStringLiteral(": io.github.vendrel.Vendrel.desktop")), qPrintable(*Output));
    }
}

void TestFileTypes::failuresRaiseWithAMessageAndKeepTheList()
{
    TempDir Dir;
    // The config home is a file: nothing can be made inside it.
    WriteAll(Dir / "config", "not a folder");
    // Caught by hand because the message is checked as well; the macro used further down looks
    // only at the type of the exception.
    try {
        RegisterFileTypes("/usr/bin/vendrel", FoldersIn(Dir));
        QFAIL("no error");
    } catch (const EFileTypes& E) {
        QVERIFY2(E.Message().rfind("Unable to register the file types: ", 0) == 0, E.what());
        // The path must be in the message, so that the user learns which place could not be
        // written.
        QVERIFY2(E.Message().find(Dir / "config") != std::string::npos, E.what());
    }

    // A list that exists but cannot be read is left alone.
    TempDir Other;
    // A folder in the list's place exists but cannot be read as a file. Taking that for an empty
    // list would mean writing a new one over something that could not be read.
    std::filesystem::create_directories(Other / "config/mimeapps.list");
    QVERIFY_THROWS_EXCEPTION(EFileTypes, RegisterFileTypes("/usr/bin/vendrel", FoldersIn(Other)));
    QVERIFY(std::filesystem::is_directory(Other / "config/mimeapps.list"));

    QVERIFY_THROWS_EXCEPTION(EFileTypes, RegisterFileTypes("", FoldersIn(Other)));
}

void TestFileTypes::xdgFoldersFallBackToTheHomeFolder()
{
    // HOME is fixed for the whole test. The inner block then shows that set XDG variables win over
    // it, and closing the block ends those settings before the fallback is tried.
    ScopedEnv Home("HOME", "/home/anna");
    {
        ScopedEnv Data("XDG_DATA_HOME", "/xdg/data");
        ScopedEnv Config("XDG_CONFIG_HOME", "/xdg/config");
        const XdgFolders F = UserXdgFolders();
        QCOMPARE(F.DataHome, std::string("/xdg/data"));
        QCOMPARE(F.ConfigHome, std::string("/xdg/config"));
    }
    // The two variables cover both ways to have no value: one is set but empty, the other is not
    // set. Both must lead to the folder under HOME, as an empty value used as it stands would give
    // paths at the root.
    ScopedEnv Data("XDG_DATA_HOME", "");
    ScopedEnv Config("XDG_CONFIG_HOME", std::nullopt);
    const XdgFolders F = UserXdgFolders();
    QCOMPARE(F.DataHome, std::string("/home/anna/.local/share"));
    QCOMPARE(F.ConfigHome, std::string("/home/anna/.config"));
}

// Runs with a QCoreApplication and no display. The application object is needed for
// applicationFilePath and for the waiting in ArgumentsSeen. The include below brings in the moc
// output, which a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(TestFileTypes)
#include "tst_FileTypes.moc"
