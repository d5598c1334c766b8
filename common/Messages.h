#pragma once
// The texts of the errors the core raises, each with a stable id. The core has no Qt,
// so it raises English; the windows translate the English through Qt's translation
// system (context MessageContext) and `--info` reports the id, which no language
// changes, next to the text scripts have always read.
//
//   throw EFOpenError(Msg::FileOpen, {path});          // "Cannot open file /x.mid"
//   FillMessage(Msg::FileOpen.English, {"/x.mid"});      // the same text by hand
//
// Thread rules: constant data and pure functions; any thread.

#include <span>
#include <string>
#include <vector>

namespace vendrel {

// One message: its id ("stream.read"), its English text with %1, %2... for its
// arguments, and the text `--info` has always given for it (the stream framework's
// German wording, else the English).
struct MessageText {
    const char* Id;
    const char* English;
    const char* Script;
};

// A message with its arguments, or (Text null) a literal text in Args[0] from a
// reader that has no id for it.
struct Phrase {
    const MessageText* Text = nullptr;
    std::vector<std::string> Args;
};

// The Qt translation context of the core's messages.
inline constexpr const char* MessageContext = "vendrel::Message";

// Replaces %1 to %9 by the arguments; other text stays as it is.
std::string FillMessage(const std::string& Text, const std::vector<std::string>& Args);
// The phrase in English and in the text scripts read.
std::string EnglishText(const Phrase& P);
std::string ScriptText(const Phrase& P);

namespace Msg {
extern const MessageText Aborted;
extern const MessageText StreamRead;
extern const MessageText StreamWrite;
extern const MessageText FileOpen;
extern const MessageText FileCreate;
extern const MessageText MidiFileId;
extern const MessageText MidiHeaderSize;
extern const MessageText TrackStartId;
extern const MessageText TrackLength;
extern const MessageText TrackEnd;
extern const MessageText TrackTooLong;
extern const MessageText SysexError;
extern const MessageText RunningStatus;
extern const MessageText SysexTooLong;
extern const MessageText MetaTooLong;
extern const MessageText InsertEvent;
extern const MessageText SizeExceedsCapacity;
extern const MessageText CommitMemory;
extern const MessageText ReserveMemory;
extern const MessageText RiffChunkId;
extern const MessageText RiffCreate;
extern const MessageText RiffOpen;
extern const MessageText RiffDescend;
// The player's own words around them: "Cannot open /x.mid: <the error>".
extern const MessageText SongOpen;
extern const MessageText NoSuchFile;
// The places a reader names: "header, byte 12", "track 2 of 5", "byte 42".
extern const MessageText PlaceHeader;
extern const MessageText PlaceTrack;
extern const MessageText PlaceByte;
} // namespace Msg

// Every message above, for the translation check.
std::span<const MessageText* const> CoreMessages();

} // namespace vendrel
