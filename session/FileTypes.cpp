/*
 * Makes the program the desktop's handler for its MIDI types, and undoes that again. Registering
 * writes a desktop entry, an icon and a MIME package below the data home, edits mimeapps.list and
 * notes its own files in a registration list; unregistering reads that list to know what it may
 * delete. The list's mere existence also matters: it tells a repeated registration, which respects
 * the user's choice of default, from the first, which overrules it. The text functions in between
 * turn strings into strings and touch no file, while the two functions at the end do the reading,
 * comparing and replacing.
 */
#include "session/FileTypes.h"

#include "platform/AtomicFile.h"
#include "platform/ChildProcess.h"
#include "platform/UserFolders.h"

#include "session/AppIcon.h"
#include "session/MimePackage.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace vendrel {

namespace {

// The types' own names in the MIME database, never an alias (audio/x-midi).
const char* const MimeTypes[] = {"audio/midi", "audio/x-rmid"};

// CR counts as a blank, so a line of a CR LF file compares equal to its LF form: " audio/midi \r"
// gives "audio/midi". A line of blanks alone gives "".
std::string Trimmed(const std::string& S)
{
    const char* Blanks = " \t\r";
    const std::size_t From = S.find_first_not_of(Blanks);
    if (From == std::string::npos)
        return std::string();
    return S.substr(From, S.find_last_not_of(Blanks) - From + 1);
}

// T must be trimmed already, or a header with blanks before it is missed.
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

// Also handed to ReadMimeApps as its FailWith, which has to throw.
[[noreturn]] void Fail(const std::string& Reason)
{
    throw EFileTypes("Unable to register the file types: " + Reason);
}

// The old name counts as well, so a default set under it is renewed by a registration and taken
// out by an unregistration.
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
    // Empty pieces are skipped and the last ';' is optional: "a.desktop;;b.desktop" gives two
    // entries. From ends at List.size() + 1, which stops the loop.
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

// Only '\n' separates, so a '\r' stays at the end of its line and can be written back. A final
// newline makes no extra line: "a\nb" and "a\nb\n" both give two lines, while blank lines in
// between are kept as "".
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

// Ends every line with a newline, also the last. A text that came without one therefore differs
// from its rebuilt form and is written back even if no line changed.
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

// These folder paths end in '/', which UnregisterFileTypes relies on when it tests whether a
// file's path begins with one of them.
std::string ApplicationsFolder(const XdgFolders& F) { return WithTrailingSlash(F.DataHome) + "applications/"; }
std::string IconFolder(const XdgFolders& F) { return WithTrailingSlash(F.DataHome) + "icons/hicolor/scalable/apps/"; }
std::string IconFileName() { return std::string(DesktopAppId) + ".svg"; }
std::string MimeFolder(const XdgFolders& F) { return WithTrailingSlash(F.DataHome) + "mime/"; }
std::string MimeAppsPath(const XdgFolders& F) { return WithTrailingSlash(F.ConfigHome) + "mimeapps.list"; }
std::string ListPath(const XdgFolders& F) { return WithTrailingSlash(F.StateFolder) + "registered"; }

// Only 0 counts as there; a path whose look-up fails for another reason than absence is taken as
// missing too.
bool Exists(const std::string& Path) { return PathLookUpError(Path) == 0; }

// The files of the registration list, one absolute path a line.
std::vector<std::string> ReadList(const std::string& Path)
{
    // A missing or unreadable list gives no files. Lines that are not absolute paths are dropped,
    // since unregistering deletes what is returned here and a relative path would depend on the
    // current folder.
    std::vector<std::string> Files;
    std::string Text;
    if (!ReadSmallFile(Path, Text))
        return Files;
    for (const std::string& Line : SplitLines(Text))
        if (!Line.empty() && Line.front() == '/')
            Files.push_back(Line);
    return Files;
}

bool Listed(const std::vector<std::string>& List, const std::string& Path)
{
    return std::find(List.begin(), List.end(), Path) != List.end();
}

// An entry that an earlier version wrote before it kept a list: it always quoted
// the program in Exec, which an installed entry ("Exec=vendrel %F") never does.
bool WrittenBeforeTheList(const std::string& Entry)
{
    // Asked only while there is no registration list: ExecArgument quotes too when the path holds,
    // say, a space, so the quote alone proves nothing once a list exists.
    std::string Text;
    if (!ReadSmallFile(Entry, Text))
        return false;
    for (const std::string& Line : SplitLines(Text))
        if (Line.rfind("Exec=\"", 0) == 0)
            return true;
    return false;
}

// Whether one of Relative (paths under a data folder) is there in a system data
// folder, or in the data home without being ours.
bool Installed(const XdgFolders& F, const std::vector<std::string>& List, std::initializer_list<std::string> Relative)
{
    // The paths in Relative are alternatives: one that is found is enough.
    for (const std::string& R : Relative) {
        for (const std::string& Dir : F.DataDirs)
            if (!Dir.empty() && Dir.front() == '/' && Exists(WithTrailingSlash(Dir) + R))
                return true;
        // A file in the data home that List does not name belongs to someone else. Counting it as
        // installed makes Provide leave it alone instead of overwriting it.
        const std::string Home = WithTrailingSlash(F.DataHome) + R;
        if (!Listed(List, Home) && Exists(Home))
            return true;
    }
    return false;
}

// The list's text; "" when there is none. An existing list that cannot be read is
// not replaced: its other lines would be lost.
template <typename FailFn>
std::string ReadMimeApps(const std::string& MimeApps, FailFn&& FailWith)
{
    std::string Existing;
    // The look-up's error tells an absent file from one that is out of reach: ENOENT passes as an
    // empty text, but EACCES, for example, raises. FailWith is the caller's, so the message says
    // whether registering or unregistering failed.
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
    XdgFolders F{XdgBaseDir("XDG_DATA_HOME", ".local/share"), XdgBaseDir("XDG_CONFIG_HOME", ".config"), {},
                 XdgBaseDir("XDG_STATE_HOME", ".local/state") + "/vendrel"};
    const char* Dirs = std::getenv("XDG_DATA_DIRS");
    // Set but empty means the same as unset, as the XDG rules have it.
    const std::string List = Dirs && *Dirs ? Dirs : "/usr/local/share:/usr/share";
    for (std::size_t From = 0; From <= List.size();) {
        std::size_t End = List.find(':', From);
        if (End == std::string::npos)
            End = List.size();
        const std::string Dir = List.substr(From, End - From);
        // Relative and empty pieces are ignored: "/usr/share::share" gives just /usr/share.
        if (!Dir.empty() && Dir.front() == '/')
            F.DataDirs.push_back(Dir);
        From = End + 1;
    }
    return F;
}

std::string ExecArgument(const std::string& Path)
{
    // First the quoting rule of the Exec key, only where a reserved character asks
    // for it: xdg-utils looks the first word up as it stands, quotes and all...
    bool Reserved = Path.empty();
    for (const char C : Path)
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(C) != std::string_view::npos ||
            static_cast<unsigned char>(C) < 0x20 || C == 0x7f)
            Reserved = true;
    // Both layers at work: /opt/a$b first becomes "/opt/a\$b" with its quotes, then StringValue
    // doubles the backslash, giving "/opt/a\\$b". A path without reserved characters passes
    // through bare, and an empty one becomes a pair of quotes, so the argument does not vanish.
    std::string Argument = Reserved ? "\"" : "";
    for (const char C : Path) {
        if (Reserved && (C == '"' || C == '`' || C == '$' || C == '\\'))
            Argument += '\\';
        // A single '%' would start a field code such as %F. This holds without quotes too:
        // /opt/a%b becomes /opt/a%%b.
        if (C == '%')
            Argument += '%';
        Argument += C;
    }
    if (Reserved)
        Argument += '"';
    // ...then the escapes of every string value, which a reader undoes first.
    return StringValue(Argument);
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
    // %F is added outside ExecArgument, which would double its '%' and make it plain text.
    Text += "Exec=" + ExecArgument(ProgramPath) + " %F\n";
    // TryExec holds a path, not a command line: it takes the string escapes but neither quotes nor
    // a doubled '%'.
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

// Copies the text line by line into Out. Inside a defaults section a line for one of our types is
// rewritten or kept, and types without a line are added when the section closes; other sections
// pass unchanged. Without such a section one is appended. Overrule decides whether another
// program's default gives way.
std::string MimeAppsWithDefaults(const std::string& Existing, bool Overrule)
{
    const std::vector<std::string> Lines = SplitLines(Existing);
    const std::string Wanted = "[Default Applications]";
    std::vector<std::string> Out;
    bool InDefaults = false, SeenDefaults = false;
    // Marks the types that have a line in the current section, rewritten or kept, so closing it
    // adds no second line for them.
    bool Written[std::size(MimeTypes)] = {};
    std::size_t InsertAt = 0;  // behind the last entry of the current defaults section

    // Inserts behind the last entry, not at the section's end, so blank lines before the next
    // header stay there. With a header, one entry, a blank line and another header, InsertAt is 2:
    // our two lines take places 2 and 3 and the blank line moves to 4.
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
            // Must run before InDefaults takes the new section's answer, or it would return
            // without adding the missing lines. It also lets two defaults sections in a row each
            // be completed.
            CloseDefaults();
            InDefaults = T == Wanted;
            if (InDefaults) {
                SeenDefaults = true;
                for (bool& W : Written)
                    W = false;
                // One past the current end, because the header itself is pushed just below; an
                // empty section gets its lines right under it.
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
                    // The first entry of the list is the default, so it alone decides. With
                    // Overrule false "audio/midi=other.desktop;" stays, while a line led by our
                    // old name is rewritten to the new one. The new line names our entry alone.
                    if (Overrule || Entries.empty() || IsOurs(Entries.front())) {
                        const bool Cr = !Line.empty() && Line.back() == '\r';
                        Out.push_back(DefaultLine(MimeTypes[M]) + (Cr ? "\r" : ""));
                        Replaced = true;
                    }
                    // Set for a kept line as well: the user's choice must not be followed by a
                    // competing line of ours.
                    Written[M] = true;
                }
            if (!Replaced)
                Out.push_back(Line);
            // Comments count as content here, blank lines do not.
            if (!T.empty())
                InsertAt = Out.size();
            continue;
        }
        Out.push_back(Line);
    }
    // The last section has no header after it that would close it.
    CloseDefaults();

    if (!SeenDefaults) {
        // A blank line sets the new section apart, unless the text is empty or already ends in
        // one.
        if (!Out.empty() && !Trimmed(Out.back()).empty())
            Out.push_back("");
        Out.push_back(Wanted);
        for (const char* M : MimeTypes)
            Out.push_back(DefaultLine(M));
    }
    return JoinLines(Out);
}

