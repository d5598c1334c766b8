// The program's command line as a user meets it: --help names every option the
// program and --render take.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What the program writes to standard output for args, and its exit code.
std::string Output(const std::string& args, int& exitCode)
{
    std::FILE* pipe = popen((std::string(VENDREL_PROGRAM) + " " + args + " 2>&1").c_str(), "r");
    std::string text;
    char buffer[4096];
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    const int status = pipe ? pclose(pipe) : -1;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
}

TEST(CommandLine, HelpListsEveryOption)
{
    int code = -1;
    const std::string help = Output("--help", code);
    EXPECT_EQ(code, 0);
    for (const char* option : {"--info", "--devices", "--unregister", "--render", "--out", "--format",
                               "--tempo-percent", "--transpose", "--mute", "--soundfont", "--help", "--version",
                               "  -- ", "-platform"})
        EXPECT_NE(help.find(option), std::string::npos) << option << " is missing from\n" << help;
    for (const char* format : {".wav", ".flac", ".ogg", ".mp3", "\"-\" is standard"})
        EXPECT_NE(help.find(format), std::string::npos) << format;
}

TEST(CommandLine, ErrorsAreEnglishWithTheSystemsReason)
{
    int code = -1;
    const std::string said = Output("--render /nonexistent/x.mid --out /tmp/x.wav", code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(said, "vendrel: cannot open \"/nonexistent/x.mid\": No such file or directory\n");
}

} // namespace
