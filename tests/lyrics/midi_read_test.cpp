// The lyric event reader against byte strings built in code and against the corpus.

#include "lyrics/midiRead.h"

#include "common/Exceptions.h"
#include "support/MidiBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace midiRead = vendrel::midiRead;
using namespace testmidi;

namespace {

// "<delta> <status> <data1> <data2>" for channel messages, "<delta> FF<type> '<text>'"
// for meta events, "<delta> <status> '<text>'" for the rest; text bytes outside
// printable ASCII as \xHH.
std::string Describe(const midiRead::TMidiReadEvent& e)
{
    // The longest head is ten digits of delta, nine characters of status and data, and the
    // terminating null, so 32 bytes hold it.
    char head[32];
    // Status 0, which a reader without a carry reports for an event lacking its status byte, also
    // falls here and prints as a channel message.
    if (e.Status < 0xF0) {
        // Data2 is printed even for kinds with one data byte, so a program change to 5 reads "0 C0
        // 05 00".
        std::snprintf(head, sizeof head, "%u %02X %02X %02X", e.Delta, e.Status, e.Data1, e.Data2);
        return head;
    }
    if (e.Status == 0xFF)
        std::snprintf(head, sizeof head, "%u FF%02X '", e.Delta, e.MetaType);
    else
        std::snprintf(head, sizeof head, "%u %02X '", e.Delta, e.Status);
    std::string out = head;
    // The loop variable is unsigned so that a byte such as F0 prints as \xF0; a signed char would
    // be widened to a negative int and print as eight hex digits.
    for (unsigned char c : e.Text) {
        // The backslash is escaped too, as \x5C, so that a literal backslash in a text can't be
        // mistaken for the start of an escape.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "'";
}

using Tracks = std::vector<std::vector<std::string>>;

struct ScanResult {
    // Keeps its default values when the file is refused before its header has been read.
    midiRead::TMidiFileHeader Header;
    Tracks Events;                       // every event returned, by track
    // Holds at most one entry, because the first exception ends the scan.
    std::vector<std::string> Messages;   // the reading error's text, when one ended the scan
    std::string Place;                   // and where it says reading stopped
    bool Aborted = false;
    // Stays false when the name is empty or the file can't be read, which OpenMidiFile answers
    // without an exception; a missing file throws instead and sets Aborted.
    bool Opened = false;
};

// The running status handed from one scan of this file's tests to the next, as
// the lyric window hands it from song to song.
midiRead::TRunningStatus Carry;

// Scans a file as the lyric window does: every event of every track, testing the
// end of the track before each event.
ScanResult ScanFile(const std::string& path)
{
    ScanResult r;
    // Built outside the try block so that its running status can still be fetched after an
    // exception.
    midiRead::TMidiReader reader(Carry);
    try {
        r.Opened = reader.OpenMidiFile(path);
        if (r.Opened) {
            r.Header = reader.ReadFileHeader();
            midiRead::TMidiReadEvent e;
            for (unsigned t = 0; t < r.Header.TrackCount; ++t) {
                // A missing track throws here, before the track gets its entry in Events, so
                // Events counts only tracks whose header was found.
                reader.ReadTrackHeader();
                // The entry is added before any event is read, so a track chunk without events
                // still shows as an empty list, the {{}} of several cases.
                r.Events.emplace_back();
                // ReadEvent returns false for an event cut off by the end of the file. Nothing is
                // recorded then, and the loop leaves it to EndOfTrack to finish the track.
                while (!reader.EndOfTrack())
                    if (reader.ReadEvent(e))
                        r.Events.back().push_back(Describe(e));
            }
        }
    } catch (const midiRead::EMidiRead& error) {
        // Events collected before the error stay in the result; tests of refused files compare the
        // message or the place, not the events.
        r.Aborted = true;
        r.Messages.push_back(error.Text());
        r.Place = error.Place();
    }
    // Runs after a refused file as well, so the next scan goes on from whatever status the reader
    // held when it stopped.
    Carry = reader.Carry();
    return r;
}

ScanResult Scan(const Bytes& file)
{
    // The temporary file has to outlive the scan, so it is a named local and not a temporary
    // inside an expression.
    TempFile f("song.mid", file);
    return ScanFile(f.Name());
}

Bytes WithByte(Bytes b, std::size_t at, uint8_t value)
{
    // Indexing with at() makes an offset past the end throw instead of writing outside the copy.
    b.at(at) = value;
    return b;
}

// A chunk of another type as a Standard MIDI File holds it: big-endian length, no fill byte.
Bytes SmfChunk(const char* id, const Bytes& data)
{
    // The length counts the data alone, so "abc" gives 00 00 00 03 and a chunk of 4 + 4 + 3 = 11
    // bytes, with the next chunk starting at an odd distance.
    const uint32_t n = uint32_t(data.size());
    return Cat({Text(id), Bytes{uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}, data});
}

// n must not exceed the size of b, since the end iterator is computed without a check.
Bytes Head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + std::ptrdiff_t(n)); }

