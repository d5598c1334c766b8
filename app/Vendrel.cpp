// The program vendrel: the player window, or one of the command-line reports.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void PrintHelp()
{
    std::printf(
        "Usage: vendrel [FILE]\n"
        "       vendrel --info FILE...\n"
        "       vendrel --devices\n"
        "\n"
        "Plays Standard MIDI Files and karaoke files (.mid, .kar, .rmi).\n"
        "\n"
        "Options:\n"
        "  --info FILE...  print a JSON report of each song, one line per file\n"
        "  --devices       list the MIDI output devices\n"
        "  --help          show this help and exit\n"
        "  --version       show the version and exit\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintHelp();
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vendrel %s\n", VENDREL_VERSION);
        return 0;
    }
    std::fprintf(stderr, "vendrel: the player window is not built yet; see --help\n");
    return 2;
}
