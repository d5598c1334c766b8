/*
 * Holds the core's message table and turns a message with its arguments into text. An Exception
 * keeps a Phrase, which points at one of these constants and carries the arguments; when it
 * composes itself, EnglishText picks the English wording and FillMessage puts the arguments in,
 * while ScriptText takes the same route with the script wording. The constants are plain pointers
 * to literals that live for the whole run, so a Phrase can hold their address without owning
 * anything. CoreMessages lists the same constants by address, and nothing here changes after
 * start-up.
 */
#include "common/Messages.h"

// lupdate reads the texts to translate from this file: it knows them by this macro's
// name. No Qt header comes here, so the name is free for us to give it.
#define QT_TRANSLATE_NOOP(Context, Text) Text

namespace vendrel {

namespace Msg {
// The context in QT_TRANSLATE_NOOP must be spelled out for lupdate; it is MessageContext.
const MessageText Aborted{"aborted", QT_TRANSLATE_NOOP("vendrel::Message", "Operation aborted"), "Operation aborted"};
// Only the two stream and two file messages have a script text that differs from the English. Both
// wordings are filled from the same Args, so a placeholder number must mean the same argument in
// each.
const MessageText StreamRead{"stream.read", QT_TRANSLATE_NOOP("vendrel::Message", "Stream read error"), "Stream-Read-Fehler"};
const MessageText StreamWrite{"stream.write", QT_TRANSLATE_NOOP("vendrel::Message", "Stream write error"), "Stream-Schreib-Fehler"};
// The script text spells the o umlaut as its two UTF-8 bytes. The literal is split after \xB6
// because a hex escape takes every hex digit that follows, and the next letters, "ff", are hex
// digits too.
const MessageText FileOpen{"file.open", QT_TRANSLATE_NOOP("vendrel::Message", "Cannot open file %1"),
                           "Datei %1 kann nicht ge\xC3\xB6" "ffnet werden"};
const MessageText FileCreate{"file.create", QT_TRANSLATE_NOOP("vendrel::Message", "Cannot create file %1"),
                             "Datei %1 kann nicht erstellt werden"};
const MessageText MidiFileId{"midi.file_id", QT_TRANSLATE_NOOP("vendrel::Message", "Invalid MIDI file ID"), "Invalid MIDI file ID"};
const MessageText MidiHeaderSize{"midi.header_size", QT_TRANSLATE_NOOP("vendrel::Message", "Invalid MIDI header size"),
                                 "Invalid MIDI header size"};
const MessageText TrackStartId{"track.start_id", QT_TRANSLATE_NOOP("vendrel::Message", "Invalid track start ID"),
                               "Invalid track start ID"};
const MessageText TrackLength{"track.length", QT_TRANSLATE_NOOP("vendrel::Message", "Invalid track length"), "Invalid track length"};
const MessageText TrackEnd{"track.end", QT_TRANSLATE_NOOP("vendrel::Message", "Unexpected end of track"), "Unexpected end of track"};
const MessageText TrackTooLong{"track.too_long", QT_TRANSLATE_NOOP("vendrel::Message", "Track too long"), "Track too long"};
const MessageText SysexError{"track.sysex", QT_TRANSLATE_NOOP("vendrel::Message", "Error in Sysex"), "Error in Sysex"};
const MessageText RunningStatus{"track.running_status", QT_TRANSLATE_NOOP("vendrel::Message", "Error in Running Status"),
                                "Error in Running Status"};
const MessageText SysexTooLong{"track.sysex_too_long", QT_TRANSLATE_NOOP("vendrel::Message", "Sysex event too long"),
                               "Sysex event too long"};
const MessageText MetaTooLong{"track.meta_too_long", QT_TRANSLATE_NOOP("vendrel::Message", "Meta event too long"),
                              "Meta event too long"};
const MessageText InsertEvent{"track.insert", QT_TRANSLATE_NOOP("vendrel::Message", "System error inserting event"),
                              "System error inserting event"};
const MessageText SizeExceedsCapacity{"memory.capacity", QT_TRANSLATE_NOOP("vendrel::Message", "Size exceeds capacity"),
                                      "Size exceeds capacity"};
const MessageText CommitMemory{"memory.commit", QT_TRANSLATE_NOOP("vendrel::Message", "Unable to commit memory"),
                               "Unable to commit memory"};
const MessageText ReserveMemory{"memory.reserve", QT_TRANSLATE_NOOP("vendrel::Message", "Unable to reserve memory"),
                                "Unable to reserve memory"};
const MessageText RiffChunkId{"riff.chunk_id", QT_TRANSLATE_NOOP("vendrel::Message", "RIFF Chunk ID must be four characters long"),
                              "RIFF Chunk ID must be four characters long"};
const MessageText RiffCreate{"riff.create", QT_TRANSLATE_NOOP("vendrel::Message", "Unable to create %1"), "Unable to create %1"};
const MessageText RiffOpen{"riff.open", QT_TRANSLATE_NOOP("vendrel::Message", "Unable to open %1"), "Unable to open %1"};
const MessageText RiffDescend{"riff.descend", QT_TRANSLATE_NOOP("vendrel::Message", "Unable to descend into %1"),
                              "Unable to descend into %1"};
const MessageText SongOpen{"song.open", QT_TRANSLATE_NOOP("vendrel::Message", "Cannot open %1:"), "Cannot open %1:"};
const MessageText NoSuchFile{"file.missing", QT_TRANSLATE_NOOP("vendrel::Message", "no such file"), "no such file"};
// The place texts are fragments, since Exception::Compose joins them with ", " and puts them in
// brackets: "track 2 of 5" and "byte 42" after a read error give "Stream read error (track 2 of 5,
// byte 42)".
const MessageText PlaceHeader{"place.header", QT_TRANSLATE_NOOP("vendrel::Message", "header, byte %1"), "header, byte %1"};
const MessageText PlaceTrack{"place.track", QT_TRANSLATE_NOOP("vendrel::Message", "track %1 of %2"), "track %1 of %2"};
const MessageText PlaceByte{"place.byte", QT_TRANSLATE_NOOP("vendrel::Message", "byte %1"), "byte %1"};
} // namespace Msg

std::span<const MessageText* const> CoreMessages()
{
    using namespace Msg;
    // Static, because the returned span only refers to the array and must stay valid after the
    // call. The list is kept by hand: a constant added to Msg but not here compiles, yet
    // CoreMessages will not report it.
    static const MessageText* const All[] = {
        &Aborted, &StreamRead, &StreamWrite, &FileOpen, &FileCreate, &MidiFileId, &MidiHeaderSize,
        &TrackStartId, &TrackLength, &TrackEnd, &TrackTooLong, &SysexError, &RunningStatus,
        &SysexTooLong, &MetaTooLong, &InsertEvent, &SizeExceedsCapacity, &CommitMemory,
        &ReserveMemory, &RiffChunkId, &RiffCreate, &RiffOpen, &RiffDescend, &SongOpen, &NoSuchFile, &PlaceHeader,
        &PlaceTrack, &PlaceByte,
    };
    return All;
}

// Works in one pass over Text and never scans an inserted argument again, so a path such as
// "/a%1.mid" comes out unchanged.
std::string FillMessage(const std::string& Text, const std::vector<std::string>& Args)
{
    std::string Out;
    Out.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        // Only one digit is read, so "%10" is the first argument followed by "0". The length test
        // keeps a "%" at the very end from reaching past the text.
        if (c == '%' && i + 1 < Text.size() && Text[i + 1] >= '1' && Text[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(Text[i + 1] - '1');
            // A placeholder without an argument is not an error: with two arguments "%3" falls
            // through and is copied as it stands.
            if (n < Args.size()) {
                Out += Args[n];
                ++i;
                continue;
            }
        }
        Out += c;
    }
    return Out;
}

std::string EnglishText(const Phrase& P)
{
    // A literal text skips FillMessage, so a "%1" inside it stays; without any argument the result
    // is empty.
    if (!P.Text)
        return P.Args.empty() ? std::string() : P.Args.front();
    return FillMessage(P.Text->English, P.Args);
}

std::string ScriptText(const Phrase& P)
{
    // A literal has no separate script wording, so both functions return the same text for it.
    if (!P.Text)
        return EnglishText(P);
    return FillMessage(P.Text->Script, P.Args);
}

} // namespace vendrel