Track Notes()
{
    Track t;
    // The release velocity 40 is there on purpose: the reader reports a note-off's second data
    // byte as 0, which is why NotesEvents has "96 80 3C 00".
    t.NoteOn(0, 0, 0x3C, 0x64).NoteOff(96, 0, 0x3C, 0x40).End();
    return t;
}

// What Notes() must read as; change the two together, since most rows of Cases compare against
// this list.
const std::vector<std::string> NotesEvents = {"0 90 3C 64", "96 80 3C 00", "0 FF2F ''"};

struct Case {
    const char* Name;
    Bytes File;
    // One inner list per track. It is not looked at when Error is set.
    Tracks Expected;        // when the file reads through
    std::string Error = {}; // else the one message shown before the abort
};

// Two tests use these files: one compares them with the expected events or error, the other only
// checks that both ways of reading agree. No row depends on the one before it, because every file
// that reads events writes a status byte before its first event in running status.
std::vector<Case> Cases()
{
    Track lyric;   // running status kept across a meta event
    // Three events: the note-on 90 3C 64, a one-byte lyric 'A', and 3E 00 without a status byte,
    // which must read as 90 3E 00. There is no end-of-track event, so the chunk's length ends the
    // track.
    lyric.Raw({0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x05, 0x01, 0x41, 0x00, 0x3E, 0x00});

    Track kinds;
    // In the expected texts an F0 event keeps the F0 as its first text byte, while an F7 event
    // holds only its data. After F6 the bytes 3D 01 take up E2 again, the last channel status, so
    // neither SysEx, meta nor F6 may overwrite it.
    kinds.Program(0, 0, 5).Event(0, {0xD1, 0x40}).Event(0, {0xE2, 0x00, 0x40}).Meta(0, 0x01, Bytes{})
        .SysEx(0, 0xF0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).SysEx(0, 0xF7, {0x43, 0x10})
        .Event(0, {0xF6}).Event(0, {0x3D, 0x01})   // no data after F6; then the status before it again
        .Event(5, {0x81, 0x3C, 0x7F}).End();

    Track carry1, carry2;   // the second track starts in running status
    carry1.NoteOn(0, 3, 0x3C, 0x64).End();
    carry2.Event(0, {0x3E, 0x50}).End();

    Track overrun;   // declared length ends inside the note-on
    // The track holds 00 90 3C 64 but will declare two bytes, so the key and velocity lie past its
    // end. The next track must be looked for where the event ended, not at the declared end, which
    // would land on 3C.
    overrun.NoteOn(0, 0, 0x3C, 0x64);
    Bytes overrunFile = Cat({Header(1, 2, 96), overrun.ChunkWithLength(2), Notes().Chunk()});

    Track cutNote;   // the file ends after the note-on's key
    // Ends after the delta 10, the status 90 and the key 3C, with no velocity. The row declares
    // 100 bytes, so it is the end of the file that stops the event and not the chunk's length.
    cutNote.NoteOn(0, 0, 0x40, 0x50).Raw({0x10, 0x90, 0x3C});
    Track cutMeta;   // a lyric longer than the rest of the file
    // The length byte 7F announces 127 bytes and three follow. The event is dropped whole, not
    // returned with a shortened text.
    cutMeta.NoteOn(0, 0, 0x40, 0x50).Raw({0x00, 0xFF, 0x05, 0x7F, 'a', 'b', 'c'});
    Track cutSysEx;  // a SysEx length of 2^28 - 1
    // Each length byte carries seven bits, so FF FF FF 7F is 268435455. With one byte left in the
    // file, the track must come out empty.
    cutSysEx.Raw({0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 0x01});
    Track cutDelta;  // a delta time whose continuation bytes never end
    cutDelta.NoteOn(0, 0, 0x40, 0x50).Raw({0x81, 0x82, 0x83});
    Track longDelta;
    // Five bytes of 80 each add seven zero bits and the final 01 ends the number, so the delta is
    // 1, although a Standard MIDI File allows four bytes at most.
    longDelta.Raw({0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x90, 0x3C, 0x64}).End();

    Bytes twoTracks = Smf(1, 96, {Notes(), Notes()});
    Bytes lyingHeader = twoTracks;   // a header length of 00 00 01 06: the tracks would start past the file
    // Bytes 4 to 7 hold the header length. Setting byte 6 turns 6 into 0x106 = 262, which puts the
    // first track at byte 8 + 262 = 270.
    lyingHeader[6] = 0x01;

    Track chordTrack;
    // In the expected text 7B prints as '{' and 31 as '1', since both are printable; 01, 00 and 7F
    // come out escaped. That gives C{\x011\x00\x7F\x7F, where the 1 after \x01 is a byte of its
    // own.
    chordTrack.Meta(0, 0x7F, Bytes{0x43, 0x7B, 0x01, 0x31, 0x00, 0x7F, 0x7F}).End();

    // Rows without an Error must read through. The header cut at 10 bytes keeps the tag, the
    // length and the format (4 + 4 + 2) but no track count, so it counts as zero tracks. In the
    // last row bytes 8 and 9 become 01 00, and the file must still read as format 0.
    return {
        {"format 0, one track", Smf(0, 96, {Notes()}), {NotesEvents}},
        {"format 1, two tracks", twoTracks, {NotesEvents, NotesEvents}},
        // The song loader's header rules: what the player plays, this reader reads.
        {"format 2 read as its tracks", Smf(2, 96, {Notes()}), {NotesEvents}},
        {"header length 8: the tracks follow its two extra bytes", Cat({Header(0, 1, 96, 8), Notes().Chunk()}),
         {NotesEvents}},
        {"header length 5", Cat({Header(0, 1, 96, 5), Notes().Chunk()}), {},
         "Reading Error: illegal MIDI file header length"},
        {"header length with the top bit set", WithByte(Smf(0, 96, {Notes()}), 4, 0x80), {},
         "Reading Error: illegal MIDI file header length"},
        {"header length 00 00 01 06 reaches past the file", lyingHeader, {}, "Reading Error: missing MIDI track header"},
        {"RIFF-wrapped song read from its data chunk", Rmid(Smf(0, 96, {Notes()})), {NotesEvents}},
        {"RIFF chunks before the data chunk are skipped with their fill byte",
         Cat({RiffChunk("JUNK", Text("x")), RiffForm("RMID", {RiffChunk("LIST", Text("odd")), RiffChunk("data", Smf(0, 96, {Notes()}))})}),
         {NotesEvents}},
        {"RIFF without a data chunk", RiffForm("RMID", {RiffChunk("LIST", Text("info"))}), {},
         "Reading Error: missing MIDI file header"},
        {"RIFF of another form", RiffForm("WAVE", {RiffChunk("data", Smf(0, 96, {Notes()}))}), {},
         "Reading Error: missing MIDI file header"},
        {"empty file", {}, {}, "Reading Error: missing MIDI file header"},
        {"zero tracks: nothing to read", Header(0, 0, 96), {}},
        {"zero division is no error", Smf(0, 0, {Notes()}), {NotesEvents}},
        {"SMPTE division accepted", Smf(0, 0xE728, {Notes()}), {NotesEvents}},
        {"header cut after the format: no tracks", Head(Smf(0, 96, {Notes()}), 10), {}},
        {"other chunk between the tracks is passed over",
         Cat({Header(1, 2, 96), Notes().Chunk(), SmfChunk("XFIH", Text("info")), Notes().Chunk()}),
         {NotesEvents, NotesEvents}},
        {"other chunks before the first track, one of odd length",
         Cat({Header(1, 2, 96), SmfChunk("XFIH", Text("abc")), SmfChunk("XFKM", {}), Notes().Chunk(), Notes().Chunk()}),
         {NotesEvents, NotesEvents}},
        {"other chunk inside a RIFF-wrapped song",
         Rmid(Cat({Header(1, 2, 96), SmfChunk("XFIH", Text("x")), Notes().Chunk(), Notes().Chunk()})),
         {NotesEvents, NotesEvents}},
        {"other chunk longer than the file is no chunk",
         Cat({Header(1, 2, 96), Notes().Chunk(), Text("XFIH"), Bytes{0, 0, 1, 0}, Notes().Chunk()}), {},
         "Reading Error: missing MIDI track header"},
        {"bytes that name no chunk type where a track is expected",
         Cat({Header(1, 2, 96), Notes().Chunk(), Bytes{0x00, 0xFF, 0x2F, 0x00, 0, 0, 0, 0}, Notes().Chunk()}), {},
         "Reading Error: missing MIDI track header"},
        {"more tracks announced than the file holds", Cat({Header(1, 2, 96), Notes().Chunk()}), {},
         "Reading Error: missing MIDI track header"},
        {"running status survives a meta event", Smf(0, 96, {lyric}),
         {{"0 90 3C 64", "0 FF05 'A'", "0 90 3E 00"}}},
        {"data bytes of each kind of event", Smf(0, 96, {kinds}),
         {{"0 C0 05 00", "0 D1 40 00", "0 E2 00 40", "0 FF01 ''", "0 F0 '\\xF0~\\x7F\\x09\\x01\\xF7'",
           "0 F7 'C\\x10'", "0 F6 ''", "0 E2 3D 01", "5 81 3C 00", "0 FF2F ''"}}},
        {"status carried into the next track", Smf(1, 96, {carry1, carry2}),
         {{"0 93 3C 64", "0 FF2F ''"}, {"0 93 3E 50", "0 FF2F ''"}}},
        {"event running past its chunk completes, the track ends after it", overrunFile,
         {{"0 90 3C 64"}, NotesEvents}},
        {"empty track chunk", Cat({Header(1, 3, 96), Notes().Chunk(), Track().Chunk(), Notes().Chunk()}),
         {NotesEvents, {}, NotesEvents}},
        {"six-byte delta time", Smf(0, 96, {longDelta}), {{"1 90 3C 64", "0 FF2F ''"}}},
        {"chunk length beyond the file: read to its end",
         Cat({Header(0, 1, 96), Notes().ChunkWithLength(0x01000000)}), {NotesEvents}},
        {"chunk length cut by the end of the file", Cat({Header(0, 1, 96), Text("MTrk"), Bytes{0, 0}}), {{}}},
        {"note cut by the end of the file", Cat({Header(0, 1, 96), cutNote.ChunkWithLength(100)}),
         {{"0 90 40 50"}}},
        {"meta length beyond the file", Cat({Header(0, 1, 96), cutMeta.ChunkWithLength(100)}),
         {{"0 90 40 50"}}},
        {"SysEx length beyond the file", Cat({Header(0, 1, 96), cutSysEx.ChunkWithLength(100)}), {{}}},
        {"delta time cut by the end of the file", Cat({Header(0, 1, 96), cutDelta.ChunkWithLength(100)}),
         {{"0 90 40 50"}}},
        {"a cut track followed by a missing one", Cat({Header(1, 2, 96), cutNote.ChunkWithLength(100)}), {},
         "Reading Error: missing MIDI track header"},
        {"format byte 9 alone counts", WithByte(Smf(0, 96, {chordTrack}), 8, 0x01),
         {{"0 FF7F 'C{\\x011\\x00\\x7F\\x7F'", "0 FF2F ''"}}},
    };
}

} // namespace

