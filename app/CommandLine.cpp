/*
 * Turns the argument list into one ProgramCommand: Qt's parser collects options and values, then
 * the rules below decide whether they go together. ParseCommandLine works in stages: help and
 * version come first, then clashing modes, then missing values, then the checks of the chosen
 * mode. The first rule that is broken ends the work with a command in Usage mode that carries the
 * error text. Nothing is printed and the program is not ended here; the caller acts on the result.
 * The option tables feed both the registration with the parser and the later checks, so the two
 * stay in step.
 */
#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <array>
#include <string_view>

namespace vendrel {

namespace {

// Closes the two-line errors. It brings its own newline, so nothing is added after it.
constexpr const char* UsageLine = "Usage: vendrel [--] [FILE...]; see vendrel --help\n";

// Qt's parser works on QString while ProgramCommand holds std::string. Q and S convert between the
// two, both by way of UTF-8.
QString Q(const std::string& Text)
{
    return QString::fromStdString(Text);
}

std::string S(const QString& Text)
{
    return Text.toStdString();
}

// The options that choose a mode, and those that go with --render.
const std::array<const char*, 8> ModeOptions = {"info",         "devices",        "unregister",   "render",
                                                "library-add",  "library-remove", "library-scan", "search"};
// The modes whose option takes a value (the others are switches).
bool TakesValue(std::string_view Mode)
{
    // The names come without dashes, as they stand in ModeOptions. A new mode with a value has to
    // be added here too, or it is registered as a switch and its value ends up among the
    // positional arguments.
    return Mode == "render" || Mode == "library-add" || Mode == "library-remove";
}
// These are registered with a value, refused outside --render and refused when given twice. A
// missing value is looked up by this table as well.
const std::array<const char*, 8> RenderValueOptions = {"out",  "format",    "tempo-percent", "transpose",
                                                       "mute", "soundfont", "timing",        "max-length"};

// The argument before "--" that gave option Name ("-bogus", "--bogus=3"), as written.
std::string WrittenAs(const std::vector<std::string>& Args, const QString& Name)
{
    // The parser reports unknown options by bare name, so the dashes the user typed have to be
    // found again in the arguments.
    const std::string Wanted = S(Name);
    for (std::size_t I = 1; I < Args.size() && Args[I] != "--"; ++I) {
        const std::string_view A = Args[I];
        // A lone "-" is an ordinary argument, not an option. The length test also keeps the look
        // at A[1] below in range.
        if (A.size() < 2 || A[0] != '-')
            continue;
        // Cuts one or two dashes and everything from '=' on, so "--bogus=3" and "-bogus" both
        // become "bogus". Without a '=' find gives npos and substr keeps the whole name.
        std::string_view Given = A.substr(A[1] == '-' ? 2 : 1);
        Given = Given.substr(0, Given.find('='));
        if (Given == Wanted)
            return Args[I];
    }
    // No argument matched the name as reported; the message then shows it with a single dash.
    std::string Written = "-";
    Written += Wanted;
    return Written;
}

// The refusals of ParseCommandLine are built here from a fresh command, so no half-filled files or
// render values travel along with an error.
ProgramCommand Usage(std::string Error)
{
    ProgramCommand C;
    C.Mode = ProgramMode::Usage;
    C.Error = std::move(Error);
    return C;
}

std::string UnknownOptionError(const std::string& Written)
{
    return "vendrel: unknown option " + Written + "\n" + UsageLine;
}

} // namespace

ProgramCommand ParseCommandLine(const std::vector<std::string>& Args, bool WindowOptionsTaken)
{
    QCommandLineParser Parser;
    // "-platform" is one long option, not the short options p, l, a, ...
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption Help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption Version(QStringLiteral("version"));
    Parser.addOption(Help);
    Parser.addOption(Version);
    // The descriptions stay empty because the help text comes from HelpText, not from the parser.
    // A value name that is not empty is what makes the parser expect a value after the option.
    for (const char* Name : ModeOptions)
        Parser.addOption(TakesValue(Name) ? QCommandLineOption(QLatin1String(Name), QString(), QStringLiteral("VALUE"))
                                          : QCommandLineOption(QLatin1String(Name)));
    for (const char* Name : RenderValueOptions)
        Parser.addOption(QCommandLineOption(QLatin1String(Name), QString(), QStringLiteral("VALUE")));
    const QCommandLineOption Pattern(QStringLiteral("pattern"), QString(), QStringLiteral("P"));
    Parser.addOption(Pattern);
    const QCommandLineOption Requests(QStringLiteral("requests"), QString(), QStringLiteral("PORT"));
    Parser.addOption(Requests);

    QStringList List;
    for (const std::string& A : Args)
        List << Q(A);
    // The parser expects the program's name as the first entry, so an empty list gets one and
    // reads as a plain start of the window.
    if (List.isEmpty())
        List << QStringLiteral("vendrel");
    // parse() reports trouble through its result, where process() would print and end the program.
    // It is false for unknown options as well as for bad values; Unknown tells the two apart
    // below.
    const bool Parsed = Parser.parse(List);
    const QStringList Unknown = Parser.unknownOptionNames();

    // Comes before the error checks, so "vendrel --bogus --help" still gives the help. With both
    // options given, help wins.
    if (Parser.isSet(Help) || Parser.isSet(Version)) {
        ProgramCommand C;
        C.Mode = Parser.isSet(Help) ? ProgramMode::Help : ProgramMode::Version;
        return C;
    }

    // Collected in the order of the table, not of the command line: "--search --info" is reported
    // as "--info and --search". A mode given twice counts once here.
    std::vector<std::string> Modes;
    for (const char* Name : ModeOptions)
        if (Parser.isSet(QLatin1String(Name)))
            Modes.push_back(std::string("--") + Name);
    if (Modes.size() > 1)
        return Usage("vendrel: " + Modes[0] + " and " + Modes[1] + " do not go together; see --help\n");
    const std::string Mode = Modes.empty() ? std::string() : Modes.front();

    // A failed parse without an unknown name leaves a missing value or a switch that was given
    // one. Unknown names wait for the branches below, because the window mode may merely note
    // them.
    if (!Parsed && Unknown.isEmpty()) {
        // An option that takes a value stands last (before "--"), without one.
        std::size_t End = 1;
        // Finds the last argument before "--". For {"vendrel", "--render", "a.mid", "--out"} End
        // stops at 4 and Last is "--out", which is then reported as needing a value.
        while (End < Args.size() && Args[End] != "--")
            ++End;
        const std::string Last = End > 1 ? Args[End - 1] : std::string();
        // Both spellings are compared, since the parser was told to take "-out" as a long option
        // like "--out".
        for (const char* Name : RenderValueOptions)
            if (Last == std::string("--") + Name || Last == std::string("-") + Name)
                return Usage("vendrel: " + Last + " needs a value; see --help\n");
        // These take a value too but are not in RenderValueOptions, so they are named one by one.
        // The two folder options follow with messages that ask for a DIR.
        if (Last == "--render" || Last == "-render" || Last == "--pattern" || Last == "-pattern" ||
            Last == "--requests" || Last == "-requests")
            return Usage("vendrel: " + Last + " needs a value; see --help\n");
        if (Last == "--library-add" || Last == "-library-add")
            return Usage("vendrel: --library-add needs a DIR; see --help\n");
        if (Last == "--library-remove" || Last == "-library-remove")
            return Usage("vendrel: --library-remove needs one DIR; see --help\n");
        // A switch given a value ("--info=x"): the parser's own words.
        return Usage("vendrel: " + S(Parser.errorText()) + "\n" + UsageLine);
    }

    // Stands before the branches by mode, so --render, --info and the plain window refuse
    // --pattern by the same line.
    if (Parser.isSet(Pattern) && Mode != "--library-add")
        return Usage("vendrel: --pattern goes with --library-add only; see --help\n");
    const QStringList Positional = Parser.positionalArguments();
    // Every path in this branch returns. The code after it can therefore refuse the render options
    // without asking for the mode again.
    if (Mode == "--render") {
        if (!Unknown.isEmpty()) {
            // The message leaves out the value: "--bogus=3" is reported as "--bogus".
            const std::string Written = WrittenAs(Args, Unknown.front());
            return Usage("vendrel: unknown option " + Written.substr(0, Written.find('=')) +
                         " for --render; see --help\n");
        }
        // Two modes were refused above, so this loop can find nothing but a repeated --render.
        // Unchecked, value() would quietly use the last one given.
        for (const char* Name : ModeOptions)
            if (Parser.values(QLatin1String(Name)).size() > 1)
                return Usage(std::string("vendrel: --") + Name + " is given twice\n");
        for (const char* Name : RenderValueOptions)
            if (Parser.values(QLatin1String(Name)).size() > 1)
                return Usage(std::string("vendrel: --") + Name + " is given twice\n");
        // The song is the value of --render itself, so in "--render a.mid b.mid" the second name
        // is one too many.
        if (!Positional.isEmpty())
            return Usage("vendrel: unexpected argument \"" + S(Positional.front()) + "\"; see --help\n");
        ProgramCommand C;
        C.Mode = ProgramMode::Render;
        C.Render.Song = S(Parser.value(QStringLiteral("render")));
        // A missing --out arrives as an empty string, unlike the optional values below.
        C.Render.Out = S(Parser.value(QStringLiteral("out")));
        // Keeps an option that was not given (nullopt) apart from one given with an empty value,
        // such as "--mute=". The values pass on as text; numbers are not read here.
        const auto Given = [&](const char* Name) -> std::optional<std::string> {
            if (!Parser.isSet(QLatin1String(Name)))
                return std::nullopt;
            return S(Parser.value(QLatin1String(Name)));
        };
        C.Render.Format = Given("format");
        C.Render.TempoPercent = Given("tempo-percent");
        C.Render.Transpose = Given("transpose");
        C.Render.Mute = Given("mute");
        C.Render.SoundFont = Given("soundfont");
        C.Render.Timing = Given("timing");
        C.Render.MaxLength = Given("max-length");
        return C;
    }

    // Reached by the window and by the modes other than --render, for which these options would
    // have no effect.
    for (const char* Name : RenderValueOptions)
        if (Parser.isSet(QLatin1String(Name)))
            return Usage(std::string("vendrel: --") + Name + " goes with --render only; see --help\n");

    if (Parser.isSet(Requests) && !Mode.empty())
        return Usage("vendrel: --requests goes with the player window only; see --help\n");
    if (Mode.empty()) {
        ProgramCommand C;
        if (Parser.isSet(Requests)) {
            // Zero stands for text that is no port and is refused at once. A window command with
            // RequestPort 0 therefore means that --requests was not given.
            C.RequestPort = RequestPortOf(S(Parser.value(Requests)), &C.RequestAddress);
            if (C.RequestPort == 0)
                return Usage("vendrel: --requests needs a PORT from 1 to 65535 (or ADDRESS:PORT); see --help\n");
        }
        for (const QString& U : Unknown)
            C.Unknown.push_back(WrittenAs(Args, U));
        if (WindowOptionsTaken && !C.Unknown.empty())
            return Usage(UnknownOptionError(C.Unknown.front()));
        // The parser cannot tell that an unknown option has a value: "-platform xcb a.kar" leaves
        // "xcb" among the positional arguments. Files is therefore final only in the reading made
        // after Qt has taken its own options.
        for (const QString& P : Positional)
            C.Files.push_back(S(P));
        return C;
    }

    // The modes left here have no second reading, so an unknown option is an error whatever
    // WindowOptionsTaken says.
    if (!Unknown.isEmpty())
        return Usage(UnknownOptionError(WrittenAs(Args, Unknown.front())));
    ProgramCommand C;
    // rfind with position 0 can match at the start only, which makes it a prefix test.
    if (Mode.rfind("--library-", 0) == 0 || Mode == "--search") {
        using TCommand = LibraryArguments::TCommand;
        // Of a repeated option value() would return just the last, and the other folder or pattern
        // would be lost without a word.
        for (const char* Name : {"library-add", "library-remove", "pattern"})
            if (Parser.values(QLatin1String(Name)).size() > 1)
                return Usage(std::string("vendrel: --") + Name + " is given twice\n");
        C.Mode = ProgramMode::Library;
        if (Mode == "--search") {
            C.Library.Command = TCommand::Search;
            // The words stay separate, in the order given. An empty list is passed on too, without
            // an error here.
            for (const QString& P : Positional)
                C.Library.Words.push_back(S(P));
            return C;
        }
        // The folder is the option's own value, so a positional argument is a second one: in
        // "--library-add a b" that is "b".
        if (!Positional.isEmpty()) {
            if (Mode == "--library-scan")
                return Usage("vendrel: --library-scan takes no arguments; see --help\n");
            return Usage("vendrel: " + Mode + (Mode == "--library-add" ? " takes one DIR" : " needs one DIR") +
                         "; see --help\n");
        }
        C.Library.Command = Mode == "--library-add"      ? TCommand::Add
                            : Mode == "--library-remove" ? TCommand::Remove
                                                         : TCommand::Scan;
        // Dropping the two dashes turns "--library-add" into "library-add", the name the parser
        // knows.
        if (C.Library.Command != TCommand::Scan)
            C.Library.Folder = S(Parser.value(QString::fromStdString(Mode.substr(2))));
        if (Parser.isSet(Pattern))
            C.Library.Pattern = S(Parser.value(Pattern));
        return C;
    }
    if (Mode == "--info") {
        C.Mode = ProgramMode::Info;
        for (const QString& P : Positional)
            C.Files.push_back(S(P));
        return C;
    }
    // Only --devices and --unregister get this far, which is why the last choice needs a single
    // comparison.
    if (!Positional.isEmpty())
        return Usage("vendrel: " + Mode + " takes no FILE, not \"" + S(Positional.front()) + "\"; see --help\n");
    C.Mode = Mode == "--devices" ? ProgramMode::Devices : ProgramMode::Unregister;
    return C;
}

// Address is written on success only; after a result of 0 it still holds what the caller had put
// there.
int RequestPortOf(const std::string& Text, std::string* Address)
{
    // The last colon divides, so an address may hold colons itself: "[::1]:8080" gives "[::1]" and
    // 8080. Both "8080" and ":8080" leave the address empty.
    const std::size_t Colon = Text.rfind(':');
    const std::string Digits = Colon == std::string::npos ? Text : Text.substr(Colon + 1);
    // Digits alone rule out signs and blanks, which stoi would accept, and five of them at most
    // keep it from overflowing. "00080" passes as 80, while "000080" is refused for its length.
    if (Digits.empty() || Digits.size() > 5 || Digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int Port = std::stoi(Digits);
    if (Port < 1 || Port > 65535)
        return 0;
    if (Address)
        *Address = Colon == std::string::npos ? std::string() : Text.substr(0, Colon);
    return Port;
}

// One fixed text, not built from the option tables: a new option, or a new default in the code
// that uses one, has to be entered here by hand.
std::string HelpText()
{
    return "Usage: vendrel [--] [FILE...]\n"
           "       vendrel --info FILE...\n"
           "       vendrel --devices\n"
           "       vendrel --render FILE --out OUT.wav [--format F] [--tempo-percent P]\n"
           "               [--transpose N] [--mute 1,2,10] [--soundfont SF2] [--timing T]\n"
           "               [--max-length M]\n"
           "       vendrel --unregister\n"
           "       vendrel --library-add DIR [--pattern P] | --library-remove DIR | --library-scan\n"
           "       vendrel --search WORDS...\n"
           "       vendrel --requests [ADDRESS:]PORT [--] [FILE...]\n"
           "\n"
           "Plays Standard MIDI Files and karaoke files (.mid, .kar, .rmi).\n"
           "\n"
           "Options:\n"
           "  --info FILE...  print a JSON report of each song, one line per file\n"
           "  --devices       list the MIDI output devices\n"
           "  --unregister    remove the desktop entry and file-type defaults the player wrote\n"
           "                  for this user, and register no more at start\n"
           "  --render FILE   render the song with the built-in synthesizer (44.1 kHz stereo)\n"
           "    --out OUT     the sound file to write: its extension chooses the format\n"
           "                  (.wav, .flac, .ogg, .mp3 where supported); \"-\" is standard\n"
           "                  output; a FIFO or a character device is written in place\n"
           "    --format F    wav, flac, ogg or mp3, whatever OUT's extension says\n"
           "    --tempo-percent P  play at P percent of the song's tempo (default 100)\n"
           "    --transpose N      transpose by N semitones (-127 to 127)\n"
           "    --mute 1,2,10      mute the listed channels (1 to 16)\n"
           "    --soundfont SF2    the SoundFont to play with (default: the system's\n"
           "                       General MIDI SoundFont)\n"
           "    --timing T         fluidsynth (default): every event in the block FluidSynth's\n"
           "                       own renderer plays it in; exact: at the sample of its\n"
           "                       moment in the song, as the player window plays it\n"
           "    --max-length M     render songs of up to M minutes (default 360)\n"
           "  --library-add DIR   add a folder of songs to the library and scan it\n"
           "    --pattern P       how its file names read: auto (default), artist-title,\n"
           "                      title-artist or title\n"
           "  --library-remove DIR  remove a folder and its songs from the library\n"
           "  --library-scan  rescan the library's folders and print one summary line\n"
           "  --search WORDS  print the library's songs matching all WORDS (prefixes; case\n"
           "                  and accents ignored) as JSON lines, best first\n"
           "  --requests [ADDRESS:]PORT  open the player with requests from phones on: its web\n"
           "                  page and JSON endpoints at PORT on every address of this\n"
           "                  machine, or on ADDRESS only (127.0.0.1: this machine only);\n"
           "                  the stage and the song queue show the address and room code\n"
           "  -h, --help      show this help and exit\n"
           "  --version       show the version and exit\n"
           "  --              the arguments after it are songs, even when they begin with \"-\"\n"
           "\n"
           "Options may stand anywhere before \"--\". Without an option the player window\n"
           "opens with the songs named (or the song open when it last closed); a second\n"
           "start hands its songs to the running player. Qt's window options (-platform NAME,\n"
           "-display DISPLAY, -style STYLE, ...) go before \"--\" too.\n";
}

} // namespace vendrel
