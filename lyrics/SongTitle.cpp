/*
 * Works out a song's title, artist and language from its MIDI texts and its file name.
 * SongHeadersOf collects the raw header texts, and SongTitleOf decodes them and tries the sources
 * in turn: karaoke titles, the first track's name, then the file name through TitleFromFileName.
 * Header values stay undecoded until SongTitleOf, because the encoding is known only there. Texts
 * are compared through CompareKey, so case, underscores and runs of blanks make no difference.
 */
#include "lyrics/SongTitle.h"

#include "song/cmpMidiData.h"
#include "song/unitMidiTrackStream.h"

#include <array>
#include <cctype>

namespace vendrel {

namespace {

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Control characters go, every run of blanks becomes one space, none at either end;
// in file names underscores are blanks too.
std::string Clean(std::string_view utf8, bool underscoreIsBlank = true)
{
    std::string out;
    out.reserve(utf8.size());
    bool pendingSpace = false;
    for (char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsSpace(c) || (underscoreIsBlank && c == '_')) {
            // A blank is only remembered here and written before the next kept character, so none
            // appears at either end: "  My__Song " becomes "My Song". Bytes from 0x80 up pass
            // through, which keeps multi-byte UTF-8 characters whole.
            pendingSpace = !out.empty();
            continue;
        }
        if (c < 0x20 || c == 0x7F)
            continue;
        if (pendingSpace)
            out += ' ';
        pendingSpace = false;
        out += ch;
    }
    return out;
}

std::string CleanText(std::string_view bytes, TLyricEncoding encoding)
{
    // Underscores stay as they are in texts from inside the song.
    return Clean(DecodeLyric(bytes, encoding), false);
}

// Names sequencers give a first track that say nothing about the song.
bool IsGenericTrackName(const std::string& name)
{
    static const std::array<std::string_view, 12> Generic = {
        "untitled", "tempo", "tempo track", "conductor", "conductor track", "track", "sequence",
        "midi", "new song", "song", "system", "meta"};
    // The key is in lower case with single spaces, so the entries above and the prefixes below
    // must be written that way too. "Track_1" arrives as "track 1".
    const std::string key = CompareKey(name);
    for (std::string_view g : Generic)
        if (key == g)
            return true;
    // "Track 1", "track 12", "Sequence 3", ...
    for (std::string_view prefix : {std::string_view("track "), std::string_view("sequence "),
                                    std::string_view("untitled ")}) {
        // The key must be longer than the prefix, so at least one character is tested. "track 12"
        // is generic, "track 12b" is not.
        if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0) {
            bool digits = true;
            for (std::size_t i = prefix.size(); i < key.size(); ++i)
                digits = digits && std::isdigit(static_cast<unsigned char>(key[i]));
            if (digits)
                return true;
        }
    }
    return false;
}

std::string_view FileNameOf(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The name without a short extension (".kar", ".mid", ".rmi", ".midi").
std::string_view StemOf(std::string_view name)
{
    const std::size_t dot = name.find_last_of('.');
    // The length counts the dot, so ".midi" with 5 is cut off, while the tail ". Song" in "No.
    // Song" has 6 and stays. A name that begins with its only dot is kept whole.
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 5)
        return name;
    return name.substr(0, dot);
}

// "07 Title", "07 - Title", "07. Title", "07) Title": the title without its number.
std::string DropTrackNumber(const std::string& text)
{
    std::size_t i = 0;
    // Up to four digits are read so that a fourth can be noticed: "1999 Song" gives 4 and is left
    // alone, "07 Song" gives 2 and goes on.
    while (i < text.size() && i < 4 && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == 0 || i > 3 || i >= text.size())
        return text;
    std::size_t j = i;
    if (text[j] == '.' || text[j] == ')' || text[j] == '-') {
        ++j;
    } else if (text[j] != ' ') {
        return text;  // "4ever", "2Pac - ..."
    }
    // Takes the rest of the separator: in "07 - Title" it skips from index 2 to the "T". If
    // nothing follows the number, the whole text is returned, so the title does not become empty.
    while (j < text.size() && (text[j] == ' ' || text[j] == '-' || text[j] == '.'))
        ++j;
    return j < text.size() ? text.substr(j) : text;
}