TEST(MidiRead, ReadsTheEventsOrRefusesTheFile)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.Name);
        ScanResult r = Scan(c.File);
        // Refused files open as well: the refusal comes later, from reading the file header or a
        // track header.
        ASSERT_TRUE(r.Opened);
        if (c.Error.empty()) {
            EXPECT_FALSE(r.Aborted);
            EXPECT_TRUE(r.Messages.empty());
            EXPECT_EQ(r.Events, c.Expected);
        } else {
            EXPECT_TRUE(r.Aborted);
            EXPECT_EQ(r.Messages, std::vector<std::string>{c.Error});
        }
    }
}

namespace {

// The meta events of every track with their ticks, read either event by event or
// with ReadToNextMeta, then the first event of a file that starts without a status
// byte (what the scan has left as running status).
std::vector<std::string> MetasAndStatusLeft(const std::string& path, bool toNextMeta)
{
    // Both ways start from the same running status, B3.
    Track reset;
    reset.Control(0, 3, 7, 100).End();
    // Called only for its effect on Carry. Without it the second of two compared calls would start
    // from the status the first one left, and the results could differ for that reason alone.
    Scan(Smf(0, 96, {reset}));
    std::vector<std::string> out;
    midiRead::TMidiReader reader(Carry);
    try {
        if (reader.OpenMidiFile(path)) {
            const midiRead::TMidiFileHeader h = reader.ReadFileHeader();
            midiRead::TMidiReadEvent e;
            for (unsigned t = 0; t < h.TrackCount; ++t) {
                reader.ReadTrackHeader();
                // Ticks count from the start of each track, so the sum begins again at 0.
                int64_t tick = 0;
                if (toNextMeta) {
                    // Returns false at the end of the track. Describe also prints the event's own
                    // delta, so both ways must agree on the tick and on the delta, which must not
                    // include the events passed over.
                    while (reader.ReadToNextMeta(e, tick))
                        out.push_back(std::to_string(tick) + " " + Describe(e));
                } else {
                    while (!reader.EndOfTrack()) {
                        // A cut event gives nothing, and its delta is left out of the tick.
                        if (!reader.ReadEvent(e))
                            continue;
                        tick += e.Delta;
                        if (e.Status == 0xFF)
                            out.push_back(std::to_string(tick) + " " + Describe(e));
                    }
                }
                // Marks the track's end, so that a meta event reported under the wrong track makes
                // the lists differ.
                out.push_back("end of track " + std::to_string(t));
            }
        }
    } catch (const midiRead::EMidiRead& error) {
        // The error becomes part of the result, so both ways must fail after the same events and
        // with the same message.
        out.push_back("aborted");
        out.push_back(error.Message());
    }
    Carry = reader.Carry();
    Track next;
    // The data bytes 3C 64 have no status of their own, so the first event shows the status left
    // behind: after a last status of B2 it reads "0 B2 3C 64".
    next.Event(0, {0x3C, 0x64}).End();
    const ScanResult after = Scan(Smf(0, 96, {next}));
    // Indexing an empty list would be undefined, so a scan without events gives an empty string.
    out.push_back(after.Events.empty() || after.Events[0].empty() ? "" : after.Events[0][0]);
    return out;
}

} // namespace

