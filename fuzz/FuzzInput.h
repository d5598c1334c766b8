#pragma once
// What the fuzz targets share: the readers under test take file names, so each
// input is written to a file in a folder this process makes under $TMPDIR (else
// /tmp) and removes when it ends normally.
//
//   const std::string Song = fuzz::InputFile("song.kar", Data, Size);
//   vendrel::ScanLyrics(Song);
//
// Any failure to write the file aborts: a fuzz run must never go on testing
// something other than its input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

[[noreturn]] inline void Die(const std::string& What)
{
    std::perror(What.c_str());
    std::abort();
}

// The private folder and the names written into it.
class InputFolder {
public:
    InputFolder()
    {
        const char* Tmp = std::getenv("TMPDIR");
        Path = std::string(Tmp && Tmp[0] == '/' ? Tmp : "/tmp") + "/vendrel-fuzz-XXXXXX";
        if (!::mkdtemp(Path.data()))
            Die("mkdtemp " + Path);
    }
    ~InputFolder()
    {
        for (const std::string& Name : Names)
            ::unlink((Path + "/" + Name).c_str());
        ::rmdir(Path.c_str());
    }
    InputFolder(const InputFolder&) = delete;
    InputFolder& operator=(const InputFolder&) = delete;

    std::string Path;
    std::vector<std::string> Names;
};

inline InputFolder& Folder()
{
    static InputFolder Made;
    return Made;
}

// Writes the input whole as <folder>/Name and returns that path.
inline std::string InputFile(const std::string& Name, const uint8_t* Data, std::size_t Size)
{
    InputFolder& F = Folder();
    if (std::find(F.Names.begin(), F.Names.end(), Name) == F.Names.end())
        F.Names.push_back(Name);
    const std::string Path = F.Path + "/" + Name;
    const int File = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (File < 0)
        Die(Path);
    std::size_t Done = 0;
    while (Done < Size) {
        const ssize_t N = ::write(File, Data + Done, Size - Done);
        if (N <= 0)
            Die(Path);
        Done += std::size_t(N);
    }
    ::close(File);
    return Path;
}

} // namespace fuzz
