/*
 * Parses settings text into sections of lines, keeping each line's raw text beside its decoded key
 * and value, so that lines the program never writes go back out unaltered. SetText fills
 * FSections, whose element 0 holds what precedes the first section line; lookups start at index 1
 * and so never find an entry there. Reads go through FindEntry, and numbers and booleans then
 * through ParseInteger. Writes end in WriteString, which changes memory alone until Save is
 * called.
 */
#include "session/IniFile.h"

#include "platform/AtomicFile.h"

#include <cstdint>

namespace vendrel {

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

std::string Trimmed(const std::string& S)
{
    std::size_t From = 0, To = S.size();
    while (From < To && IsBlank(S[From]))
        ++From;
    while (To > From && IsBlank(S[To - 1]))
        --To;
    return S.substr(From, To - From);
}

// Works on ASCII letters alone, whatever the locale, so the bytes of UTF-8 letters pass through
// unchanged.
char Lower(char C) { return (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C; }

bool SameName(const std::string& A, const std::string& B)
{
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (Lower(A[I]) != Lower(B[I]))
            return false;
    return true;
}

bool IsQuote(char C) { return C == '"' || C == '\''; }

// The value as the program sees it: outer blanks off, then one pair of quotes.
std::string DecodeValue(const std::string& Stored)
{
    std::string V = Trimmed(Stored);
    // The size test keeps a lone quote character, which is front and back at once, from counting
    // as a pair. Only one pair goes: ""a"" becomes "a", quotes included.
    if (V.size() >= 2 && IsQuote(V.front()) && V.back() == V.front())
        V = V.substr(1, V.size() - 2);
    return V;
}

// The value as it is stored, so that DecodeValue gives it back.
std::string EncodeValue(const std::string& Value)
{
    // The length 3 is needed because the literal contains a zero byte, at which a string built
    // from the pointer alone would end.
    if (Value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return std::string();
    const bool OuterBlank = !Value.empty() && (IsBlank(Value.front()) || IsBlank(Value.back()));
    // A value that itself starts and ends with the same quote gets a second pair, since
    // DecodeValue would otherwise take off its own.
    const bool LooksQuoted = Value.size() >= 2 && IsQuote(Value.front()) && Value.back() == Value.front();
    return (OuterBlank || LooksQuoted) ? "\"" + Value + "\"" : Value;
}

int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

} // namespace

// Value is written only on success. The sign comes before the hex prefix, so "-$10" gives -16.
bool IniFile::ParseInteger(const std::string& Text, int& Value)
{
    const std::string S = Trimmed(Text);
    std::size_t I = 0;
    bool Negative = false;
    if (I < S.size() && (S[I] == '+' || S[I] == '-'))
        Negative = S[I++] == '-';
    int Base = 10;
    if (I < S.size() && S[I] == '$') {
        Base = 16;
        ++I;
    } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
        Base = 16;
        I += 2;
    }
    // Nothing is left after the sign and prefix, as in "", "-", "$" or "0x", so there is no
    // number.
    if (I == S.size())
        return false;
    int64_t Magnitude = 0;
    for (; I < S.size(); ++I) {
        const int D = Base == 16 ? HexDigit(S[I]) : (S[I] >= '0' && S[I] <= '9' ? S[I] - '0' : -1);
        if (D < 0)
            return false;
        Magnitude = Magnitude * Base + D;
        // Testing after each digit keeps Magnitude within 32 bits before the next multiplication,
        // so a digit string of any length cannot overflow the 64-bit sum.
        if (Magnitude > 0xFFFFFFFFLL)
            return false;
    }
    // Hex spells the 32 bits ("$FFFFFFFF" is -1); decimal must fit as it stands.
    int64_t V = Base == 16 ? int64_t(int32_t(uint32_t(Magnitude))) : Magnitude;
    if (Negative)
        V = -V;
    // The range is tested after the sign is applied, which lets "-2147483648" through while
    // "2147483648" fails. "-$80000000" fails too: the hex digits already mean -2147483648, and
    // negating that leaves the range.
    if (V < INT32_MIN || V > INT32_MAX)
        return false;
    Value = int(V);
    return true;
}

int IniFile::Load(const std::string& Path)
{
    std::string Content;
    const int Reason = ReadSmallFileReason(Path, Content);
    // Runs after a failed read as well, so sections from an earlier Load do not survive it.
    SetText(Content);
    return Reason;
}

void IniFile::SetText(const std::string& Text)
{
    FSections.clear();
    // The nameless section must exist before any line is parsed, because lines are appended to
    // FSections.back().
    FSections.push_back(Section{});
    // A UTF-8 byte order mark (as editors on other systems write one) is no part of
    // the first line; it would hide the first section's name. Every mark is skipped
    // (a file saved twice by such editors has two), so the text written back reads
    // back the same.
    static constexpr char Utf8Bom[] = "\xEF\xBB\xBF";
    std::size_t From = 0;
    while (Text.compare(From, sizeof Utf8Bom - 1, Utf8Bom) == 0)
        From += sizeof Utf8Bom - 1;
    while (From < Text.size()) {
        std::size_t End = Text.find_first_of("\r\n", From);
        if (End == std::string::npos)
            End = Text.size();
        const std::string Raw = Text.substr(From, End - From);
        // CR LF, LF or CR ends the line.
        From = End;
        // Two separate tests take CR LF as one line end, and a lone CR or LF as one each. An empty
        // line between two ends is stored like any other.
        if (From < Text.size() && Text[From] == '\r')
            ++From;
        if (From < Text.size() && Text[From] == '\n')
            ++From;

        const std::string T = Trimmed(Raw);
        if (!T.empty() && T.front() == '[') {
            const std::size_t Close = T.find(']');
            Section S;
            // Without a closing bracket the rest of the line is the name: "[Position" opens
            // Position. Text behind the bracket survives in Raw only.
            S.Name = Trimmed(T.substr(1, Close == std::string::npos ? std::string::npos : Close - 1));
            S.Raw = Raw;
            FSections.push_back(std::move(S));
            continue;
        }
        Line L;
        L.Raw = Raw;
        // The first equals sign divides the line, so "a=b=c" is key a with value "b=c". A line
        // such as "=5" has no key and is kept as plain text.
        const std::size_t Equals = T.find('=');
        if (!T.empty() && T.front() != ';' && T.front() != '#' && Equals != std::string::npos) {
            L.Key = Trimmed(T.substr(0, Equals));
            L.Value = DecodeValue(T.substr(Equals + 1));
            L.IsEntry = !L.Key.empty();
        }
        FSections.back().Lines.push_back(std::move(L));
    }
}

std::string IniFile::Text() const
{
    std::string Out;
    for (const Section& S : FSections) {
        // Only the nameless section has an empty Raw; a section line holds at least its bracket.
        if (!S.Raw.empty())
            Out += S.Raw + "\r\n";
        for (const Line& L : S.Lines)
            Out += L.Raw + "\r\n";
    }
    return Out;
}

void IniFile::Save(const std::string& Path) const
{
    ReplaceFile(Path, Text());
}

// The result points into FSections and is valid only until the content is next changed.
const IniFile::Line* IniFile::FindEntry(const std::string& SectionName, const std::string& Key) const
{
    for (std::size_t I = 1; I < FSections.size(); ++I) {
        if (!SameName(FSections[I].Name, SectionName))
            continue;
        for (const Line& L : FSections[I].Lines)
            if (L.IsEntry && SameName(L.Key, Key))
                return &L;
        return nullptr;  // only the first section of that name counts
    }
    return nullptr;
}

IniFile::Section& IniFile::SectionFor(const std::string& Name)
{
    // On an object that was never loaded, this puts the nameless section at index 0, so the new
    // section lands at index 1, where lookups begin. The returned reference lasts until another
    // section is added.
    if (FSections.empty())
        FSections.push_back(Section{});
    for (std::size_t I = 1; I < FSections.size(); ++I)
        if (SameName(FSections[I].Name, Name))
            return FSections[I];
    Section S;
    S.Name = Name;
    S.Raw = "[" + Name + "]";
    FSections.push_back(std::move(S));
    return FSections.back();
}

std::string IniFile::ReadString(const std::string& SectionName, const std::string& Key,
                                const std::string& Default) const
{
    const Line* L = FindEntry(SectionName, Key);
    return L ? L->Value : Default;
}

int IniFile::ReadInteger(const std::string& SectionName, const std::string& Key, int Default) const
{
    const Line* L = FindEntry(SectionName, Key);
    int Value = 0;
    return (L && ParseInteger(L->Value, Value)) ? Value : Default;
}

bool IniFile::ReadBool(const std::string& SectionName, const std::string& Key, bool Default) const
{
    return ReadInteger(SectionName, Key, Default ? 1 : 0) != 0;
}

bool IniFile::SectionExists(const std::string& SectionName) const
{
    for (std::size_t I = 1; I < FSections.size(); ++I)
        if (SameName(FSections[I].Name, SectionName))
            return true;
    return false;
}

bool IniFile::ValueExists(const std::string& SectionName, const std::string& Key) const
{
    return FindEntry(SectionName, Key) != nullptr;
}

void IniFile::WriteString(const std::string& SectionName, const std::string& Key, const std::string& Value)
{
    Section& S = SectionFor(SectionName);
    Line Entry;
    Entry.Key = Key;
    Entry.Raw = Key + "=" + EncodeValue(Value);
    // Encoding and decoding here makes a read before Save give what a read after reloading would;
    // a value with a line break reads as empty at once.
    Entry.Value = DecodeValue(EncodeValue(Value));
    Entry.IsEntry = true;
    std::size_t After = 0;  // behind the last entry, so blank lines closing the section stay last
    for (std::size_t I = 0; I < S.Lines.size(); ++I) {
        if (!S.Lines[I].IsEntry)
            continue;
        if (SameName(S.Lines[I].Key, Key)) {
            // The key keeps the file's spelling, and the first match is the one replaced, as it is
            // the one FindEntry returns.
            Entry.Key = S.Lines[I].Key;
            Entry.Raw = S.Lines[I].Key + "=" + EncodeValue(Value);
            S.Lines[I] = std::move(Entry);
            return;
        }
        After = I + 1;
    }
    // With the lines "A=1", a comment, "B=2" and a blank one, After is 3 and the new entry goes
    // above the blank. In a section without entries it is 0, directly under the section line.
    S.Lines.insert(S.Lines.begin() + std::ptrdiff_t(After), std::move(Entry));
}

void IniFile::WriteInteger(const std::string& SectionName, const std::string& Key, int Value)
{
    WriteString(SectionName, Key, std::to_string(Value));
}

void IniFile::WriteBool(const std::string& SectionName, const std::string& Key, bool Value)
{
    WriteString(SectionName, Key, Value ? "1" : "0");
}

} // namespace vendrel
