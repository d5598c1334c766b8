#pragma once
// IniFile: a settings file in the Windows initialisation-file format, held in
// memory between Load and Save.
//
//   IniFile Ini;
//   Ini.Load(Path);                                   // missing or damaged: reads as empty
//   const int Top = Ini.ReadInteger("Position", "Top", 0);
//   Ini.WriteInteger("Position", "Top", 120);
//   Ini.Save(Path);                                   // replaces the file whole
//
// Format: "[Section]" lines, then "Key=Value" lines. Section and key names match
// without regard to ASCII case and the blanks around them; of duplicates the
// first one counts. Blanks around a value are not part of it, and one pair of
// quotes (" or ') around it is taken off, so values with outer blanks are written
// quoted. Every other line (comments, junk) is kept and written back as it was.
// Lines are written with CR LF; LF, CR LF and CR are read, and a UTF-8 byte order
// mark before the first line is skipped (and not written back). Texts are bytes, taken
// as they are. Window thread; one object is not shared between threads.

#include <string>
#include <vector>

namespace vendrel {

class IniFile {
public:
    // --- the file
    // Replaces the content by the file's; a missing, unreadable, non-regular or
    // oversized (over 4 MiB) file reads as empty. Never throws for the file's content.
    // Returns 0, or why the file was not read (ReadSmallFileReason: ENOENT when it
    // is missing).
    int Load(const std::string& Path);
    // The content as file text.
    std::string Text() const;
    // Parses Text in place of the content (what Load does with the file's bytes).
    void SetText(const std::string& Text);
    // Writes the content as the whole new file Path (write aside, flush, rename).
    // Throws EReplaceFile "Unable to write to <path>: <reason>".
    void Save(const std::string& Path) const;

    // --- reading: the default when the section or key is missing
    std::string ReadString(const std::string& Section, const std::string& Key,
                           const std::string& Default) const;
    // Signed 32-bit decimal, or hex after "$" or "0x"; anything else (empty, "12abc",
    // out of range) gives Default.
    int ReadInteger(const std::string& Section, const std::string& Key, int Default) const;
    // True for any integer other than 0; a value that is not an integer gives Default.
    bool ReadBool(const std::string& Section, const std::string& Key, bool Default) const;
    bool SectionExists(const std::string& Section) const;
    bool ValueExists(const std::string& Section, const std::string& Key) const;

    // --- writing: an existing key keeps its place; a new key goes to the end of its
    // section; a new section to the end of the file. Section and key are the
    // program's own names. A value holding a line break or a zero byte cannot be
    // stored in this format and is written empty, so it can never add lines.
    void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
    void WriteInteger(const std::string& Section, const std::string& Key, int Value);
    void WriteBool(const std::string& Section, const std::string& Key, bool Value);  // 1 or 0

    // The integer rule of ReadInteger on a value already taken from the file.
    static bool ParseInteger(const std::string& Text, int& Value);

private:
    struct Line {
        std::string Raw;    // the line as it is written back
        std::string Key;    // entries only
        std::string Value;  // entries only: the value without its outer blanks and quotes
        bool IsEntry = false;
    };
    struct Section {
        std::string Name;   // empty for the lines before the first section line
        std::string Raw;    // the section line as read; empty for the lines before it
        std::vector<Line> Lines;
    };

    const Line* FindEntry(const std::string& Section, const std::string& Key) const;
    Section& SectionFor(const std::string& Name);

    std::vector<Section> FSections;
};

} // namespace vendrel
