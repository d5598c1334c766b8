#pragma once
// Builds the bytes of Standard MIDI Files and RIFF wrappers in code, so a test
// reads like the byte strings it feeds the loader:
//
//   Track t;  t.Event(0, {0x90, 0x3C, 0x64}).Event(96, {0x3C, 0x00}).End();
//   Bytes song = Smf(1, 96, {t});
//   TempFile f("song.mid", song);
//
// Nothing here checks what it writes: broken files are made on purpose.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace testmidi {

using Bytes = std::vector<uint8_t>;

Bytes VarLen(uint32_t value);           // variable-length quantity, at least one byte
Bytes Be32(uint32_t value);             // big-endian 32 bits
Bytes Be16(uint16_t value);
Bytes Le32(uint32_t value);
Bytes Text(const std::string& s);       // the characters as bytes
Bytes Cat(std::initializer_list<Bytes> parts);

// The events of one track chunk. Each call appends its delta time, then the bytes
// (running status is just an event whose bytes begin with a data byte).
class Track {
public:
    Track& Event(uint32_t delta, Bytes bytes);
    Track& NoteOn(uint32_t delta, int channel, int key, int velocity);
    Track& NoteOff(uint32_t delta, int channel, int key, int velocity = 0);
    Track& Program(uint32_t delta, int channel, int program);
    Track& Control(uint32_t delta, int channel, int controller, int value);
    Track& Meta(uint32_t delta, uint8_t type, const Bytes& data);
    Track& Meta(uint32_t delta, uint8_t type, const std::string& text);
    Track& Tempo(uint32_t delta, uint32_t microsecondsPerQuarter);
    Track& TimeSignature(uint32_t delta, int numerator, int denominatorPower, int clocks = 24, int notated32 = 8);
    Track& Lyric(uint32_t delta, const std::string& text) { return Meta(delta, 0x05, text); }
    Track& TextEvent(uint32_t delta, const std::string& text) { return Meta(delta, 0x01, text); }
    Track& SysEx(uint32_t delta, uint8_t status, const Bytes& data);   // status F0 or F7, then length, then data
    Track& End(uint32_t delta = 0);                                       // FF 2F 00
    Track& Raw(const Bytes& bytes);                                       // no delta: exactly these bytes

    const Bytes& Body() const { return FBody; }
    Bytes Chunk() const;                                 // "MTrk", length, body
    Bytes ChunkWithLength(uint32_t declaredLength) const; // for lying length fields

private:
    Bytes FBody;
};

// "MThd", header length, format, track count, division, then headerLength - 6 zero bytes.
Bytes Header(uint16_t format, uint16_t trackCount, uint16_t division, uint32_t headerLength = 6);
// A whole file: the header naming tracks.size() tracks, then every track's chunk.
Bytes Smf(uint16_t format, uint16_t division, const std::vector<Track>& tracks);

// One RIFF chunk: id, little-endian size, data, and a fill byte after odd sizes.
Bytes RiffChunk(const std::string& id, const Bytes& data);
// "RIFF", size, form type, then the sub-chunks as given.
Bytes RiffForm(const std::string& form, const std::vector<Bytes>& subChunks);
// An RMID file holding the song in its "data" chunk.
Bytes Rmid(const Bytes& smf);

// A file in a fresh temporary folder, removed with the folder when the object dies.
// A name with folders in it ("my.songs/a.rmi") makes those folders too.
class TempFile {
public:
    TempFile(const std::string& name, const Bytes& content);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    const std::filesystem::path& Folder() const { return FFolder; }
    std::string Name() const { return FPath.string(); }

private:
    std::filesystem::path FFolder;
    std::filesystem::path FPath;
};

// The real-world songs beside the repository; empty when the folder is absent.
std::vector<std::filesystem::path> CorpusFiles();

} // namespace testmidi
