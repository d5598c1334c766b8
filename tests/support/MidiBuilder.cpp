/*
 * Assembles MIDI and RIFF data from small byte vectors, working from the inside out. Track methods
 * append to one body through Event, apart from Raw, and return the track for chaining. Chunk then
 * puts the id and length before that body, Smf joins the chunks behind a header, and Rmid can wrap
 * the result. Lengths are taken from the finished inner bytes, so nothing has to be patched
 * afterwards. TempFile puts such bytes on disk for code that reads by path.
 */
#include "support/MidiBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testmidi {

Bytes VarLen(uint32_t value)
{
    Bytes out{static_cast<uint8_t>(value & 0x7F)};
    // Groups of seven bits go in front, lowest first, and all but the last byte carry the 0x80
    // flag. 200 leaves 0x48, then 1 remains, giving 81 48.
    while ((value >>= 7) != 0)
        out.insert(out.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

Bytes Be32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes Be16(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }

Bytes Le32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Track& Track::Event(uint32_t delta, Bytes bytes)
{
    Bytes d = VarLen(delta);
    FBody.insert(FBody.end(), d.begin(), d.end());
    FBody.insert(FBody.end(), bytes.begin(), bytes.end());
    return *this;
}

Track& Track::NoteOn(uint32_t delta, int channel, int key, int velocity)
{
    // Channels count from 0, so channel 2 gives status 92. Nothing masks the number: keep it
    // within 0 to 15 or it reaches the upper four bits.
    return Event(delta, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)});
}

Track& Track::NoteOff(uint32_t delta, int channel, int key, int velocity)
{
    return Event(delta, {uint8_t(0x80 | channel), uint8_t(key), uint8_t(velocity)});
}

Track& Track::Program(uint32_t delta, int channel, int program)
{
    return Event(delta, {uint8_t(0xC0 | channel), uint8_t(program)});
}

Track& Track::Control(uint32_t delta, int channel, int controller, int value)
{
    return Event(delta, {uint8_t(0xB0 | channel), uint8_t(controller), uint8_t(value)});
}

Track& Track::Meta(uint32_t delta, uint8_t type, const Bytes& data)
{
    // The length covers the data alone, not the type byte: type 05 with "Hi" becomes FF 05 02 48
    // 69.
    return Event(delta, Cat({{0xFF, type}, VarLen(uint32_t(data.size())), data}));
}

Track& Track::Meta(uint32_t delta, uint8_t type, const std::string& text)
{
    return Meta(delta, type, Text(text));
}

Track& Track::Tempo(uint32_t delta, uint32_t us)
{
    // Three bytes, high one first: 500000 is 07 A1 20. Bits above the 24th are dropped.
    return Meta(delta, 0x51, Bytes{uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
}

Track& Track::TimeSignature(uint32_t delta, int numerator, int denominatorPower, int clocks, int notated32)
{
    // The denominator is given as a power of two, so 6/8 is passed as 6 and 3.
    return Meta(delta, 0x58, Bytes{uint8_t(numerator), uint8_t(denominatorPower), uint8_t(clocks), uint8_t(notated32)});
}

Track& Track::SysEx(uint32_t delta, uint8_t status, const Bytes& data)
{
    // No closing F7 is added; a test that wants one puts it in data, where the length counts it.
    return Event(delta, Cat({{status}, VarLen(uint32_t(data.size())), data}));
}

Track& Track::End(uint32_t delta) { return Event(delta, {0xFF, 0x2F, 0x00}); }

Track& Track::Raw(const Bytes& bytes)
{
    FBody.insert(FBody.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes Track::Chunk() const { return ChunkWithLength(uint32_t(FBody.size())); }

Bytes Track::ChunkWithLength(uint32_t declaredLength) const
{
    // Only the length field takes the declared value; the body is written whole either way.
    return Cat({Text("MTrk"), Be32(declaredLength), FBody});
}

Bytes Header(uint16_t format, uint16_t trackCount, uint16_t division, uint32_t headerLength)
{
    Bytes out = Cat({Text("MThd"), Be32(headerLength), Be16(format), Be16(trackCount), Be16(division)});
    // A length under 6 changes only the field, and the three values still follow. A length of 10
    // adds four zero bytes.
    if (headerLength > 6)
        out.resize(out.size() + (headerLength - 6), 0);
    return out;
}

Bytes Smf(uint16_t format, uint16_t division, const std::vector<Track>& tracks)
{
    Bytes out = Header(format, uint16_t(tracks.size()), division);
    for (const Track& t : tracks) {
        Bytes c = t.Chunk();
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

Bytes RiffChunk(const std::string& id, const Bytes& data)
{
    Bytes out = Cat({Text(id), Le32(uint32_t(data.size())), data});
    // The fill byte is left out of this chunk's own size but counted by the enclosing form. Three
    // data bytes give size 3 and 12 bytes in all, so a form holding just that chunk declares 4 +
    // 12 = 16.
    if (data.size() % 2 != 0)
        out.push_back(0);
    return out;
}

Bytes RiffForm(const std::string& form, const std::vector<Bytes>& subChunks)
{
    Bytes inner = Text(form);
    for (const Bytes& c : subChunks)
        inner.insert(inner.end(), c.begin(), c.end());
    return Cat({Text("RIFF"), Le32(uint32_t(inner.size())), inner});
}

Bytes Rmid(const Bytes& smf) { return RiffForm("RMID", {RiffChunk("data", smf)}); }

TempFile::TempFile(const std::string& name, const Bytes& content)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "vendrel-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real folder name only after this call.
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    FFolder = tmpl;
    FPath = FFolder / name;
    std::filesystem::create_directories(FPath.parent_path());
    std::ofstream out(FPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
}

TempFile::~TempFile()
{
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(FFolder, ec);
}

std::vector<std::filesystem::path> CorpusFiles()
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With ec, a folder that cannot be opened yields the end iterator, and the loop is skipped.
    for (const auto& entry : std::filesystem::directory_iterator(VENDREL_CORPUS_DIR, ec))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    // Directory order is unspecified; sorting gives tests a repeatable sequence.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace testmidi
