#include "lyrics/LyricScan.h"

#include "common/ShortStrings.h"
#include "song/ChordName.h"
#include "lyrics/LyricVoices.h"
#include "lyrics/midiRead.h"
#include "song/cmpMidiData.h"
#include "song/unitMidiTrackStream.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace vendrel {

namespace {

constexpr uint8_t MetaTrackName = 0x03;
constexpr uint8_t MetaCuePoint = 0x07;
constexpr uint8_t MetaSequencer = 0x7F;   // the XF chord events
constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr int LeadingEmptyLines = 3;
constexpr std::size_t MaxTextFileBytes = 16u << 20;

// ---- UTF-8 measures -------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsLeadByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// UTF-16 code units of valid UTF-8 text.
int Utf16Units(std::string_view s)
{
    int n = 0;
    for (char c : s) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80)
            n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

// ---- the lines ------------------------------------------------------------------

// A syllable's piece of a line: bytes From..From+Length of the line's text.
struct TPiece {
    std::size_t Syllable;
    std::size_t From;
    std::size_t Length;
};

struct TRawLine {
    std::string Text;
    std::vector<TPiece> Pieces;
};

// Collects lines from syllables' decoded texts with their marks.
class LineBuilder {
public:
    explicit LineBuilder(uint8_t kind) : FKind(kind) {}

    // Text: the syllable's decoded text. Index: the syllable it belongs to.
    void Add(std::size_t index, std::string_view text, std::string& shown)
    {
        if (FKind == MetaText) {
            if (!FStarted) {
                if (text.find('\\') == std::string_view::npos)
                    return;
                FStarted = true;
                // The texts before the first "\" are not shown; what stands before
                // the mark in this event is none of the lyric either.
                text.remove_prefix(text.find('\\'));
            }
            if (!text.empty() && text.front() == '@')
                return;
        }
        // The LF of a CR LF pair split over two events: its line has ended already.
        if (FEndedWithCR && !text.empty() && text.front() == LF)
            text.remove_prefix(1);
        if (!text.empty())
            FEndedWithCR = text.back() == CR;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const bool slash = c == '/' || c == '\\';
            const bool mark = c == CR || c == LF || (slash && (FKind == MetaText || i == 0));
            if (!mark) {
                std::size_t end = i + 1;
                while (end < text.size() && text[end] != CR && text[end] != LF &&
                       !(FKind == MetaText && (text[end] == '/' || text[end] == '\\')))
                    ++end;
                Append(index, text.substr(i, end - i));
                shown.append(text.substr(i, end - i));
                i = end - 1;
                continue;
            }
            if (c == CR && i + 1 < text.size() && text[i + 1] == LF)
                ++i;
            if (c == '\\')
                Paragraph();
            else
                EndLine();
        }
    }

    // Text events: each track's last line ends with it, and the next track starts afresh.
    void EndOfTrack()
    {
        if (FKind != MetaText)
            return;
        if (FStarted && !FCurrent.Text.empty())
            EndLine();
        FCurrent = {};
        FStarted = false;
        FEndedWithCR = false;
    }

    std::vector<TRawLine> Finish()
    {
        if (!FCurrent.Text.empty())
            EndLine();
        return std::move(FLines);
    }

private:
    void Append(std::size_t index, std::string_view text)
    {
        FCurrent.Pieces.push_back({index, FCurrent.Text.size(), text.size()});
        FCurrent.Text.append(text);
    }
    void EndLine()
    {
        FLines.push_back(std::move(FCurrent));
        FCurrent = {};
    }
    void Paragraph()
    {
        if (!FCurrent.Text.empty())
            EndLine();
        EndLine();
    }

    uint8_t FKind;
    std::vector<TRawLine> FLines;
    TRawLine FCurrent;
    bool FStarted = false;      // text events: this track has had its first "\"
    bool FEndedWithCR = false;
};

// Whether syllable I repeats the one before it: the same text at the same tick in
// the same track, a second voice singing the same syllable.
bool RepeatsTheOneBefore(const std::vector<TLyricSyllable>& syllables, std::size_t i)
{
    if (i == 0)
        return false;
    const TLyricSyllable& a = syllables[i - 1];
    const TLyricSyllable& b = syllables[i];
    return a.Track == b.Track && a.Tick == b.Tick && a.Bytes == b.Bytes;
}

