#pragma once
// Small helpers shared by the song-data tests.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Streams.h"
#include "song/unitMidiTrackStream.h"
#include "support/MidiBuilder.h"

namespace songtest {

using namespace vendrel;

// The message of the Exception that fn raises, or "" when it raises none.
inline std::string ErrorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const Exception& e) {
        return e.Text();
    }
    return "";
}

// A store loaded from these bytes (normally one "MTrk" chunk).
inline std::unique_ptr<TMidiTrackStream> LoadTrack(const testmidi::Bytes& bytes, int32_t capacity = 100000)
{
    TMemoryStream stream(bytes);
    auto track = std::make_unique<TMidiTrackStream>(capacity);
    track->LoadFromStream(stream);
    return track;
}

inline testmidi::Bytes Chunk(const testmidi::Bytes& body)
{
    testmidi::Track t;
    t.Raw(body);
    return t.Chunk();
}

// The bytes of a record's data block.
inline std::vector<uint8_t> Block(const TTrackEvent& e)
{
    if (!e.Data.ExtData)
        return {};
    return std::vector<uint8_t>(e.Data.ExtData, e.Data.ExtData + e.DataLength);
}

inline bool IsEndOfTrack(const TTrackEvent& e)
{
    return e.Data.Status == 0xFF && e.DataLength >= 1 && e.Data.ExtData && e.Data.ExtData[0] == 0x2F;
}

} // namespace songtest
