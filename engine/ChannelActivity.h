#pragma once
// TChannelActivity: what the event iterator has sent on each of the 16 MIDI channels,
// for a window that shows it (the mute window's activity lights and instrument
// names): a running count of the note-ons sent, and the program last sent.
//
//   // the iterator, on whichever thread moves it (the timer step while playing):
//   activity.Record(message);
//   // the window, at its own refresh rate:
//   const uint32_t n = activity.NoteOns(ch);   // changed since the last look: a note started
//   const int p = activity.Program(ch);         // NoProgram before any was sent
//
// Threads: one writer (the thread that moves the iterator; the player keeps those
// apart), any number of readers. Every field is a relaxed atomic of its own, so the
// writer never waits, locks or allocates, and a reader sees each value whole, the
// old or the new one; the count and the program of a channel are not a pair.

#include <array>
#include <atomic>
#include <cstdint>

#include "song/unitMidiGlobals.h"

namespace vendrel {

class TChannelActivity {
public:
    static constexpr int NoProgram = -1;

    // No note-ons counted, every program NoProgram.
    TChannelActivity() noexcept { ForgetPrograms(); }

    // --- writing (the iterator's thread; no lock, no allocation)
    // A channel message as it goes to a port: a note-on of velocity above 0 counts,
    // a program change is recorded; every other message, one with a data byte of 128
    // or more (no message: the ports drop it), and meta or SysEx status bytes,
    // change nothing.
    void Record(const TEventData& Message) noexcept
    {
        const uint8_t status = Message.Status;
        if (status < 0x80 || status >= 0xF0)
            return;
        const std::size_t channel = status & 0x0F;
        const uint8_t kind = status & 0xF0;
        if (kind == KindNoteOn && Message.Data2 > 0 && Message.Data2 < 0x80 && Message.Data1 < 0x80)
            FNoteOns[channel].fetch_add(1, std::memory_order_relaxed);
        else if (kind == KindProgramChange)
            RecordProgram(int(channel), Message.Data1);
    }
    // Program (0..127) now in force on Channel (0..15); others are ignored.
    void RecordProgram(int Channel, int Program) noexcept
    {
        if (Channel >= 0 && Channel < 16 && Program >= 0 && Program < 128)
            FPrograms[std::size_t(Channel)].store(int8_t(Program), std::memory_order_relaxed);
    }
    // Every program back to NoProgram (the counts run on). Window thread while the
    // writer is idle, or the writer itself.
    void ForgetPrograms() noexcept
    {
        for (auto& program : FPrograms)
            program.store(NoProgram, std::memory_order_relaxed);
    }

    // --- reading (any thread)
    // Note-ons sent on Channel (0..15) so far; wraps at 2^32. 0 outside.
    uint32_t NoteOns(int Channel) const noexcept
    {
        return Channel >= 0 && Channel < 16 ? FNoteOns[std::size_t(Channel)].load(std::memory_order_relaxed) : 0;
    }
    // The program last sent on Channel (0..15); NoProgram before any, and outside.
    int Program(int Channel) const noexcept
    {
        return Channel >= 0 && Channel < 16 ? FPrograms[std::size_t(Channel)].load(std::memory_order_relaxed)
                                            : NoProgram;
    }

private:
    static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int8_t>::is_always_lock_free);
    std::array<std::atomic<uint32_t>, 16> FNoteOns{};
    std::array<std::atomic<int8_t>, 16> FPrograms{};   // NoProgram from the constructor on
};

} // namespace vendrel