// Where the long-line rule breaks Line: the byte offsets at which new lines start.
std::vector<std::size_t> LongLineBreaks(const TRawLine& line)
{
    const std::string& s = line.Text;
    std::vector<std::size_t> chars;   // byte offset of each character
    for (std::size_t i = 0; i < s.size(); ++i)
        if (IsLeadByte(s[i]))
            chars.push_back(i);
    std::size_t shownChars = chars.size();   // without the blanks at the end
    while (shownChars > 0 && s[chars[shownChars - 1]] == ' ')
        --shownChars;
    std::vector<bool> syllableStart(chars.size() + 1, false);
    for (const TPiece& p : line.Pieces) {
        const auto at = std::lower_bound(chars.begin(), chars.end(), p.From);
        syllableStart[std::size_t(at - chars.begin())] = true;
    }
    const auto wordStart = [&](std::size_t k) { return s[chars[k - 1]] == ' ' && s[chars[k]] != ' '; };

    std::vector<std::size_t> breaks;
    std::size_t from = 0;
    while (shownChars - from > std::size_t(MaxLyricLineChars)) {
        const std::size_t last = from + MaxLyricLineChars;   // the character after a full line
        std::size_t word = 0, syllableWord = 0, syllable = 0;
        for (std::size_t k = last; k > from; --k) {
            if (wordStart(k)) {
                if (!word)
                    word = k;
                if (syllableStart[k] && !syllableWord)
                    syllableWord = k;
            }
            if (syllableStart[k] && !syllable)
                syllable = k;
        }
        // A syllable that goes on across a blank is cut only when no word ends at
        // a syllable's end; a line of one long word is cut where a syllable starts.
        std::size_t at = syllableWord ? syllableWord : word ? word : syllable ? syllable : last;
        breaks.push_back(chars[at]);
        from = at;
    }
    return breaks;
}

// The raw lines as view lines: long ones broken, the leading empty ones dropped, and
// each syllable's first piece placed.
void PlaceLines(std::vector<TRawLine> raw, TLyricLayout& layout)
{
    int dropped = 0;
    std::size_t first = 0;
    while (first < raw.size() && dropped < LeadingEmptyLines && raw[first].Text.empty()) {
        ++first;
        ++dropped;
    }
    for (std::size_t r = first; r < raw.size(); ++r) {
        const TRawLine& line = raw[r];
        std::vector<std::size_t> starts = LongLineBreaks(line);
        starts.insert(starts.begin(), 0);
        const int firstIndex = int(layout.Lines.size());
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : line.Text.size();
            layout.Lines.push_back(line.Text.substr(starts[k], end - starts[k]));
        }
        for (const TPiece& p : line.Pieces) {
            TLyricSyllable& s = layout.Syllables[p.Syllable];
            if (s.Line >= 0 || p.Length == 0)
                continue;
            const std::size_t k = std::size_t(std::upper_bound(starts.begin(), starts.end(), p.From) - starts.begin()) - 1;
            const std::size_t lineEnd = k + 1 < starts.size() ? starts[k + 1] : line.Text.size();
            const std::string& text = layout.Lines[std::size_t(firstIndex) + k];
            std::size_t from = p.From - starts[k];
            std::size_t length = std::min(p.Length, lineEnd - p.From);
            // The blanks around a syllable are no part of what is sung.
            while (length > 0 && IsBlank(text[from])) {
                ++from;
                --length;
            }
            while (length > 0 && IsBlank(text[from + length - 1]))
                --length;
            if (length == 0)
                continue;
            s.Line = firstIndex + int(k);
            s.ByteStart = int(from);
            s.ByteLength = int(length);
            s.Start = Utf16Units(std::string_view(text).substr(0, from));
            s.Length = Utf16Units(std::string_view(text).substr(from, length));
        }
    }
    // A repeated syllable is shown once; the repetition stands where the first does.
    for (std::size_t i = 0; i < layout.Syllables.size(); ++i) {
        if (layout.Syllables[i].Voice != FirstVoice || !RepeatsTheOneBefore(layout.Syllables, i))
            continue;
        TLyricSyllable& s = layout.Syllables[i];
        const TLyricSyllable& first = layout.Syllables[i - 1];
        s.Text = first.Text;
        s.Line = first.Line;
        s.Start = first.Start;
        s.Length = first.Length;
        s.ByteStart = first.ByteStart;
        s.ByteLength = first.ByteLength;
    }
}

// An event's text for the view: up to a zero byte, decoded, a UTF-8 byte-order mark dropped.
std::string ShownBytes(const std::string& bytes, TLyricEncoding encoding)
{
    std::string_view b(bytes);
    if (const std::size_t zero = b.find('\0'); zero != std::string_view::npos)
        b = b.substr(0, zero);
    TLyricEncoding bom;
    if (encoding == TLyricEncoding::Utf8 && ByteOrderMark(b, &bom) == 3)
        b.remove_prefix(3);
    return DecodeLyric(b, encoding);
}

