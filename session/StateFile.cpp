/*
 * Reads a state file whole and splits it into lines, or renames it out of the way when its
 * contents cannot be used. ReadStateFile sorts the outcome of the read: nothing there to use, a
 * file for SetStateFileAside, or text for TextLines. A result that carries a Notice has no lines.
 */
#include "session/StateFile.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace vendrel {

namespace {

constexpr char Utf8Bom[] = "\xEF\xBB\xBF";
// sizeof counts the closing zero too, so this is 4 - 1 = 3.
constexpr std::size_t Utf8BomBytes = sizeof Utf8Bom - 1;

std::string Stamp()
{
    const std::time_t Now = std::time(nullptr);
    std::tm Local{};
    localtime_r(&Now, &Local);
    char Text[32];
    std::strftime(Text, sizeof Text, "%Y%m%d-%H%M%S", &Local);
    return Text;
}

} // namespace

std::string WithoutByteOrderMark(const std::string& Text)
{
    return Text.compare(0, Utf8BomBytes, Utf8Bom) == 0 ? Text.substr(Utf8BomBytes) : Text;
}

std::vector<std::string> TextLines(const std::string& Text)
{
    std::vector<std::string> Lines;
    const std::size_t Start = Text.compare(0, Utf8BomBytes, Utf8Bom) == 0 ? Utf8BomBytes : 0;
    // Each pass takes one line and then at most one CR and one LF, so CR LF ends a single line
    // while two LFs leave an empty one between them: "a\r\n\nb" gives "a", "", "b". A line end at
    // the very end adds no empty line.
    std::size_t From = Start;
    while (From < Text.size()) {
        std::size_t End = Text.find_first_of("\r\n", From);
        if (End == std::string::npos)
            End = Text.size();
        Lines.push_back(Text.substr(From, End - From));
        From = End;
        if (From < Text.size() && Text[From] == '\r')
            ++From;
        if (From < Text.size() && Text[From] == '\n')
            ++From;
    }
    return Lines;
}

std::string SetStateFileAside(const std::string& Path, const std::string& What, const std::string& Why)
{
    // rename would replace a file that already has the new name, so the name is looked up first
    // and numbered from 2 while it is taken.
    std::string Aside = Path + ".bad-" + Stamp();
    // Two in one second: the later gets a number.
    for (int N = 2; PathLookUpError(Aside) != ENOENT && N < 100; ++N)
        Aside = Path + ".bad-" + Stamp() + "-" + std::to_string(N);
    if (std::rename(Path.c_str(), Aside.c_str()) != 0)
        return "The " + What + " file " + Path + " could not be read (" + Why + ") nor be set aside (" +
               SystemErrorText(errno) + "); it stays as it is.";
    return "The " + What + " file " + Path + " could not be read (" + Why + "); it is kept as " + Aside +
           " and a new one is started.";
}

StateFileText ReadStateFile(const std::string& Path, const std::string& What, std::size_t MaxBytes)
{
    StateFileText Read;
    std::string Text;
    const int Reason = ReadSmallFileReason(Path, Text, MaxBytes);
    // Neither error is worth a notice: there is no such file, as on a first start.
    if (Reason == ENOENT || Reason == ENOTDIR)
        return Read;
    if (Reason == EISDIR || Reason == EINVAL)
        return Read;   // a folder or a pipe is no file to set aside; a save there fails and says so
    // The shift turns bytes into whole megabytes, so the default limit reads as 4 MB.
    if (Reason == EFBIG)
        Read.Notice = SetStateFileAside(Path, What, "longer than " + std::to_string(MaxBytes >> 20) + " MB");
    else if (Reason != 0)
        Read.Notice = SetStateFileAside(Path, What, SystemErrorText(Reason));
    else if (Text.find('\0') != std::string::npos)
        Read.Notice = SetStateFileAside(Path, What, "it is not text");
    if (!Read.Notice.empty())
        return Read;
    // Reached only by text without a zero byte. HadText stays false for an empty file or one of
    // blanks and tabs, so a caller can tell that from text it could make nothing of.
    Read.Lines = TextLines(Text);
    for (const std::string& Line : Read.Lines)
        if (Line.find_first_not_of(" \t") != std::string::npos)
            Read.HadText = true;
    return Read;
}

} // namespace vendrel