TEST(MidiRead, ReadingToTheNextMetaEventIsReadingEventByEvent)
{
    std::vector<std::pair<std::string, Bytes>> files;
    for (const Case& c : Cases())
        files.emplace_back(c.Name, c.File);
    // Running status kept over SysEx and meta events, and a file cut inside a SysEx.
    Track mixed;
    // The first lyric falls at tick 7 + 3 + 0 + 5 + 9 = 24 with a delta of 9, the second at 24 + 1
    // + 2 + 4 = 31 with a delta of 4.
    mixed.Control(7, 2, 7, 100).Event(3, {0x0A, 0x40}).SysEx(0, 0xF0, {0x7E, 0x7F, 0xF7}).Event(5, {0x0B, 0x41})
        .Lyric(9, "la").Event(1, {0x0C, 0x42}).SysEx(2, 0xF7, {0x01}).Lyric(4, "li").End();
    files.emplace_back("running status over SysEx and meta", Smf(0, 96, {mixed, Notes()}));
    const Bytes whole = Smf(0, 96, {mixed});
    // Twelve bytes from the end are the end-of-track event (4), the lyric "li" (6) and the last
    // two bytes of the SysEx, its length and its data, so the file stops right after the F7.
    files.emplace_back("cut inside a SysEx", Head(whole, whole.size() - 12));
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        TempFile f("song.mid", bytes);
        EXPECT_EQ(MetasAndStatusLeft(f.Name(), true), MetasAndStatusLeft(f.Name(), false));
    }
    for (const auto& path : CorpusFiles()) {
        SCOPED_TRACE(path.filename().string());
        EXPECT_EQ(MetasAndStatusLeft(path.string(), true), MetasAndStatusLeft(path.string(), false));
    }
}