// The lines of Syllables (file order, one kind), decoded in Encoding: the first
// voice's only (a second voice gets lines of its own, AddSecondVoiceLines).
std::vector<TRawLine> BuildLines(std::vector<TLyricSyllable>& syllables, uint8_t kind, TLyricEncoding encoding)
{
    LineBuilder builder(kind);
    for (std::size_t i = 0; i < syllables.size(); ++i) {
        if (i > 0 && syllables[i].Track != syllables[i - 1].Track)
            builder.EndOfTrack();
        if (syllables[i].Voice != FirstVoice || RepeatsTheOneBefore(syllables, i))
            continue;
        const std::string decoded = ShownBytes(syllables[i].Bytes, encoding);
        builder.Add(i, decoded, syllables[i].Text);
    }
    builder.EndOfTrack();
    return builder.Finish();
}

// A second voice's syllable as its line shows it: decoded, without line marks; a
// mark that ended it leaves a blank, so the next word stands apart.
std::string SecondVoiceText(const std::string& bytes, TLyricEncoding encoding)
{
    std::string text = ShownBytes(bytes, encoding);
    bool ended = false;
    if (!text.empty() && (text.front() == '/' || text.front() == '\\'))
        text.erase(0, 1);
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == CR || text[i] == LF) {
            text.erase(i, 1);
            ended = i == text.size();
        } else {
            ++i;
        }
    }
    if (ended && !text.empty() && !IsBlank(text.back()))
        text += ' ';
    return text;
}

// Gives the second voice's syllables lines of their own: each one joins the line
// under the first voice's line sung at its moment (the line of the last first-voice
// syllable at or before its tick), in the order sung. The lines after get new
// indexes; LineVoices says which voice each line is.
void AddSecondVoiceLines(TLyricLayout& layout, TLyricEncoding encoding)
{
    auto& syllables = layout.Syllables;
    layout.LineVoices.assign(layout.Lines.size(), FirstVoice);
    std::vector<std::size_t> firsts, seconds;
    for (std::size_t i = 0; i < syllables.size(); ++i) {
        if (syllables[i].Voice == FirstVoice && syllables[i].Line >= 0)
            firsts.push_back(i);
        else if (syllables[i].Voice == SecondVoice)
            seconds.push_back(i);
    }
    if (seconds.empty() || firsts.empty()) {
        for (std::size_t i : seconds)
            syllables[i].Voice = FirstVoice;   // nobody to sing beside: shown nowhere, as before
        return;
    }
    const auto byTick = [&](std::size_t a, std::size_t b) { return syllables[a].Tick < syllables[b].Tick; };
    std::stable_sort(firsts.begin(), firsts.end(), byTick);
    std::stable_sort(seconds.begin(), seconds.end(), byTick);

    // Each line's second-voice text and the pieces of it.
    struct TPart {
        std::string Text;
        std::vector<TPiece> Pieces;
    };
    std::vector<TPart> parts(layout.Lines.size());
    std::size_t f = 0;
    for (std::size_t i : seconds) {
        while (f + 1 < firsts.size() && syllables[firsts[f + 1]].Tick <= syllables[i].Tick)
            ++f;
        TPart& part = parts[std::size_t(syllables[firsts[f]].Line)];
        TLyricSyllable& s = syllables[i];
        s.Text = SecondVoiceText(s.Bytes, encoding);
        part.Pieces.push_back({i, part.Text.size(), s.Text.size()});
        part.Text += s.Text;
    }

    std::vector<std::string> lines;
    std::vector<uint8_t> voices;
    std::vector<int> moved(layout.Lines.size());
    for (std::size_t l = 0; l < layout.Lines.size(); ++l) {
        moved[l] = int(lines.size());
        lines.push_back(std::move(layout.Lines[l]));
        voices.push_back(FirstVoice);
        TPart& part = parts[l];
        if (part.Pieces.empty())
            continue;
        const int index = int(lines.size());
        for (const TPiece& p : part.Pieces) {
            TLyricSyllable& s = syllables[p.Syllable];
            std::size_t from = p.From, length = p.Length;
            while (length > 0 && IsBlank(part.Text[from])) {
                ++from;
                --length;
            }
            while (length > 0 && IsBlank(part.Text[from + length - 1]))
                --length;
            if (length == 0)
                continue;
            s.Line = index;
            s.ByteStart = int(from);
            s.ByteLength = int(length);
            s.Start = Utf16Units(std::string_view(part.Text).substr(0, from));
            s.Length = Utf16Units(std::string_view(part.Text).substr(from, length));
        }
        lines.push_back(std::move(part.Text));
        voices.push_back(SecondVoice);
    }
    for (TLyricSyllable& s : syllables)
        if (s.Voice == FirstVoice && s.Line >= 0)
            s.Line = moved[std::size_t(s.Line)];
    layout.Lines = std::move(lines);
    layout.LineVoices = std::move(voices);
    layout.Voices = 2;
}

