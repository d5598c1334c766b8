// A fuzz target as an ordinary program, for the normal build: runs the target once
// on each file named, and on each file of each folder named (in name order), so
// the seeds and the inputs that once crashed are replayed with every test run.
// Exit status 0; a failing input crashes as it would under libFuzzer.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size);

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> Files;
    for (int I = 1; I < argc; ++I) {
        const fs::path Named(argv[I]);
        if (fs::is_directory(Named)) {
            std::vector<fs::path> In;
            for (const fs::directory_entry& E : fs::directory_iterator(Named))
                if (E.is_regular_file())
                    In.push_back(E.path());
            std::sort(In.begin(), In.end());
            Files.insert(Files.end(), In.begin(), In.end());
        } else {
            Files.push_back(Named);
        }
    }
    for (const fs::path& F : Files) {
        std::ifstream In(F, std::ios::binary);
        const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        if (!In.eof() && In.fail()) {
            std::fprintf(stderr, "cannot read %s\n", F.c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
    }
    std::printf("%zu inputs\n", Files.size());
    return 0;
}