TEST(MidiRead, HeaderFields)
{
    // The division has two different bytes, 01 and E0, so reading them in the wrong order would
    // give E001 and fail.
    TempFile f("song.mid", Smf(1, 0x01E0, {Notes(), Notes(), Notes()}));
    midiRead::TMidiReader reader;
    ASSERT_TRUE(reader.OpenMidiFile(f.Name()));
    midiRead::TMidiFileHeader h = reader.ReadFileHeader();
    EXPECT_EQ(h.Format, 1);
    EXPECT_EQ(h.TrackCount, 3);
    EXPECT_EQ(h.Division, 0x01E0);
}

TEST(MidiRead, MissingFileIsAReadingError)
{
    TempFile f("present.mid", Smf(0, 96, {Notes()}));
    const std::string missing = (f.Folder() / "absent.mid").string();
    std::vector<std::string> messages;
    // The present file is made only for its folder, which supplies a path where nothing exists and
    // a path that is no regular file.
    for (const std::string& name : {missing, f.Folder().string()}) {   // a folder is no file
        midiRead::TMidiReader reader;
        try {
            // The result is not needed: if no exception comes, the list of messages stays short
            // and the comparison below fails.
            reader.OpenMidiFile(name);
        } catch (const midiRead::EMidiRead& error) {
            messages.push_back(error.Message());
        }
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Reading Error: MIDI file " + missing + " does not exists",
                            "Reading Error: MIDI file " + f.Folder().string() + " does not exists"}));
}