std::string JoinedBytes(const std::vector<TLyricSyllable>& syllables)
{
    std::size_t size = 0;
    for (const TLyricSyllable& s : syllables)
        size += s.Bytes.size() + 1;
    std::string all;
    all.reserve(size);
    for (const TLyricSyllable& s : syllables) {
        all += s.Bytes;
        all += LF;
    }
    return all;
}

// Splits a text file's text at CR LF, LF and CR; a line end at the very end adds no line.
std::vector<TRawLine> FileLines(const std::string& text)
{
    std::vector<TRawLine> lines;
    TRawLine line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == CR || c == LF) {
            if (c == CR && i + 1 < text.size() && text[i + 1] == LF)
                ++i;
            lines.push_back(std::move(line));
            line = {};
        } else {
            line.Text += c;
        }
    }
    if (!line.Text.empty())
        lines.push_back(std::move(line));
    return lines;
}

} // namespace

namespace {

// Gathers what the scan looks for from meta events handed in file order (tracks in
// order, each track's events in order), then makes the layout.
class MetaCollector {
public:
    void Add(unsigned track, int64_t tick, uint8_t type, std::string& text)
    {
        switch (type) {
        case MetaCuePoint:
            if (UpperCaseGerman(ToShort(text)).find("$LYRC") != std::string::npos)
                FLayout.Source.ShowChords = true;
            break;
        case MetaSequencer:
            if (!FChordFound) {
                FLayout.FirstChord = ChordName(text, TChordTypeTest::LyricWindow);
                FChordFound = !FLayout.FirstChord->empty();
            }
            break;
        case MetaTrackName:
            // Some karaoke makers put their "@T" headers in track names.
            AddKaraokeHeader(text, FLayout.Headers);
            if (track == 0 && !FTrackNamed) {
                FLayout.Headers.TrackName = FirstTrackNameOf(text);
                FTrackNamed = true;
            }
            break;
        case MetaLyric:
        case MetaText: {
            if (type == MetaText)
                AddKaraokeHeader(text, FLayout.Headers);
            TLyricSyllable s;
            s.Tick = int32_t(std::clamp<int64_t>(tick, 0, INT32_MAX));
            s.Kind = type;
            s.Track = uint16_t(track);
            s.Bytes.swap(text);
            (type == MetaLyric ? FLyrics : FTexts).push_back(std::move(s));
            break;
        }
        default:
            break;
        }
    }

    TLyricLayout Finish(std::optional<TLyricEncoding> encoding)
    {
        TLyricLayout layout = std::move(FLayout);
        if (!FLyrics.empty())
            layout.Source.Source = LyricSourceLyrics;
        else if (!FTexts.empty())
            layout.Source.Source = LyricSourceText;
        else
            return layout;
        layout.Syllables = std::move(layout.Source.Source == LyricSourceLyrics ? FLyrics : FTexts);
        const uint8_t kind = layout.Source.Source == LyricSourceLyrics ? MetaLyric : MetaText;

        layout.Encoding = encoding ? *encoding : DetectLyricEncoding(JoinedBytes(layout.Syllables));
        if (kind == MetaLyric) {
            const std::vector<uint8_t> voices = SplitVoices(layout.Syllables);
            for (std::size_t i = 0; i < voices.size(); ++i)
                layout.Syllables[i].Voice = voices[i];
        }
        PlaceLines(BuildLines(layout.Syllables, kind, layout.Encoding), layout);
        AddSecondVoiceLines(layout, layout.Encoding);
        // The order of singing; lines were made in file order (already the same for
        // a song with one lyric track).
        const auto earlier = [](const TLyricSyllable& a, const TLyricSyllable& b) { return a.Tick < b.Tick; };
        if (!std::is_sorted(layout.Syllables.begin(), layout.Syllables.end(), earlier))
            std::stable_sort(layout.Syllables.begin(), layout.Syllables.end(), earlier);
        return layout;
    }

private:
    TLyricLayout FLayout;
    std::vector<TLyricSyllable> FLyrics;
    std::vector<TLyricSyllable> FTexts;
    bool FChordFound = false;
    bool FTrackNamed = false;   // the first track's first name is taken
};

} // namespace

