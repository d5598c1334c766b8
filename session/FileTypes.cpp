#include "session/FileTypes.h"

#include "platform/AtomicFile.h"
#include "platform/UserFolders.h"

#include "session/AppIcon.h"

#include <cerrno>
#include <vector>

namespace vendrel {

namespace {

const char* const MimeTypes[] = {"audio/midi", "audio/x-midi"};

std::string Trimmed(const std::string& S)
{
    const char* Blanks = " \t\r";
    const std::size_t From = S.find_first_not_of(Blanks);
    if (From == std::string::npos)
        return std::string();
    return S.substr(From, S.find_last_not_of(Blanks) - From + 1);
}

bool IsSectionLine(const std::string& T) { return !T.empty() && T.front() == '['; }

// The key of an entry line, "" for others.
std::string KeyOf(const std::string& T)
{
    if (T.empty() || T.front() == '#')
        return std::string();
    const std::size_t Equals = T.find('=');
    return Equals == std::string::npos ? std::string() : Trimmed(T.substr(0, Equals));
}

std::string DefaultLine(const char* MimeType)
{
    return std::string(MimeType) + "=" + DesktopEntryFileName + ";";
}

[[noreturn]] void Fail(const std::string& Reason)
{
    throw EFileTypes("Unable to register the file types: " + Reason);
}

bool IsOurs(const std::string& Entry)
{
    return Entry == DesktopEntryFileName || Entry == OldDesktopEntryFileName;
}

// The desktop entries of an entry line "type=a.desktop;b.desktop;", in order.
std::vector<std::string> EntriesOf(const std::string& T)
{
    std::vector<std::string> Entries;
    const std::size_t Equals = T.find('=');
    if (Equals == std::string::npos)
        return Entries;
    const std::string List = T.substr(Equals + 1);
    for (std::size_t From = 0; From <= List.size();) {
        std::size_t End = List.find(';', From);
        if (End == std::string::npos)
            End = List.size();
        const std::string E = Trimmed(List.substr(From, End - From));
        if (!E.empty())
            Entries.push_back(E);
        From = End + 1;
    }
    return Entries;
}

std::vector<std::string> SplitLines(const std::string& Text)
{
    std::vector<std::string> Lines;
    for (std::size_t From = 0; From < Text.size();) {
        std::size_t End = Text.find('\n', From);
        if (End == std::string::npos)
            End = Text.size();
        Lines.push_back(Text.substr(From, End - From));
        From = End + 1;
    }
    return Lines;
}

std::string JoinLines(const std::vector<std::string>& Lines)
{
    std::string Text;
    for (const std::string& Line : Lines)
        Text += Line + "\n";
    return Text;
}

// A string value of a desktop entry: backslash, newline, tab and CR escaped.
std::string StringValue(const std::string& S)
{
    std::string Escaped;
    for (const char C : S) {
        switch (C) {
        case '\\': Escaped += "\\\\"; break;
        case '\n': Escaped += "\\n"; break;
        case '\t': Escaped += "\\t"; break;
        case '\r': Escaped += "\\r"; break;
        default: Escaped += C;
        }
    }
    return Escaped;
}

std::string ApplicationsFolder(const XdgFolders& F) { return WithTrailingSlash(F.DataHome) + "applications/"; }
std::string IconFolder(const XdgFolders& F) { return WithTrailingSlash(F.DataHome) + "icons/hicolor/scalable/apps/"; }
std::string IconFileName() { return std::string(DesktopAppId) + ".svg"; }
std::string MimeAppsPath(const XdgFolders& F) { return WithTrailingSlash(F.ConfigHome) + "mimeapps.list"; }

// The list's text; "" when there is none. An existing list that cannot be read is
// not replaced: its other lines would be lost.
template <typename FailFn>
std::string ReadMimeApps(const std::string& MimeApps, FailFn&& FailWith)
{
    std::string Existing;
    const int LookUp = PathLookUpError(MimeApps);
    if (LookUp == 0 && !ReadSmallFile(MimeApps, Existing))
        FailWith(MimeApps + " cannot be read");
    if (LookUp != 0 && LookUp != ENOENT)
        FailWith(MimeApps + ": " + SystemErrorText(LookUp));
    return Existing;
}

} // namespace

XdgFolders UserXdgFolders()
{
    return XdgFolders{XdgBaseDir("XDG_DATA_HOME", ".local/share"), XdgBaseDir("XDG_CONFIG_HOME", ".config")};
}

std::string ExecQuoted(const std::string& Path)
{
    // First the quoting rule of the Exec key...
    std::string Quoted = "\"";
    for (const char C : Path) {
        if (C == '"' || C == '`' || C == '$' || C == '\\')
            Quoted += '\\';
        if (C == '%')
            Quoted += '%';
        Quoted += C;
    }
    Quoted += '"';
    // ...then the escapes of every string value, which a reader undoes first.
    return StringValue(Quoted);
}

std::string DesktopEntryText(const std::string& ProgramPath)
{
    // The installed entry's fields (data/io.github.vendrel.Vendrel.desktop), with
    // this program file in Exec and TryExec.
    std::string Text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Vendrel\n"
                       "GenericName=MIDI Player\n"
                       "Comment=Play MIDI and karaoke files and sing along with their lyrics\n";
    Text += std::string("Icon=") + DesktopAppId + "\n";
    Text += "Exec=" + ExecQuoted(ProgramPath) + " %F\n";
    Text += "TryExec=" + StringValue(ProgramPath) + "\n";
    Text += "Terminal=false\n"
            "Categories=AudioVideo;Audio;Player;Midi;\n"
            "MimeType=";
    for (const char* M : MimeTypes)
        Text += std::string(M) + ";";
    Text += "\n"
            "Keywords=MIDI;karaoke;kar;lyrics;synthesizer;\n"
            "StartupWMClass=vendrel\n";
    return Text;
}

std::string MimeAppsWithDefaults(const std::string& Existing, bool Overrule)
{
    const std::vector<std::string> Lines = SplitLines(Existing);
    const std::string Wanted = "[Default Applications]";
    std::vector<std::string> Out;
    bool InDefaults = false, SeenDefaults = false;
    bool Written[std::size(MimeTypes)] = {};
    std::size_t InsertAt = 0;  // behind the last entry of the current defaults section

    auto CloseDefaults = [&] {
        if (!InDefaults)
            return;
        // New lines end as the line before them does (CR LF in a list written so).
        const bool Cr = InsertAt > 0 && !Out[InsertAt - 1].empty() && Out[InsertAt - 1].back() == '\r';
        std::vector<std::string> Missing;
        for (std::size_t M = 0; M < std::size(MimeTypes); ++M)
            if (!Written[M])
                Missing.push_back(DefaultLine(MimeTypes[M]) + (Cr ? "\r" : ""));
        Out.insert(Out.begin() + std::ptrdiff_t(InsertAt), Missing.begin(), Missing.end());
        InDefaults = false;
    };

    for (const std::string& Line : Lines) {
        const std::string T = Trimmed(Line);
        if (IsSectionLine(T)) {
            CloseDefaults();
            InDefaults = T == Wanted;
            if (InDefaults) {
                SeenDefaults = true;
                for (bool& W : Written)
                    W = false;
                InsertAt = Out.size() + 1;
            }
            Out.push_back(Line);
            continue;
        }
        if (InDefaults) {
            const std::string Key = KeyOf(T);
            bool Replaced = false;
            for (std::size_t M = 0; M < std::size(MimeTypes) && !Replaced; ++M)
                if (Key == MimeTypes[M]) {
                    // The user's own later choice stands.
                    const std::vector<std::string> Entries = EntriesOf(T);
                    if (Overrule || Entries.empty() || IsOurs(Entries.front())) {
                        const bool Cr = !Line.empty() && Line.back() == '\r';
                        Out.push_back(DefaultLine(MimeTypes[M]) + (Cr ? "\r" : ""));
                        Replaced = true;
                    }
                    Written[M] = true;
                }
            if (!Replaced)
                Out.push_back(Line);
            if (!T.empty())
                InsertAt = Out.size();
            continue;
        }
        Out.push_back(Line);
    }
    CloseDefaults();

    if (!SeenDefaults) {
        if (!Out.empty() && !Trimmed(Out.back()).empty())
            Out.push_back("");
        Out.push_back(Wanted);
        for (const char* M : MimeTypes)
            Out.push_back(DefaultLine(M));
    }
    return JoinLines(Out);
}

std::string MimeAppsWithoutUs(const std::string& Existing)
{
    std::vector<std::string> Out;
    bool InDefaults = false;
    for (const std::string& Line : SplitLines(Existing)) {
        const std::string T = Trimmed(Line);
        if (IsSectionLine(T))
            InDefaults = T == "[Default Applications]";
        const std::string Key = KeyOf(T);
        if (!InDefaults || Key.empty()) {
            Out.push_back(Line);
            continue;
        }
        const std::vector<std::string> Entries = EntriesOf(T);
        std::string Kept;
        bool Removed = false;
        for (const std::string& E : Entries) {
            if (IsOurs(E))
                Removed = true;
            else
                Kept += E + ";";
        }
        if (!Removed)
            Out.push_back(Line);
        else if (!Kept.empty())
            Out.push_back(Key + "=" + Kept + (Line.back() == '\r' ? "\r" : ""));
    }
    return JoinLines(Out);
}

void RegisterFileTypes(const std::string& ProgramPath, const XdgFolders& Folders)
{
    if (ProgramPath.empty())
        Fail("the program's own path is unknown");
    const std::string Applications = ApplicationsFolder(Folders);
    const std::string Icons = IconFolder(Folders);
    const std::string MimeApps = MimeAppsPath(Folders);
    try {
        // No entry of ours yet: the first registration, which makes us the default.
        const bool First = PathLookUpError(Applications + DesktopEntryFileName) == ENOENT &&
                           PathLookUpError(Applications + OldDesktopEntryFileName) == ENOENT;
        MakeFolders(Applications);
        ReplaceFile(Applications + DesktopEntryFileName, DesktopEntryText(ProgramPath));
        if (PathLookUpError(Applications + OldDesktopEntryFileName) == 0)
            RemoveFile(Applications + OldDesktopEntryFileName);
        MakeFolders(Icons);
        std::string Icon;
        if (!ReadSmallFile(Icons + IconFileName(), Icon) || Icon != AppIconSvg)
            ReplaceFile(Icons + IconFileName(), AppIconSvg);

        MakeFolders(WithTrailingSlash(Folders.ConfigHome));
        const std::string Existing = ReadMimeApps(MimeApps, Fail);
        const std::string Wanted = MimeAppsWithDefaults(Existing, First);
        if (Wanted != Existing)
            ReplaceFile(MimeApps, Wanted);
    } catch (const EReplaceFile& E) {
        Fail(E.Message());
    }
}

void UnregisterFileTypes(const XdgFolders& Folders)
{
    auto FailUn = [](const std::string& Reason) {
        throw EFileTypes("Unable to unregister the file types: " + Reason);
    };
    const std::string Applications = ApplicationsFolder(Folders);
    for (const std::string& File : {Applications + DesktopEntryFileName, Applications + OldDesktopEntryFileName,
                                    IconFolder(Folders) + IconFileName()})
        if (const int Error = RemoveFile(File))
            FailUn(File + ": " + SystemErrorText(Error));
    const std::string MimeApps = MimeAppsPath(Folders);
    try {
        const std::string Existing = ReadMimeApps(MimeApps, FailUn);
        const std::string Wanted = MimeAppsWithoutUs(Existing);
        if (Wanted != Existing)
            ReplaceFile(MimeApps, Wanted);
    } catch (const EReplaceFile& E) {
        FailUn(E.Message());
    }
}

} // namespace vendrel