TEST(MidiRead, EmptyNameAndUnreadableFileGiveFalseSilently)
{
    midiRead::TMidiReader reader;
    EXPECT_FALSE(reader.OpenMidiFile(""));
    TempFile f("locked.mid", Smf(0, 96, {Notes()}));
    std::filesystem::permissions(f.Path(), std::filesystem::perms::none);
    // Removing the permissions does not stop every user, so the check runs only when a plain fopen
    // is refused too.
    if (std::FILE* probe = std::fopen(f.Name().c_str(), "rb")) {   // root reads anything
        std::fclose(probe);
    } else {
        EXPECT_FALSE(reader.OpenMidiFile(f.Name()));
    }
}

TEST(MidiRead, ErrorsSayWhereReadingStopped)
{
    struct Case {
        const char* Name;
        Bytes File;
        std::string Place;
    };
    const Bytes one = Notes().Chunk();
    // The file header takes 4 + 4 + 6 = 14 bytes, so this is the offset just past the first track,
    // where the second should begin.
    const std::string afterOne = std::to_string(14 + one.size());
    // The place names the start of what could not be accepted: byte 0 for the tag, byte 4 for the
    // header length, and for a track the offset where its chunk was expected. Tracks count from 1.
    // The passed-over chunk adds 4 + 4 + 2 = 10 bytes.
    const std::vector<Case> cases = {
        {"no header", Text("RIFX"), "header, byte 0"},
        {"header length 5", Cat({Header(0, 1, 96, 5), one}), "header, byte 4"},
        {"second track missing", Cat({Header(1, 2, 96), one}), "track 2 of 2, byte " + afterOne},
        {"no chunk type after the first track", Cat({Header(1, 2, 96), one, Bytes(8, 0)}),
         "track 2 of 2, byte " + afterOne},
        {"an unknown chunk passed over, then nothing", Cat({Header(1, 2, 96), one, SmfChunk("XFIH", Text("ab"))}),
         "track 2 of 2, byte " + std::to_string(14 + one.size() + 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const ScanResult r = Scan(c.File);
        EXPECT_TRUE(r.Aborted);
        EXPECT_EQ(r.Place, c.Place);
    }
}

TEST(MidiRead, RunningStatusCarriesIntoTheNextFile)
{
    Track first, second;
    first.Control(0, 5, 7, 100).SysEx(0, 0xF0, {0x7E, 0xF7}).End();   // last channel status B5
    second.Event(0, {0x0A, 0x40}).End();
    // Run for the status it leaves; the count only confirms that the file was read. B5 has to
    // survive the SysEx and the end-of-track event.
    EXPECT_EQ(Scan(Smf(0, 96, {first})).Events.size(), 1u);
    EXPECT_EQ(Scan(Smf(0, 96, {second})).Events, (Tracks{{"0 B5 0A 40", "0 FF2F ''"}}));

    // A refused file in between leaves the state as it was.
    EXPECT_TRUE(Scan(Cat({Header(0, 1, 96, 5), Notes().Chunk()})).Aborted);
    // The same result as before shows two things: reading the second file itself left B5 in place,
    // and so did the refused one, which failed before any event.
    EXPECT_EQ(Scan(Smf(0, 96, {second})).Events, (Tracks{{"0 B5 0A 40", "0 FF2F ''"}}));
}

TEST(MidiRead, AReaderStartsFromStatusZeroWithoutACarry)
{
    // Whatever earlier scans left, a reader given no carry shares no state with
    // them: the first event, which has no status byte, reads with status 0.
    Track before, t;
    before.Control(0, 5, 7, 100).End();
    Scan(Smf(0, 96, {before}));
    t.Event(0, {0x3C, 0x64}).End();
    TempFile f("first.mid", Smf(0, 96, {t}));
    midiRead::TMidiReader reader;
    ASSERT_TRUE(reader.OpenMidiFile(f.Name()));
    // The header has to be read before the first track header, so this check is also a needed
    // step.
    ASSERT_EQ(reader.ReadFileHeader().TrackCount, 1);
    reader.ReadTrackHeader();
    midiRead::TMidiReadEvent e;
    ASSERT_TRUE(reader.ReadEvent(e));
    EXPECT_EQ(Describe(e), "0 00 3C 64");
    EXPECT_EQ(Carry, (midiRead::TRunningStatus{0xFF, 0xB5}));   // after its end-of-track event   // the scans' own carry is untouched
}

TEST(MidiRead, CorpusScansToTheEnd)
{
    // The messages a corpus file may be refused with; other wording fails the test even before the
    // file is looked up in the known results.
    const std::vector<std::string> messages = {
        "Reading Error: missing MIDI file header",     "Reading Error: illegal MIDI file header length",
        "Reading Error: illegal MIDI file type",       "Reading Error: zero number of MIDI tracks",
        "Reading Error: zero number of ticks per quarternote", "Reading Error: missing MIDI track header",
    };
    struct Known {
        // Empty when the file must read through.
        std::string Error;
        int Lyrics = -1, Chords = -1;   // meta 0x05 and 0x7F events, -1 when not checked
    };
    // Entries with an error alone keep both counts at -1. Files not listed here must simply read
    // to the end.
    const std::map<std::string, Known> known = {
        {"midifile__MIDIBadHeaderChunk.mid", {"Reading Error: missing MIDI file header"}},
        {"midifile__MIDIBadTrackHdr.mid", {"Reading Error: missing MIDI track header"}},
        {"midifile__MIDIOkFormat2.mid", {"", 0, 0}},
        {"rmi__twinkle-kar.rmi", {"", 0, 0}},
        {"midifile__MIDIBadTrackLength.mid", {"", 0, 0}},
        {"midifile__MIDIOkFormat1-lyrics.mid", {"", 6, -1}},
        {"mma__twinkle.mid", {"", 80, 0}},
        {"openmsx__city_blues_redfarn.mid", {"", 150, -1}},
        {"openmsx__modern_motion.mid", {"", -1, 22}},
        {"simutrans__02-Gotta-catch-that-train.mid", {"", -1, 92}},
    };
    for (const auto& path : CorpusFiles()) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        ScanResult r = ScanFile(path.string());
        ASSERT_TRUE(r.Opened);
        auto k = known.find(name);
        if (r.Aborted) {
            ASSERT_EQ(r.Messages.size(), 1u);
            EXPECT_NE(std::find(messages.begin(), messages.end(), r.Messages[0]), messages.end());
            if (k != known.end()) {
                // Also fails when a file listed as readable is refused, since its expected error
                // is empty.
                EXPECT_EQ(r.Messages[0], k->second.Error);
            } else {
                ADD_FAILURE() << "refused: " << r.Messages[0];
            }
            // The counts below hold only for a file read to its end.
            continue;
        }
        EXPECT_TRUE(r.Messages.empty());
        EXPECT_EQ(r.Events.size(), r.Header.TrackCount);
        int lyrics = 0, chords = 0;
        for (const auto& track : r.Events)
            for (const std::string& e : track) {
                // Relies on the form Describe gives a meta event, as in "0 FF05 'A'". The
                // comparison adds 1 or 0, so an event counts once however often the pattern occurs
                // in it.
                lyrics += e.find(" FF05 '") != std::string::npos;
                chords += e.find(" FF7F '") != std::string::npos;
            }
        if (k != known.end()) {
            // Catches the opposite case, a file listed with an error that now reads through.
            EXPECT_EQ(k->second.Error, "");
            if (k->second.Lyrics >= 0) {
                EXPECT_EQ(lyrics, k->second.Lyrics);
            }
            if (k->second.Chords >= 0) {
                EXPECT_EQ(chords, k->second.Chords);
            }
        }
    }
}
