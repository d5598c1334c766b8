#pragma once
// The lyric event reader: a small Standard MIDI File reader of its own, apart from
// the song container, with which the lyric window scans a song on disk for lyric,
// text, cue-point and chord meta events before playback. It loads the whole file,
// checks the header chunk, then hands out the events of each track chunk one at a
// time with their raw fields (delta times only; nobody adds them up).
//
//   if (!midiRead::OpenMidiFile(name)) return;          // unreadable: caller gives up quietly
//   midiRead::TMidiFileHeader h = midiRead::ReadFileHeader();
//   midiRead::TMidiReadEvent e;
//   for (unsigned t = 0; t < h.TrackCount; ++t) {
//       midiRead::ReadTrackHeader();
//       while (!midiRead::EndOfTrack()) {
//           midiRead::ReadEvent(e);
//           if (e.Status == 0xFF && e.MetaType == 0x05) ... e.Text ...
//       }
//   }
//
// A reading error (no such file, bad header, a chunk that is not "MTrk") is shown
// through the message-box hook and then abandons the whole user action with EAbort.
//
// There is ONE reading state per thread (file image, read position, track bytes left,
// running status, saved status, message-box hook). The running status and the saved
// status are never reset, neither at a new track nor at a new file, so the first
// event of a track without a status byte is read with the status left by the previous
// track or file of that thread (0 at its start). One scan at a time per thread; the
// window thread's hook shows a box, other threads install their own or write to
// standard error.
//
// Nothing is ever read past the end of the file image. An event that the end of the
// file cuts off is not returned: ReadEvent gives false with an empty event, and the
// track ends there.

#include <cstdint>
#include <functional>
#include <string>

namespace midiRead {

// The header chunk's fields as ReadFileHeader accepted them.
struct TMidiFileHeader {
    uint8_t Format = 0;       // the low byte of the format field, not examined
    uint16_t TrackCount = 0;  // may be 0
    uint16_t Division = 0;    // taken as it is
};

// One event of a track chunk, raw.
struct TMidiReadEvent {
    uint32_t Delta = 0;    // ticks since the previous event of the track
    uint8_t Status = 0;    // status in force: 0x80..0xEF channel, 0xF0/0xF7 SysEx, 0xFF meta
    uint8_t Data1 = 0;     // first data byte of a channel message, else 0
    uint8_t Data2 = 0;     // second data byte; 0 for note-off, program change, channel pressure
    uint8_t MetaType = 0;  // meta type for status 0xFF, else 0
    std::string Text;      // meta: its data; 0xF0: 0xF0 then the data; 0xF7: the data; else empty
};

// ---- Reading, in calling order ----------------------------------------------

// Loads the whole file into the image, read once and not copied. A RIFF "RMID"
// file (.rmi) is unwrapped as the song loader does it: the MIDI data starts at the
// data of the first "data" chunk inside the "RIFF" "RMID" chunk, and every offset
// below counts from there. False for an empty name, and (without a message) when
// the file exists but cannot be opened or read; the image is then empty. No such
// file (or not a regular file): reading error
// "Reading Error: MIDI file <FileName> does not exists".
bool OpenMidiFile(const std::string& FileName);

// Checks the header chunk as the song loader does: "MThd" at 0, else
// "Reading Error: missing MIDI file header"; a header length (offsets 4-7,
// big-endian) of at least 6, else "Reading Error: illegal MIDI file header length".
// The format, track count and division are returned as they stand (format 2, no
// tracks and a division of 0 are no error: the player plays such files). Bytes
// missing at the end of a short file count as 0. The read position becomes
// 8 + the header length, where the first track chunk starts.
TMidiFileHeader ReadFileHeader();

// Checks for "MTrk" at the read position (reading error
// "Reading Error: missing MIDI track header" otherwise, also when fewer than 4
// bytes are left) and loads the track bytes left from the big-endian, signed 32-bit
// chunk length. A chunk length cut off by the end of the file gives an empty track.
void ReadTrackHeader();

// Reads the next event of the current track into Event. Every byte consumed lowers
// the track bytes left by one; an event running past the chunk's declared length is
// completed, the bytes left go negative and the track ends after it. True when an
// event was read. False when the end of the file cuts the event off: Event is
// then empty (all 0, Text ""), the running and saved status stay as they were
// before it, and the track has ended (EndOfTrack is true).
bool ReadEvent(TMidiReadEvent& Event);

// Reads on in the current track, as ReadEvent does event by event, to the next
// meta event, returned in Event; every event read, that one included, adds its
// delta time to Ticks, and the events passed over are read without keeping their
// data. False when the track ends first (or the end of the file cuts an event
// off): Event is then empty. A scan for meta events of a big song runs this way
// without handing out each of its notes.
bool ReadToNextMeta(TMidiReadEvent& Event, int64_t& Ticks);

// True when the track bytes left are zero or less, or the image has been read to
// its end. An empty chunk is at its end right after ReadTrackHeader, so test this
// before each ReadEvent: reading an event there would take the next chunk's bytes.
bool EndOfTrack();

// Gives the image's memory back once a scan is done (the running and saved status
// stay, as always). Reading on finds the image empty: EndOfTrack is true.
void ReleaseImage();

// ---- The message box of reading errors -------------------------------------

// Shows a reading error's text in a plain message box with an OK button and
// returns when the user has closed it. Installed by the window layer; tests
// install a recorder. Without a hook the text goes to standard error.
using TMessageBoxHook = std::function<void(const std::string& Message)>;

// Installs Hook (an empty one restores the standard-error default) for the calling
// thread's reading and returns the one it replaces.
TMessageBoxHook SetMessageBoxHook(TMessageBoxHook Hook);

} // namespace midiRead