// Splits "A - B" at its first " - " (a dash with blanks on both sides).
bool SplitDash(const std::string& text, std::string& a, std::string& b)
{
    // Only the first dash splits, so "A - B - C" gives "A" and "B - C". Both outputs may have been
    // written even when the result is false, as when one half is blank.
    const std::size_t at = text.find(" - ");
    if (at == std::string::npos)
        return false;
    a = Clean(text.substr(0, at));
    b = Clean(text.substr(at + 3));
    return !a.empty() && !b.empty();
}

} // namespace

void AddKaraokeHeader(std::string_view text, TSongHeaders& headers)
{
    // The value starts at the third character. Titles and information lines keep the order of the
    // calls, on which SongTitleOf relies; for the language the first non-empty value wins.
    if (text.size() < 2 || text[0] != '@')
        return;
    const std::string value(text.substr(2));
    switch (text[1]) {
    case 'T':
    case 't':
        headers.Titles.push_back(value);
        break;
    case 'L':
        if (headers.Language.empty())
            headers.Language = value;
        break;
    case 'I':
        headers.Information.push_back(value);
        break;
    default:
        break;
    }
}

std::string FirstTrackNameOf(std::string_view name)
{
    // "@TMy Song" gives "My Song". Other texts starting with "@" are header lines and give an
    // empty name, which SongTitleOf passes over.
    if (name.size() >= 2 && name[0] == '@' && (name[1] == 'T' || name[1] == 't'))
        return std::string(name.substr(2));
    if (!name.empty() && name[0] == '@')
        return {};
    return std::string(name);
}

TSongHeaders SongHeadersOf(const TMidiData& song)
{
    constexpr uint8_t MetaText = 0x01;
    constexpr uint8_t MetaTrackName = 0x03;
    TSongHeaders headers;
    bool named = false;
    for (int32_t t = 0; t < song.TrackCount(); ++t) {
        const TMidiTrackStream* track = song.GetTrack(t);
        for (int32_t i = 0; track && i < track->EventCount; ++i) {
            const TTrackEvent& e = *track->GetEvent(i);
            // The first data byte is the meta type and the text follows it, so a length of at
            // least 1 keeps the subtraction below from wrapping around.
            if (e.Data.Status != StatusMeta || !e.Data.ExtData || e.DataLength < 1)
                continue;
            const uint8_t type = e.Data.ExtData[0];
            if (type != MetaText && type != MetaTrackName)
                continue;
            std::string_view text(reinterpret_cast<const char*>(e.Data.ExtData + 1), e.DataLength - 1u);
            text = text.substr(0, text.find('\0'));   // as the player captures a text
            AddKaraokeHeader(text, headers);
            // The first name event of track 0 decides, even if its name turns out empty.
            if (type == MetaTrackName && t == 0 && !named) {
                headers.TrackName = FirstTrackNameOf(text);
                named = true;
            }
        }
    }
    return headers;
}

bool IsKaraokeFileName(std::string_view path)
{
    const std::string_view name = FileNameOf(path);
    const std::size_t dot = name.find_last_of('.');
    // Four characters, dot included, so only three-letter extensions go on to the comparison.
    if (dot == std::string_view::npos || name.size() - dot != 4)
        return false;
    std::string ext(name.substr(dot + 1));
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "kar";
}

const char* FileNamePatternName(TFileNamePattern pattern)
{
    switch (pattern) {
    case TFileNamePattern::ArtistTitle: return "artist-title";
    case TFileNamePattern::TitleArtist: return "title-artist";
    case TFileNamePattern::TitleOnly: return "title";
    case TFileNamePattern::Automatic: break;
    }
    return "auto";
}