TLyricLayout ScanLyricLayout(const std::string& fileName, std::optional<TLyricEncoding> encoding,
                             midiRead::TRunningStatus* carry)
{
    MetaCollector collector;
    // One pass over the file: the cue, the first chord and both kinds of events.
    // The status left for the caller's next file is handed back also when the scan
    // fails half-way, as far as it got.
    midiRead::TMidiReader reader(carry ? *carry : midiRead::TRunningStatus{});
    struct HandBack {
        midiRead::TMidiReader& Reader;
        midiRead::TRunningStatus* Carry;
        ~HandBack()
        {
            if (Carry)
                *Carry = Reader.Carry();
        }
    } handBack{reader, carry};
    if (reader.OpenMidiFile(fileName)) {
        const midiRead::TMidiFileHeader header = reader.ReadFileHeader();
        midiRead::TMidiReadEvent e;
        for (unsigned track = 0; track < header.TrackCount; ++track) {
            reader.ReadTrackHeader();
            int64_t tick = 0;
            // Only meta events matter here; an empty track chunk ends at once.
            while (reader.ReadToNextMeta(e, tick))
                collector.Add(track, tick, e.MetaType, e.Text);
        }
    }
    // The events are copied out; a big song's image is not kept while lines are made.
    reader.ReleaseImage();
    return collector.Finish(encoding);
}

TLyricLayout LyricLayoutOf(const TMidiData& song, std::optional<TLyricEncoding> encoding)
{
    MetaCollector collector;
    std::string text;
    for (int32_t t = 0; t < song.TrackCount(); ++t) {
        const TMidiTrackStream* track = song.GetTrack(t);
        for (int32_t i = 0; i < track->EventCount; ++i) {
            const TTrackEvent* e = track->GetEvent(i);
            if (e->Data.Status != StatusMeta || e->DataLength < 1 || e->Data.ExtData == nullptr)
                continue;
            const uint8_t* block = e->Data.ExtData;
            text.assign(reinterpret_cast<const char*>(block) + 1, std::size_t(e->DataLength) - 1);
            collector.Add(unsigned(t), int32_t(e->Time), block[0], text);
        }
    }
    return collector.Finish(encoding);
}

bool ReadLyricTextFile(const std::string& fileName, TLyricLayout& layout, std::optional<TLyricEncoding> encoding)
{
    layout = TLyricLayout{};
    std::string bytes;
    if (fileName.empty() || !ReadSmallFile(fileName, bytes, MaxTextFileBytes))
        return false;
    layout.Encoding = encoding ? *encoding : DetectLyricEncoding(bytes);
    // UTF-16 reads its own mark (it tells the byte order); any other mark is no text.
    const std::string text = layout.Encoding == TLyricEncoding::Utf16
                                 ? DecodeLyric(bytes, TLyricEncoding::Utf16)
                                 : DecodeLyric(std::string_view(bytes).substr(ByteOrderMark(bytes)), layout.Encoding);
    std::vector<TRawLine> lines = FileLines(text);
    for (const TRawLine& line : lines) {
        std::vector<std::size_t> starts = LongLineBreaks(line);
        starts.insert(starts.begin(), 0);
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : line.Text.size();
            layout.Lines.push_back(line.Text.substr(starts[k], end - starts[k]));
        }
    }
    return true;
}

std::vector<std::string> LyricLinesOf(const std::vector<std::string>& texts, uint8_t kind, TLyricEncoding encoding)
{
    TLyricLayout layout;
    for (const std::string& t : texts) {
        TLyricSyllable s;
        s.Kind = kind;
        s.Bytes = t;
        layout.Syllables.push_back(std::move(s));
    }
    PlaceLines(BuildLines(layout.Syllables, kind, encoding), layout);
    return layout.Lines;
}

TLyricSourceScan DetectLyricSource(const std::string& fileName)
{
    return ScanLyricLayout(fileName).Source;
}

std::optional<std::string> FindFirstChord(const std::string& fileName)
{
    return ScanLyricLayout(fileName).FirstChord;
}

std::string LyricTextFileName(const std::string& songFileName)
{
    std::filesystem::path path(songFileName);
    path.replace_extension(".txt");
    return path.string();
}

std::string SyllableKey(const std::string& bytes)
{
    std::string key = bytes.substr(0, bytes.find('\0'));
    std::erase(key, CR);
    std::erase(key, LF);
    return TrimLeadingSpaces(TrimSpacesAndTabs(ToShort(key)));
}

} // namespace vendrel