// Takes our entries out of the defaults sections and leaves the others in their order: ours
// followed by other.desktop leaves "type=other.desktop;", and a line that named only ours
// disappears. Each type is looked at, not just our two, and the section header stays even when
// nothing is left below it.
std::string MimeAppsWithoutUs(const std::string& Existing)
{
    std::vector<std::string> Out;
    bool InDefaults = false;
    for (const std::string& Line : SplitLines(Existing)) {
        const std::string T = Trimmed(Line);
        if (IsSectionLine(T))
            InDefaults = T == "[Default Applications]";
        const std::string Key = KeyOf(T);
        // Headers, comments and blank lines have no key and go through here unchanged.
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
        // A line that does not name us keeps its exact spelling; only a changed one is rebuilt
        // from its parts.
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
    const std::string Entry = Applications + DesktopEntryFileName;
    const std::string OldEntry = Applications + OldDesktopEntryFileName;
    const std::string Icon = IconFolder(Folders) + IconFileName();
    const std::string Mime = MimeFolder(Folders) + "packages/" + MimePackageFileName;
    const std::string MimeApps = MimeAppsPath(Folders);
    const std::string ListFile = ListPath(Folders);
    try {
        // Asked apart from ReadList, which gives the same empty result for a missing list and for
        // one without files.
        const bool HadList = Exists(ListFile);
        std::vector<std::string> List = ReadList(ListFile);
        const std::vector<std::string> Before = List;
        // Without a list, an entry of an earlier version is still ours (and its icon).
        bool Earlier = Exists(OldEntry);
        if (!HadList && WrittenBeforeTheList(Entry)) {
            Earlier = true;
            // Has to happen before the Installed checks below: a file of ours that List does not
            // name would pass for an installed one and never be updated.
            List.push_back(Entry);
            if (Exists(Icon))
                List.push_back(Icon);
        }
        // No registration before: the first one, which makes us the default.
        const bool First = !HadList && !Earlier;
        // Removing the old entry is itself a change the desktop database must learn of, even if
        // the new entry turns out to be up to date.
        bool EntriesChanged = Exists(OldEntry), TypesChanged = false;
        if (EntriesChanged && RemoveFile(OldEntry) != 0)
            Fail(OldEntry + " cannot be removed");

        // Each file: ours when no installation provides it, else ours goes.
        auto Provide = [&](const std::string& Path, const std::string& Text, bool FromInstall, bool& Changed) {
            if (FromInstall) {
                // An installation now provides this file, so our copy, which would hide the one in
                // the system folders, is removed. A file that is not in List is not ours and
                // stays.
                if (Listed(List, Path)) {
                    RemoveFile(Path);
                    std::erase(List, Path);
                    Changed = true;
                }
                return;
            }
            // Equal text is not written again, so a repeated registration leaves the file alone
            // and starts no cache tool on its account.
            std::string Old;
            if (!ReadSmallFile(Path, Old) || Old != Text) {
                MakeFolders(FolderOfFile(Path));
                ReplaceFile(Path, Text);
                Changed = true;
            }
            if (!Listed(List, Path))
                List.push_back(Path);
        };
        const std::string EntryName = std::string("applications/") + DesktopEntryFileName;
        const std::string IconName = std::string(DesktopAppId);
        bool IconChanged = false;
        Provide(Entry, DesktopEntryText(ProgramPath), Installed(Folders, List, {EntryName}), EntriesChanged);
        // Either the scalable or the 48x48 icon of an installation makes ours needless.
        // IconChanged is not read later, as no tool is run for icons.
        Provide(Icon, AppIconSvg,
                Installed(Folders, List, {"icons/hicolor/scalable/apps/" + IconName + ".svg",
                                          "icons/hicolor/48x48/apps/" + IconName + ".png"}),
                IconChanged);
        Provide(Mime, MimePackageXml, Installed(Folders, List, {std::string("mime/packages/") + MimePackageFileName}),
                TypesChanged);

        MakeFolders(WithTrailingSlash(Folders.ConfigHome));
        const std::string Existing = ReadMimeApps(MimeApps, Fail);
        // Only the first registration overrules another program's default; later ones fill in what
        // is missing and renew our own lines.
        const std::string Wanted = MimeAppsWithDefaults(Existing, First);
        if (Wanted != Existing)
            ReplaceFile(MimeApps, Wanted);

        // Written even when it has no lines, as happens when an installation provides all three
        // files: its presence keeps the next registration from counting as the first.
        if (!HadList || List != Before) {
            MakeFolders(WithTrailingSlash(Folders.StateFolder), 0700);
            ReplaceFile(ListFile, JoinLines(List));
        }
        // The desktop's caches; a desktop without the tools reads the files themselves.
        if (TypesChanged)
            RunTool({"update-mime-database", MimeFolder(Folders)});
        // The folder may not exist when an installation provides the entry and none of ours was
        // ever written.
        if (EntriesChanged && Exists(Applications))
            RunTool({"update-desktop-database", Applications});
    } catch (const EReplaceFile& E) {
        Fail(E.Message());
    }
}

// Deletes the files first, then edits mimeapps.list, and drops the registration list last. If a
// step fails before that, the list is still there, and another call can go on from it, passing
// over the files already gone.
void UnregisterFileTypes(const XdgFolders& Folders)
{
    auto FailUn = [](const std::string& Reason) {
        throw EFileTypes("Unable to unregister the file types: " + Reason);
    };
    const std::string Applications = ApplicationsFolder(Folders);
    const std::string Entry = Applications + DesktopEntryFileName;
    const std::string ListFile = ListPath(Folders);
    std::vector<std::string> List = ReadList(ListFile);
    // Without a list the entry's old quoted form is the only sign that it is ours; the icon is
    // then assumed to have come with it.
    if (!Exists(ListFile) && WrittenBeforeTheList(Entry))
        List = {Entry, IconFolder(Folders) + IconFileName()};
    // Added in each case, as registering does not put the old entry in the list. The loop skips it
    // when it is not there.
    List.push_back(Applications + OldDesktopEntryFileName);
    bool EntriesChanged = false, TypesChanged = false;
    for (const std::string& File : List) {
        if (!Exists(File))
            continue;
        if (const int Error = RemoveFile(File))
            FailUn(File + ": " + SystemErrorText(Error));
        // The folder a removed file lay in tells which cache is out of date. An icon matches
        // neither prefix and calls for no tool.
        EntriesChanged = EntriesChanged || File.rfind(Applications, 0) == 0;
        TypesChanged = TypesChanged || File.rfind(MimeFolder(Folders), 0) == 0;
    }
    const std::string MimeApps = MimeAppsPath(Folders);
    try {
        const std::string Existing = ReadMimeApps(MimeApps, FailUn);
        const std::string Wanted = MimeAppsWithoutUs(Existing);
        // An unchanged text is not written, so a missing mimeapps.list, read as "", is not created
        // here.
        if (Wanted != Existing)
            ReplaceFile(MimeApps, Wanted);
    } catch (const EReplaceFile& E) {
        FailUn(E.Message());
    }
    if (const int Error = RemoveFile(ListFile))
        FailUn(ListFile + ": " + SystemErrorText(Error));
    if (TypesChanged)
        RunTool({"update-mime-database", MimeFolder(Folders)});
    if (EntriesChanged)
        RunTool({"update-desktop-database", Applications});
}

} // namespace vendrel
