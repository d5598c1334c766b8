#pragma once
// The error classes every layer raises. An error carries its message (an id, English
// text and arguments, common/Messages.h) and where it happened; the window layer
// shows uncaught ones translated in a message box, except EAbort, which is the
// silent way to abandon a user's action and unwind to the event loop.
//
// Each song-data and engine unit declares its own class (EMidiData, EMidiTrackStream,
// EVirtualMemory, EMidiOutputPort) next to its code, derived from Exception.

#include "common/Messages.h"

#include <exception>
#include <string>
#include <vector>

namespace vendrel {

class Exception : public std::exception {
public:
    // A text of the reader's own, with no id (not translated).
    explicit Exception(std::string message) : FText{nullptr, {std::move(message)}} { Compose(); }
    // One of the core's messages (common/Messages.h) with its arguments.
    explicit Exception(const vendrel::MessageText& text, std::vector<std::string> args = {})
        : FText{&text, std::move(args)}
    {
        Compose();
    }
    // The whole message in English: the error's own text, then where it happened
    // when a reader said so ("Stream read error (track 3 of 5, byte 1234)").
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }
    // The error's own text alone, in English, without the place.
    const std::string& Text() const noexcept { return FEnglish; }
    // Where it happened, in English; empty when nobody said.
    const std::string& Place() const noexcept { return FPlace; }
    // The message's stable id ("stream.read"); empty for a text of the reader's own.
    std::string Id() const { return FText.Text ? FText.Text->Id : std::string(); }
    // The text and the whole message as scripts have always read them (the stream
    // framework's German wording: "Stream-Read-Fehler (track 3 of 5, byte 1234)").
    std::string ScriptText() const { return vendrel::ScriptText(FText); }
    std::string ScriptMessage() const { return FPlace.empty() ? ScriptText() : ScriptText() + " (" + FPlace + ")"; }
    // The pieces, for a window that shows them translated.
    const vendrel::Phrase& TextPhrase() const noexcept { return FText; }
    const std::vector<vendrel::Phrase>& PlacePhrases() const noexcept { return FPlaces; }
    // Names the place, replacing one named before; a reader that knows where it was
    // adds it while the error passes through (catch by reference, then rethrow).
    void SetPlace(vendrel::Phrase place)
    {
        FPlaces = {std::move(place)};
        Compose();
    }
    // The same with a place in words of the reader's own (not translated); an empty
    // one names none.
    void SetPlaceText(std::string place)
    {
        FPlaces.clear();
        if (!place.empty())
            FPlaces.push_back({nullptr, {std::move(place)}});
        Compose();
    }
    // Puts a wider place before the one named ("track 2 of 5" before "byte 42").
    void AddOuterPlace(vendrel::Phrase place)
    {
        FPlaces.insert(FPlaces.begin(), std::move(place));
        Compose();
    }

private:
    void Compose()
    {
        FEnglish = vendrel::EnglishText(FText);
        FPlace.clear();
        for (const vendrel::Phrase& P : FPlaces)
            FPlace += (FPlace.empty() ? "" : ", ") + vendrel::EnglishText(P);
        FMessage = FPlace.empty() ? FEnglish : FEnglish + " (" + FPlace + ")";
    }

    vendrel::Phrase FText;
    std::vector<vendrel::Phrase> FPlaces;
    std::string FEnglish;
    std::string FPlace;
    std::string FMessage;
};

// Abandons the current user action without a message.
class EAbort : public Exception {
public:
    EAbort() : Exception(vendrel::Msg::Aborted) {}
};

// The stream framework's errors (their script texts are the framework's German ones).
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EReadError : public EStreamError {
public:
    EReadError() : EStreamError(vendrel::Msg::StreamRead) {}
};

class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError(vendrel::Msg::StreamWrite) {}
};

class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
    // "Cannot open file <path>"
    static EFOpenError ForFile(const std::string& path) { return EFOpenError(vendrel::Msg::FileOpen, {path}); }
};

class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
    // "Cannot create file <path>"
    static EFCreateError ForFile(const std::string& path) { return EFCreateError(vendrel::Msg::FileCreate, {path}); }
};

} // namespace vendrel
