#pragma once
// The small MIDI value types of the song data, the byte-order routine for the
// big-endian fields of MIDI files, and the packed event records that the track
// event stores hold and the output ports send.
//
// Records are packed with no padding: a record's fields sit at fixed byte offsets
// (Time 0, DataLength 4, Data 6), and a store keeps them one after the other at a
// stride of sizeof(TTrackEvent) bytes. ExtData is as wide as a pointer, so the
// stride is 15 bytes on a 64-bit build (11 on a 32-bit one). Access the fields by
// name; do not take references or pointers to them (they are not aligned). This
// includes passing them to functions taking const T& (std::max, push_back, test
// macros such as EXPECT_EQ): copy the value first, e.g. EXPECT_EQ(int32_t(e->Time), 96).

#include <cstdint>
#include <cstring>

namespace vendrel {

// MIDI channel, 0..15 (0 is the first channel).
using TChannel = uint8_t;
// Program (patch) number, 0..127.
using TPatchNo = uint8_t;
// Bank number, 0..127.
using TBankNo = uint8_t;
// Controller value, 0..127.
using TControllerValue = uint8_t;

// Value with its four bytes in reverse order (big-endian file field <-> machine order).
constexpr uint32_t SwapLong(uint32_t value) noexcept
{
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

// Status bytes and meta types the song data itself looks at.
inline constexpr uint8_t StatusSysEx = 0xF0;
inline constexpr uint8_t StatusSysExContinuation = 0xF7;
inline constexpr uint8_t StatusMeta = 0xFF;
inline constexpr uint8_t MetaEndOfTrack = 0x2F;

// Meta types the engine and the lyric code look at.
inline constexpr uint8_t MetaText = 0x01;
inline constexpr uint8_t MetaLyric = 0x05;
inline constexpr uint8_t MetaTempo = 0x51;
inline constexpr uint8_t MetaTimeSignature = 0x58;
inline constexpr uint8_t MetaChord = 0x7F;   // sequencer-specific: XF chord events

// Channel-message kinds (the status byte's high nibble).
inline constexpr uint8_t KindNoteOff = 0x80;
inline constexpr uint8_t KindNoteOn = 0x90;
inline constexpr uint8_t KindKeyPressure = 0xA0;
inline constexpr uint8_t KindControlChange = 0xB0;
inline constexpr uint8_t KindProgramChange = 0xC0;

// The percussion channel (the tenth, counted from 0).
inline constexpr uint8_t PercussionChannel = 9;

#pragma pack(push, 1)

// The MIDI content of one event.
//  - Channel message (Status 0x80..0xEF): Data1, Data2 (0 for 0xCn and 0xDn); the
//    bytes after Data2 are 0, so bytes 0..3 are the packed short message.
//  - SysEx (0xF0, 0xF7): ExtData is the packet's data block (nullptr when empty).
//  - Meta (0xFF): ExtData is the block "meta type, then the meta data".
//  - Other system status bytes (0xF1..0xF6, 0xF8..0xFE): every byte after Status is 0.
struct TEventData {
    uint8_t Status;
    union {
        struct {
            uint8_t Data1;
            uint8_t Data2;
        };
        uint8_t* ExtData;
    };
};

// One record of a track event store.
struct TTrackEvent {
    int32_t Time;        // ticks from the start of the track
    uint16_t DataLength; // bytes in the SysEx or meta data block; 0 for other events
    TEventData Data;
};

#pragma pack(pop)

static_assert(sizeof(TEventData) == 1 + sizeof(void*), "ExtData is as wide as a pointer, no padding");
static_assert(sizeof(TTrackEvent) == 6 + sizeof(TEventData), "records are packed");

// The packed short message of a channel message: Status in the lowest byte, then
// Data1, then Data2, then 0 (bytes 0..3 of the event data, little-endian).
inline uint32_t ShortMessage(const TEventData& data) noexcept
{
    uint8_t bytes[4];
    std::memcpy(bytes, &data, sizeof bytes);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Whether the event's data block (if any) belongs to it: SysEx and meta events.
constexpr bool HasDataBlock(uint8_t status) noexcept
{
    return status == StatusSysEx || status == StatusSysExContinuation || status == StatusMeta;
}

} // namespace vendrel
