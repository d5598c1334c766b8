/*
 * Makes this program the user's default for MIDI files by writing a desktop entry and editing
 * mimeapps.list. RegisterFileTypes does the file work; the entry and the new list are built as
 * plain strings by the functions above it. The entry is written before the list, so the list is
 * not changed to name an entry that could not be written. Errors of the file helpers are caught
 * there and leave as EFileTypes.
 */
#include "app/FileTypes.h"

#include "platform/AtomicFile.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <vector>

namespace vendrel {

namespace {

// Used for the entry's MimeType key as well as for the defaults. Written in MimeAppsWithDefaults
// runs parallel to this array.
const char* const MimeTypes[] = {"audio/midi", "audio/x-midi"};

std::string Trimmed(const std::string& S)
{
    // The carriage return counts as a blank, so lines of a CR LF file compare equal to their plain
    // form.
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
    // "audio/midi = x.desktop" gives "audio/midi"; a commented-out entry gives "" and so is not
    // taken for a default to replace.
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

} // namespace

XdgFolders UserXdgFolders()
{
    return XdgFolders{XdgBaseDir("XDG_DATA_HOME", ".local/share"), XdgBaseDir("XDG_CONFIG_HOME", ".config")};
}

std::string ExecQuoted(const std::string& Path)
{
    // First the quoting rule of the Exec key...
    std::string Quoted = "\"";
    // The path /opt/a$b becomes "/opt/a\$b" in this pass and "/opt/a\\$b" in the next. The percent
    // sign is doubled because a single one starts a field code such as %f.
    for (const char C : Path) {
        if (C == '"' || C == '`' || C == '$' || C == '\\')
            Quoted += '\\';
        if (C == '%')
            Quoted += '%';
        Quoted += C;
    }
    Quoted += '"';
    // ...then the escapes of every string value, which a reader undoes first.
    std::string Escaped;
    for (const char C : Quoted) {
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

std::string DesktopEntryText(const std::string& ProgramPath)
{
    std::string Text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Vendrel\n"
                       "GenericName=MIDI Player\n";
    Text += std::string("Comment=") + FileTypeName + "\n";
    // The %f stays outside the quoted path so that the launcher replaces it with the file to open.
    Text += "Exec=" + ExecQuoted(ProgramPath) + " %f\n";
    Text += "MimeType=";
    for (const char* M : MimeTypes)
        Text += std::string(M) + ";";
    // NoDisplay keeps the entry out of the menus while it still serves as a file handler.
    Text += "\n"
            "Terminal=false\n"
            "NoDisplay=true\n";
    return Text;
}

std::string MimeAppsWithDefaults(const std::string& Existing)
{
    std::vector<std::string> Lines;
    // Blank lines are kept, and a final newline adds no extra line: "a\n\nb\n" gives "a", "" and
    // "b".
    for (std::size_t From = 0; From < Existing.size();) {
        std::size_t End = Existing.find('\n', From);
        if (End == std::string::npos)
            End = Existing.size();
        Lines.push_back(Existing.substr(From, End - From));
        From = End + 1;
    }

    const std::string Wanted = "[Default Applications]";
    std::vector<std::string> Out;
    bool InDefaults = false, SeenDefaults = false;
    bool Written[std::size(MimeTypes)] = {};
    std::size_t InsertAt = 0;  // behind the last entry of the current defaults section

    // Adds the defaults the section just ended did not hold. It runs at each section header and
    // once after the last line, and does nothing outside a defaults section.
    auto CloseDefaults = [&] {
        if (!InDefaults)
            return;
        // New lines end as the line before them does (CR LF in a list written so).
        const bool Cr = InsertAt > 0 && !Out[InsertAt - 1].empty() && Out[InsertAt - 1].back() == '\r';
        std::vector<std::string> Missing;
        for (std::size_t M = 0; M < std::size(MimeTypes); ++M)
            if (!Written[M])
                Missing.push_back(DefaultLine(MimeTypes[M]) + (Cr ? "\r" : ""));
        // Inserting behind the last entry, not at the end of Out, leaves the blank lines before
        // the next section where they were.
        Out.insert(Out.begin() + std::ptrdiff_t(InsertAt), Missing.begin(), Missing.end());
        InDefaults = false;
    };

    for (const std::string& Line : Lines) {
        const std::string T = Trimmed(Line);
        if (IsSectionLine(T)) {
            // Has to come before InsertAt and Written are set for the new section, since it still
            // needs the old values.
            CloseDefaults();
            InDefaults = T == Wanted;
            if (InDefaults) {
                SeenDefaults = true;
                for (bool& W : Written)
                    W = false;
                // The header itself is pushed just below, hence the 1: in an empty section the new
                // lines go directly under it.
                InsertAt = Out.size() + 1;
            }
            Out.push_back(Line);
            continue;
        }
        if (InDefaults) {
            const std::string Key = KeyOf(T);
            bool Replaced = false;
            // The whole line is replaced, including other programs it listed. A key that occurs
            // twice is replaced at both places.
            for (std::size_t M = 0; M < std::size(MimeTypes) && !Replaced; ++M)
                if (Key == MimeTypes[M]) {
                    const bool Cr = !Line.empty() && Line.back() == '\r';
                    Out.push_back(DefaultLine(MimeTypes[M]) + (Cr ? "\r" : ""));
                    Written[M] = Replaced = true;
                }
            if (!Replaced)
                Out.push_back(Line);
            // Comments move the insertion point on, blank lines do not.
            if (!T.empty())
                InsertAt = Out.size();
            continue;
        }
        Out.push_back(Line);
    }
    CloseDefaults();

    if (!SeenDefaults) {
        // Sets the new section off by one blank line, unless the list is empty or already ends
        // with one.
        if (!Out.empty() && !Trimmed(Out.back()).empty())
            Out.push_back("");
        Out.push_back(Wanted);
        for (const char* M : MimeTypes)
            Out.push_back(DefaultLine(M));
    }

    std::string Text;
    for (const std::string& Line : Out)
        Text += Line + "\n";
    return Text;
}

void RegisterFileTypes(const std::string& ProgramPath, const XdgFolders& Folders)
{
    if (ProgramPath.empty())
        Fail("the program's own path is unknown");
    const std::string Applications = WithTrailingSlash(Folders.DataHome) + "applications/";
    const std::string MimeApps = WithTrailingSlash(Folders.ConfigHome) + "mimeapps.list";
    try {
        MakeFolders(Applications);
        ReplaceFile(Applications + DesktopEntryFileName, DesktopEntryText(ProgramPath));

        MakeFolders(WithTrailingSlash(Folders.ConfigHome));
        std::string Existing;
        const int LookUp = PathLookUpError(MimeApps);
        // An existing list that cannot be read is not replaced: its other lines would be lost.
        if (LookUp == 0 && !ReadSmallFile(MimeApps, Existing))
            Fail(MimeApps + " cannot be read");
        // ENOENT means there is no list yet: Existing stays empty and a new list is made.
        if (LookUp != 0 && LookUp != ENOENT)
            Fail(MimeApps + ": " + SystemErrorText(LookUp));
        ReplaceFile(MimeApps, MimeAppsWithDefaults(Existing));
    } catch (const EReplaceFile& E) {
        // Gives helper errors the common prefix. What Fail throws inside the try is an EFileTypes
        // already and passes this handler by.
        Fail(E.Message());
    }
}

} // namespace vendrel