std::optional<TFileNamePattern> FileNamePatternFromName(std::string_view name)
{
    // Compares with the names FileNamePatternName gives, so the two functions cannot drift apart,
    // but a new pattern has to be added to this list as well. The match is exact, including case.
    for (TFileNamePattern p : {TFileNamePattern::Automatic, TFileNamePattern::ArtistTitle,
                               TFileNamePattern::TitleArtist, TFileNamePattern::TitleOnly})
        if (name == FileNamePatternName(p))
            return p;
    return std::nullopt;
}

std::string CompareKey(std::string_view utf8)
{
    // Underscores count as blanks here, so a title taken from a file name can equal one from a
    // header.
    std::string key = Clean(utf8);
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

TSongTitle TitleFromFileName(std::string_view path, TFileNamePattern pattern, const TKnownArtist& known)
{
    const std::string_view stem = StemOf(FileNameOf(path));
    const std::string name = Clean(DecodeLyric(stem));
    TSongTitle t;
    t.Source = TTitleSource::FileName;
    t.Title = name;
    // Returns before the number is dropped: with this pattern "07 Song" keeps its number.
    if (pattern == TFileNamePattern::TitleOnly)
        return t;
    const std::string numberless = DropTrackNumber(name);
    t.Title = numberless;
    std::string a, b;
    if (!SplitDash(numberless, a, b))
        return t;
    bool titleFirst = pattern == TFileNamePattern::TitleArtist;
    // The halves are swapped only when the second is a known artist and the first is not. If both
    // or neither are known, or there is no lookup, the artist is taken to come first.
    if (pattern == TFileNamePattern::Automatic && known)
        titleFirst = known(CompareKey(b)) && !known(CompareKey(a));
    t.Title = titleFirst ? a : b;
    t.Artist = titleFirst ? b : a;
    return t;
}

TSongTitle SongTitleOf(const TSongHeaders& headers, TLyricEncoding encoding, std::string_view path,
                       TFileNamePattern pattern, const TKnownArtist& known)
{
    TSongTitle t;
    t.Language = CleanText(headers.Language, encoding);
    const bool karaoke = IsKaraokeFileName(path);
    // Header titles count only for ".kar" files: the first non-empty one is the title, the second
    // the artist, and the loop stops there.
    for (std::size_t i = 0; karaoke && i < headers.Titles.size() && t.Artist.empty(); ++i) {
        std::string text = CleanText(headers.Titles[i], encoding);
        if (text.empty())
            continue;
        if (t.Title.empty())
            t.Title = std::move(text);
        else
            t.Artist = std::move(text);
    }
    if (!t.Title.empty()) {
        t.Source = TTitleSource::KaraokeHeader;
    } else {
        std::string name = CleanText(headers.TrackName, encoding);
        if (!name.empty() && !IsGenericTrackName(name)) {
            t.Title = std::move(name);
            t.Source = TTitleSource::TrackName;
        }
    }
    // Nothing usable in the song, so the file name supplies everything but the language, which is
    // carried over from the headers.
    if (t.Title.empty()) {
        TSongTitle fromName = TitleFromFileName(path, pattern, known);
        fromName.Language = std::move(t.Language);
        return fromName;
    }
    if (t.Artist.empty() && pattern != TFileNamePattern::TitleOnly) {
        // The file name may carry the artist beside the same title.
        std::string a, b;
        const std::string name = DropTrackNumber(Clean(DecodeLyric(StemOf(FileNameOf(path)))));
        if (SplitDash(name, a, b)) {
            // The half that equals the title shows which side the artist is on, whatever the
            // pattern says. With title "My Song", "03 Singer - my_song.kar" gives the artist
            // "Singer". If neither half matches, the artist stays empty.
            const std::string title = CompareKey(t.Title);
            if (CompareKey(b) == title)
                t.Artist = a;
            else if (CompareKey(a) == title)
                t.Artist = b;
        }
    }
    return t;
}

} // namespace vendrel
