#include "lyrics/LyricScan.h"

#include "common/ShortStrings.h"
#include "lyrics/ChordName.h"
#include "lyrics/midiRead.h"

#include <filesystem>

namespace vendrel {

namespace {

constexpr uint8_t MetaStatus = 0xFF;
constexpr uint8_t MetaText = 0x01;
constexpr uint8_t MetaLyric = 0x05;
constexpr uint8_t MetaCuePoint = 0x07;
constexpr uint8_t MetaSequencer = 0x7F;   // the XF chord events
constexpr char CR = '\r';
constexpr char LF = '\n';

bool IsMeta(const midiRead::TMidiReadEvent& e, uint8_t type)
{
    return e.Status == MetaStatus && e.MetaType == type;
}

bool Contains(const std::string& s, char c) { return s.find(c) != std::string::npos; }

// Reads every event of every track in order and hands each to Visit, which returns
// false to stop the scan. False when the file could not be loaded. An empty track
// chunk ends at once: the end is tested before each event.
template <class Visitor>
bool ForEachEvent(const std::string& fileName, Visitor&& visit)
{
    if (!midiRead::OpenMidiFile(fileName))
        return false;
    const midiRead::TMidiFileHeader header = midiRead::ReadFileHeader();
    midiRead::TMidiReadEvent e;
    for (unsigned track = 0; track < header.TrackCount; ++track) {
        midiRead::ReadTrackHeader();
        while (!midiRead::EndOfTrack()) {
            if (midiRead::ReadEvent(e) && !visit(track, e))
                return true;
        }
        visit.EndOfTrack();
    }
    return true;
}

// Adapts a plain callable to the visitor ForEachEvent expects.
template <class F>
struct EventsOnly {
    F Visit;
    bool operator()(unsigned, const midiRead::TMidiReadEvent& e) { return Visit(e); }
    void EndOfTrack() {}
};
template <class F>
EventsOnly(F) -> EventsOnly<F>;

// Lyric events: a CR or LF in an event ends the line.
class LyricEventLines {
public:
    explicit LyricEventLines(std::vector<std::string>& lines) : FLines(lines) {}

    bool operator()(unsigned, const midiRead::TMidiReadEvent& e)
    {
        if (!IsMeta(e, MetaLyric))
            return true;
        std::string text = e.Text;
        // The LF of a CR LF pair split over two events: its line has ended already.
        if (FEndedWithCR && !text.empty() && text.front() == LF)
            text.erase(0, 1);
        if (!e.Text.empty())
            FEndedWithCR = false;
        FPending += text;
        if (Contains(text, CR) || Contains(text, LF)) {
            FLines.push_back(FPending);
            FPending.clear();
            FEndedWithCR = text.back() == CR;
        }
        return true;
    }
    void EndOfTrack() {}
    // Whatever is still pending at the end of the song is its last line.
    void Finish()
    {
        if (!FPending.empty())
            FLines.push_back(FPending);
    }

private:
    std::vector<std::string>& FLines;
    std::string FPending;
    bool FEndedWithCR = false;
};

// Text events of karaoke files: '@' information texts before the first '\', '\' a
// new paragraph, '/' a new line.
class TextEventLines {
public:
    explicit TextEventLines(std::vector<std::string>& lines) : FLines(lines) {}

    bool operator()(unsigned, const midiRead::TMidiReadEvent& e)
    {
        if (!IsMeta(e, MetaText))
            return true;
        std::string pending = e.Text;
        if (Contains(pending, '\\')) {
            FStarted = true;
            pending = CR + pending.substr(1);
        }
        if (!FStarted)
            return true;
        if (!Contains(pending, '/')) {
            FLine += pending;
        } else {
            pending.erase(0, 1);
            if (!Contains(pending, '@'))
                FLines.push_back(FLine);
            FLine = pending;
        }
        return true;
    }
    void EndOfTrack()
    {
        if (FStarted) {
            FLines.push_back(FLine);
            FLine.clear();
            FStarted = false;
        }
    }
    void Finish() {}

private:
    std::vector<std::string>& FLines;
    std::string FLine;      // carries over to the next track while it has not started
    bool FStarted = false;
};

} // namespace

TLyricSourceScan DetectLyricSource(const std::string& fileName)
{
    TLyricSourceScan result;
    ForEachEvent(fileName, EventsOnly{[&](const midiRead::TMidiReadEvent& e) {
        if (IsMeta(e, MetaCuePoint) && UpperCaseGerman(ToShort(e.Text)).find("$LYRC") != std::string::npos)
            result.ShowChords = true;
        if (IsMeta(e, MetaLyric))
            result.Source = LyricSourceLyrics;
        if (result.Source != LyricSourceLyrics && IsMeta(e, MetaText))
            result.Source = LyricSourceText;
        return true;
    }});
    return result;
}

std::optional<std::string> FindFirstChord(const std::string& fileName)
{
    std::optional<std::string> name;
    ForEachEvent(fileName, EventsOnly{[&](const midiRead::TMidiReadEvent& e) {
        if (!IsMeta(e, MetaSequencer))
            return true;
        name = ChordName(e.Text, TChordTypeTest::LyricWindow);
        return name->empty();
    }});
    return name;
}

std::vector<std::string> LoadLyricLines(const std::string& fileName, uint8_t source)
{
    std::vector<std::string> lines;
    if (source == LyricSourceLyrics) {
        LyricEventLines scan(lines);
        if (ForEachEvent(fileName, scan))
            scan.Finish();
    } else if (source == LyricSourceText) {
        TextEventLines scan(lines);
        ForEachEvent(fileName, scan);
    }
    return lines;
}

std::vector<std::string> SplitViewLines(const std::string& line)
{
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == CR || c == LF) {
            if (c == CR && i + 1 < line.size() && line[i + 1] == LF)
                ++i;
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

std::string LyricTextFileName(const std::string& songFileName)
{
    std::filesystem::path path(songFileName);
    path.replace_extension(".txt");
    return path.string();
}

TLyricScan ScanLyrics(const std::string& fileName)
{
    TLyricScan scan;
    scan.Source = DetectLyricSource(fileName);
    scan.FirstChord = FindFirstChord(fileName);
    scan.Source = DetectLyricSource(fileName);
    scan.Lines = LoadLyricLines(fileName, scan.Source.Source);
    return scan;
}

} // namespace vendrel
