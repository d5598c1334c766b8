// The program's command line as a user meets it: which mode each command line
// chooses, the songs it names, the errors it gets, and what the program itself
// then does (its exit code and what it writes); --help names every option the
// program and --render take.

#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using vendrel::ParseCommandLine;
using vendrel::ProgramMode;

// What the program writes to standard output and its error stream for args, and its
// exit code.
std::string Output(const std::vector<std::string>& args, int& exitCode, const std::string& env = "")
{
    // env stands unquoted before the program so that the shell reads it as a command prefix; it
    // must bring its own trailing space.
    std::string line = env + VENDREL_PROGRAM;
    // Single quotes make the shell pass spaces, double quotes and "$" on unchanged. An argument
    // must not contain a single quote itself, because that would end the quoting.
    for (const std::string& a : args)
        line += " '" + a + "'";
    // Both output streams arrive in one text, so a test that compares the whole text also notices
    // stray messages. Input from /dev/null ends at once, so the program cannot wait for a
    // terminal.
    std::FILE* pipe = popen((line + " 2>&1 </dev/null").c_str(), "r");
    std::string text;
    char buffer[4096];
    // Reads until the program closes its output, before pclose waits for it; a full pipe could
    // otherwise block the program. A failed popen skips the loop and leaves the text empty.
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    const int status = pipe ? pclose(pipe) : -1;
    // A failed popen or pclose gives status -1, which does not count as a normal exit. The caller
    // then sees -1, which no real exit code (0 to 255) can equal.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
}

// Spells out the vector type because a bare {arg} could also build a std::string and so mean this
// same overload.
std::string Output(const std::string& arg, int& exitCode)
{
    return Output(std::vector<std::string>{arg}, exitCode);
}

// Ends the messages about unknown options outside --render. The help text has a line break where
// this line has "; see", so the rows that look for the help's usage line cannot be satisfied by
// this one.
const std::string UsageLine = "Usage: vendrel [--] [FILE...]; see vendrel --help\n";

