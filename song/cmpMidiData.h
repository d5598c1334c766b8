#pragma once
// TMidiData: the song, i.e. the header of a Standard MIDI File and one track event
// store per track chunk. Open a song by SetActive(false), setting FileName, then
// SetActive(true); close it with SetActive(false). Files named ".RMI" or ".RIFF"
// (any case) are read as RIFF files of form RMID, everything else as plain files.
//
// Main thread only; nothing may read the song while it opens, closes or is
// destroyed. Every failure reaches the caller as an exception with its message and
// leaves the song Inactive without tracks; a failure inside the file names where
// reading stopped (Exception::Place: "header, byte 14", "track 2 of 5, byte 1234").

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "common/Streams.h"
#include "song/unitMidiTrackStream.h"

namespace vendrel {

// "Invalid MIDI file ID", "Invalid MIDI header size".
class EMidiData : public Exception {
public:
    using Exception::Exception;
};

class TMidiData {
public:
    TMidiData();
    ~TMidiData();
    TMidiData(const TMidiData&) = delete;
    TMidiData& operator=(const TMidiData&) = delete;

    // --- the song as a whole
    bool Active() const { return FActive; }
    // false: Close; true: Open when FileName is set, else New. No change: nothing.
    void SetActive(bool value);
    std::string FileName;   // path of the song; a RIFF load changes its extension to ".MID"
    // What Open keeps of each track (song/unitMidiTrackStream.h): Whole to play, a
    // Summary for a report of the song (--info) at a fraction of the memory.
    TTrackLoad LoadKind = TTrackLoad::Whole;

    // Ticks per quarter note: the division word, 0..65535 (SMPTE divisions unrecognised).
    int32_t PPQN() const { return Division(); }
    // Stores the low 16 bits of value and sets Modified, when value differs from PPQN.
    void SetPPQN(int32_t value);

    int32_t TrackCount() const { return static_cast<int32_t>(FTracks.size()); }
    // The track store, or nullptr when index is outside 0..TrackCount-1.
    TMidiTrackStream* GetTrack(int32_t index) const;

    // --- header words in machine order (kept in file byte order)
    uint16_t Format() const;
    uint16_t NumTracks() const;
    uint16_t Division() const;
    // Header bytes beyond the first six, or nullptr.
    const uint8_t* HeaderExtra() const { return FHeaderExtra.get(); }
    int32_t HeaderExtraSize() const { return FHeaderExtraSize; }
    // PPQN was changed since the last load or close.
    bool Modified() const { return FModified; }
    // The last Open took the RIFF route.
    bool IsRiff() const { return FIsRiff; }

    // --- operations behind SetActive
    void Open();    // loads FileName; raises as the file demands
    void New();     // an empty song: Active, no tracks, PPQN 180, FileName empty
    void Close();   // drops the tracks, header defaults, Inactive
    // Takes over Source's song as if Source's open had been this one's: its tracks
    // (the same stores: pointers to them stay valid), header, FileName, LoadKind and
    // state. Source is left closed. Nothing may read either song meanwhile.
    void Adopt(TMidiData& Source);
    // Reads the header chunk: EMidiData, or EReadError when the stream ends inside it
    // (the header words may then hold what was read).
    void ReadHeader(TStream& stream);
    // Reads NumTracks track chunks, each into a store sized for its own events; a
    // failing store is destroyed and the error passed on, its Place naming the track
    // (from 1) and the byte: "track 2 of 5, byte 1234". Chunks of other types before
    // or between the tracks are passed over (the file format lets a file carry
    // chunks a reader does not know); only "MTrk" chunks count as tracks. A chunk is
    // passed over only when its type is four printable ASCII characters and its
    // length lies within the file; anything else where a track should start stays
    // "Invalid track start ID".
    void ReadTracks(TStream& stream);
    // Modified := false, for the song and every track.
    void ClearModified();

private:
    // Moves the stream past every whole chunk of another type; stops in front of
    // anything else.
    static void SkipUnknownChunks(TStream& stream);
    static bool IsChunkId(const uint8_t* id);

    std::vector<std::unique_ptr<TMidiTrackStream>> FTracks;
    std::unique_ptr<uint8_t[]> FHeaderExtra;
    int32_t FHeaderExtraSize = 0;
    bool FModified = false;
    bool FActive = false;
    uint8_t FFormat[2] = {0x00, 0x01};     // file byte order
    uint8_t FNumTracks[2] = {0x00, 0x00};
    uint8_t FDivision[2] = {0x00, 0xB4};
    bool FIsRiff = false;
};

} // namespace vendrel