// Checks each row twice: ParseCommandLine is called directly and its fields are compared, then the
// real program is run through Output for rows that have an exit code. A row must therefore agree
// with both the parser and what the program does with its result.
TEST(CommandLine, EachCommandLineChoosesItsModeAndTheProgramActsOnIt)
{
    struct Case {
        std::vector<std::string> Args;
        // Can differ from how the program ends: "-bogus" reads as Window with one Unknown entry,
        // yet the program exits with 2, because that option is still unknown once Qt has taken its
        // own.
        ProgramMode Mode;                  // the first reading, before Qt took its options
        std::vector<std::string> Files;    // Window and Info
        std::vector<std::string> Unknown;  // Window: left for Qt
        std::string Error;                 // Usage: the whole text
        int ExitCode;                      // the program's; -1 where it would open the window
        std::string Says;                  // a part of what the program writes
    };
    // Must not exist: the complete --render row expects opening it to fail with exit code 1 and
    // the system's reason in the message.
    const std::string none = "/nonexistent/song.mid";
    // In the "-platform offscreen --bogus=3" row the parser does not know that -platform takes a
    // value, so it lists "offscreen" as a file and both options as unknown. The program's message
    // names just --bogus=3, since Qt has consumed the first two arguments by then. Exit code 2
    // stands for a wrong command line, 1 for a well-formed one whose work failed. Help, Version,
    // Usage, Render and Library rows expect Files to be empty, even where the command line names a
    // song.
    const std::vector<Case> cases = {
        // Options anywhere before "--"; -h is --help.
        {{"song.mid", "--help"}, ProgramMode::Help, {}, {}, "", 0, "Usage: vendrel [--] [FILE...]\n"},
        {{"-h"}, ProgramMode::Help, {}, {}, "", 0, "Usage: vendrel [--] [FILE...]\n"},
        {{"song.mid", "--version"}, ProgramMode::Version, {}, {}, "", 0, "vendrel "},
        {{"--", "--help"}, ProgramMode::Window, {"--help"}, {}, "", -1, ""},
        // "--" ends the options in every mode.
        {{"--info", "--", "x.mid"}, ProgramMode::Info, {"x.mid"}, {}, "", 1, "{\"file\":\"x.mid\""},
        {{"--info", "--", "-odd.mid"}, ProgramMode::Info, {"-odd.mid"}, {}, "", 1, "{\"file\":\"-odd.mid\""},
        {{"x.mid", "--info"}, ProgramMode::Info, {"x.mid"}, {}, "", 1, "{\"file\":\"x.mid\""},
        {{"--info"}, ProgramMode::Info, {}, {}, "", 2, "vendrel: --info needs at least one FILE; see --help\n"},
        {{"--", "-odd.mid", "b.mid"}, ProgramMode::Window, {"-odd.mid", "b.mid"}, {}, "", -1, ""},
        {{"a.kar", "b.mid"}, ProgramMode::Window, {"a.kar", "b.mid"}, {}, "", -1, ""},
        {{"a.mid", "--"}, ProgramMode::Window, {"a.mid"}, {}, "", -1, ""},
        // Unknown options: Qt's own are taken by the application object; any other
        // one ends the start with the usage line.
        {{"-bogus"}, ProgramMode::Window, {}, {"-bogus"}, "", 2, "vendrel: unknown option -bogus\n" + UsageLine},
        {{"-plat"}, ProgramMode::Window, {}, {"-plat"}, "", 2, "vendrel: unknown option -plat\n" + UsageLine},
        {{"-platform", "offscreen", "--bogus=3"}, ProgramMode::Window, {"offscreen"}, {"-platform", "--bogus=3"},
         "", 2, "vendrel: unknown option --bogus=3\n" + UsageLine},
        {{"--style=fusion", "a.mid"}, ProgramMode::Window, {"a.mid"}, {"--style=fusion"}, "", -1, ""},
        {{"--info", "x.mid", "--bogus"}, ProgramMode::Usage, {}, {}, "vendrel: unknown option --bogus\n" + UsageLine,
         2, ""},
        {{"--info", "--devices"}, ProgramMode::Usage, {}, {}, "vendrel: --info and --devices do not go together; see --help\n",
         2, ""},
        {{"--devices", "x.mid"}, ProgramMode::Usage, {}, {}, "vendrel: --devices takes no FILE, not \"x.mid\"; see --help\n",
         2, ""},
        {{"song.mid", "--out", "x.wav"}, ProgramMode::Usage, {}, {}, "vendrel: --out goes with --render only; see --help\n",
         2, ""},
        // --render's options, in any order, as "--name value" or "--name=value", each once.
        {{"--render", none, "--out"}, ProgramMode::Usage, {}, {}, "vendrel: --out needs a value; see --help\n", 2, ""},
        {{"--render"}, ProgramMode::Usage, {}, {}, "vendrel: --render needs a value; see --help\n", 2, ""},
        {{"--render", none, "--out", "o.wav", "--loud"}, ProgramMode::Usage, {}, {},
         "vendrel: unknown option --loud for --render; see --help\n", 2, ""},
        {{"--render", none, "--out", "o.wav", "--loud=3"}, ProgramMode::Usage, {}, {},
         "vendrel: unknown option --loud for --render; see --help\n", 2, ""},
        {{"--render", none, "--out", "o.wav", "extra"}, ProgramMode::Usage, {}, {},
         "vendrel: unexpected argument \"extra\"; see --help\n", 2, ""},
        {{"--render", none, "--out", "o.wav", "--out", "o.wav"}, ProgramMode::Usage, {}, {},
         "vendrel: --out is given twice\n", 2, ""},
        {{"--out=o.wav", "--render=" + none}, ProgramMode::Render, {}, {}, "", 1,
         "vendrel: cannot open \"" + none + "\": No such file or directory\n"},
        {{"--render="}, ProgramMode::Render, {}, {}, "", 2, "vendrel: --render needs a song FILE; see --help\n"},
        // The library's commands (those that would open the library index are not run).
        {{"--search", "hundred", "ball"}, ProgramMode::Library, {}, {}, "", -1, ""},
        {{"--library-scan", "extra"}, ProgramMode::Usage, {}, {},
         "vendrel: --library-scan takes no arguments; see --help\n", 2, ""},
        {{"--library-add"}, ProgramMode::Usage, {}, {}, "vendrel: --library-add needs a DIR; see --help\n", 2, ""},
        {{"--library-add", "a", "b"}, ProgramMode::Usage, {}, {}, "vendrel: --library-add takes one DIR; see --help\n",
         2, ""},
        {{"song.mid", "--pattern", "title"}, ProgramMode::Usage, {}, {},
         "vendrel: --pattern goes with --library-add only; see --help\n", 2, ""},
        {{"--search", "a", "--library-scan"}, ProgramMode::Usage, {}, {},
         "vendrel: --library-scan and --search do not go together; see --help\n", 2, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.Args)
            shown += a + " ";
        // All rows share the checks below, so a failure would not tell which command line it
        // belongs to without this trace.
        SCOPED_TRACE(shown);
        // The parser expects the program's name as the first element, as in argv. Output adds the
        // program itself and gets c.Args alone.
        std::vector<std::string> args = {"vendrel"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const vendrel::ProgramCommand command = ParseCommandLine(args);
        EXPECT_EQ(command.Mode, c.Mode);
        EXPECT_EQ(command.Files, c.Files);
        EXPECT_EQ(command.Unknown, c.Unknown);
        EXPECT_EQ(command.Error, c.Error);
        // The parser's result has been checked by now; starting the program here would open the
        // window or the library index.
        if (c.ExitCode < 0)
            continue;
        int code = -1;
        const std::string said = Output(c.Args, code);
        EXPECT_EQ(code, c.ExitCode) << said;
        // Usage rows leave Says empty and look for their full Error text instead. A search rather
        // than a comparison lets Says be a fragment, such as one line of the long help text.
        EXPECT_NE(said.find(c.Mode == ProgramMode::Usage ? c.Error : c.Says), std::string::npos) << said;
    }
}

// Values stay text at this stage: "80", "-3" and "1,10" come back as typed, not converted to
// numbers or lists. Both spellings are mixed, with options on either side of --render, and a lone
// "-" is accepted as the value of --out.
TEST(CommandLine, RenderGetsItsValuesAsWritten)
{
    const vendrel::ProgramCommand c = ParseCommandLine({"vendrel", "--tempo-percent=80", "--render", "a.mid", "--out",
                                                        "-", "--mute", "1,10", "--format", "flac", "--transpose=-3", "--timing=exact"});
    // Stops the test here on a wrong mode, since the Render fields checked below would then mean
    // nothing.
    ASSERT_EQ(c.Mode, ProgramMode::Render);
    EXPECT_EQ(c.Render.Song, "a.mid");
    EXPECT_EQ(c.Render.Out, "-");
    EXPECT_EQ(c.Render.Format, "flac");
    EXPECT_EQ(c.Render.TempoPercent, "80");
    EXPECT_EQ(c.Render.Transpose, "-3");
    EXPECT_EQ(c.Render.Mute, "1,10");
    EXPECT_EQ(c.Render.Timing, "exact");
    // An option that was not given is an empty optional, which stays distinct from one given with
    // an empty value.
    EXPECT_FALSE(c.Render.SoundFont.has_value());
}

// Calls only the parser and never runs the program, so no folder is added to or removed from a
// real library index.
TEST(CommandLine, TheLibraryGetsItsValuesAsWritten)
{
    using TCommand = vendrel::LibraryArguments::TCommand;
    // The pattern comes before the command it belongs to, and the folder keeps its trailing slash.
    const vendrel::ProgramCommand add =
        ParseCommandLine({"vendrel", "--pattern=artist-title", "--library-add", "/songs/"});
    ASSERT_EQ(add.Mode, ProgramMode::Library);
    EXPECT_EQ(add.Library.Command, TCommand::Add);
    EXPECT_EQ(add.Library.Folder, "/songs/");
    EXPECT_EQ(add.Library.Pattern, "artist-title");
    const vendrel::ProgramCommand remove = ParseCommandLine({"vendrel", "--library-remove=/songs"});
    EXPECT_EQ(remove.Library.Command, TCommand::Remove);
    EXPECT_EQ(remove.Library.Folder, "/songs");
    // The escapes are the two UTF-8 bytes of an accented e, which must come through unchanged. The
    // "--" is dropped, and "-x" after it counts as a search word instead of an unknown option.
    const vendrel::ProgramCommand search = ParseCommandLine({"vendrel", "--search", "caf\xc3\xa9", "--", "-x"});
    EXPECT_EQ(search.Library.Command, TCommand::Search);
    EXPECT_EQ(search.Library.Words, (std::vector<std::string>{"caf\xc3\xa9", "-x"}));
    EXPECT_EQ(ParseCommandLine({"vendrel", "--library-scan"}).Library.Command, TCommand::Scan);
}

// Passing true selects the reading after Qt has removed its own options. The same "-bogus" that
// the first reading puts in Unknown with mode Window now gives Usage and the error text.
TEST(CommandLine, AfterQtTookItsOptionsAnUnknownOneIsAnError)
{
    const vendrel::ProgramCommand c = ParseCommandLine({"vendrel", "a.mid", "-bogus"}, true);
    EXPECT_EQ(c.Mode, ProgramMode::Usage);
    EXPECT_EQ(c.Error, "vendrel: unknown option -bogus\n" + UsageLine);
    // Even in this second reading an argument after "--" is a file name, whatever it starts with.
    const vendrel::ProgramCommand songs = ParseCommandLine({"vendrel", "a.mid", "--", "-bogus"}, true);
    EXPECT_EQ(songs.Mode, ProgramMode::Window);
    EXPECT_EQ(songs.Files, (std::vector<std::string>{"a.mid", "-bogus"}));
}

TEST(CommandLine, WithoutAWindowSystemAnUnknownOptionIsSaidAtOnce)
{
    // No display to reach: Qt could not start, so it takes no options either.
    int code = -1;
    // Removing these variables hides X11 and Wayland displays and drops a platform chosen by the
    // environment of the test run, such as offscreen, with which Qt could start.
    const std::string said =
        Output({"-bogus", "a.mid"}, code, "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY ");
    EXPECT_EQ(code, 2);
    // Compares the whole output, so a complaint from Qt about the missing display would fail the
    // test too.
    EXPECT_EQ(said, "vendrel: unknown option -bogus\n" + UsageLine);
}

TEST(CommandLine, RequestsTakeAPortAndAnAddressForTheWindowOnly)
{
    struct Case {
        std::vector<std::string> Args;
        // Zero can serve as the marker because port 0 is itself refused, as one of the rows
        // checks.
        int Port;                  // 0: a usage error
        std::string Address;
        std::vector<std::string> Files;
    };
    // The rows sit on both sides of the upper limit: 65535 is accepted, 65536 is not. A bare
    // number leaves the address empty, and an IPv6 address keeps its brackets, so "[::1]:65535"
    // splits into "[::1]" and 65535. The last row has a valid port but is refused because --info
    // opens no window.
    const std::vector<Case> cases = {
        {{"--requests", "8080", "a.kar"}, 8080, "", {"a.kar"}},
        {{"a.kar", "--requests=127.0.0.1:9000"}, 9000, "127.0.0.1", {"a.kar"}},
        {{"--requests", "[::1]:65535"}, 65535, "[::1]", {}},
        {{"--requests", "0"}, 0, "", {}},
        {{"--requests", "65536"}, 0, "", {}},
        {{"--requests", "http"}, 0, "", {}},
        {{"--requests", "127.0.0.1:"}, 0, "", {}},
        {{"--requests", "-5"}, 0, "", {}},
        {{"--requests"}, 0, "", {}},
        {{"--info", "a.kar", "--requests", "8080"}, 0, "", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"vendrel"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const vendrel::ProgramCommand command = ParseCommandLine(args);
        if (c.Port == 0) {
            EXPECT_EQ(command.Mode, ProgramMode::Usage) << c.Args.back();
            // Requires only that the message names the option, so its wording may change without
            // breaking these rows.
            EXPECT_NE(command.Error.find("--requests"), std::string::npos) << command.Error;
            continue;
        }
        EXPECT_EQ(command.Mode, ProgramMode::Window) << c.Args.back();
        EXPECT_EQ(command.RequestPort, c.Port);
        EXPECT_EQ(command.RequestAddress, c.Address);
        EXPECT_EQ(command.Files, c.Files);
    }
}

TEST(CommandLine, HelpListsEveryOption)
{
    int code = -1;
    const std::string help = Output("--help", code);
    EXPECT_EQ(code, 0);
    // The spaces in "  -- " matter: a plain "--" would be found inside any long option and prove
    // nothing.
    for (const char* option : {"--info", "--devices", "--unregister", "--render", "--out", "--format",
                               "--tempo-percent", "--transpose", "--mute", "--soundfont", "--timing", "--library-add", "--pattern",
                               "--library-remove", "--library-scan", "--search", "--requests", "-h, --help", "--version",
                               "  -- ", "-platform"})
        EXPECT_NE(help.find(option), std::string::npos) << option << " is missing from\n" << help;
    // These cover the values of --out: the file endings, and "-" for standard output.
    for (const char* format : {".wav", ".flac", ".ogg", ".mp3", "\"-\" is standard"})
        EXPECT_NE(help.find(format), std::string::npos) << format;
}

TEST(CommandLine, ErrorsAreEnglishWithTheSystemsReason)
{
    int code = -1;
    const std::string said = Output({"--render", "/nonexistent/x.mid", "--out", "/tmp/x.wav"}, code);
    // The command line itself is valid, so the code is 1 and not the 2 of a usage error.
    EXPECT_EQ(code, 1);
    EXPECT_EQ(said, "vendrel: cannot open \"/nonexistent/x.mid\": No such file or directory\n");
}

} // namespace
