#pragma once
// The error classes every layer raises. An error carries only its message; the
// window layer shows uncaught ones in a message box, except EAbort, which is the
// silent way to abandon a user's action and unwind to the event loop.
//
// Each song-data and engine unit declares its own class (EMidiData, EMidiTrackStream,
// EVirtualMemory, EMidiOutputPort) next to its code, derived from Exception.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FText(message), FMessage(std::move(message)) {}
    // The whole message: the error's own text, then where it happened when a reader
    // said so ("Stream-Read-Fehler (track 3 of 5, byte 1234)").
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }
    // The error's own text alone, without the place.
    const std::string& Text() const noexcept { return FText; }
    // Where it happened; empty when nobody said.
    const std::string& Place() const noexcept { return FPlace; }
    // Names the place, replacing one named before; a reader that knows where it was
    // adds it while the error passes through (catch by reference, then rethrow).
    void SetPlace(std::string place)
    {
        FPlace = std::move(place);
        FMessage = FPlace.empty() ? FText : FText + " (" + FPlace + ")";
    }

private:
    std::string FText;
    std::string FPlace;
    std::string FMessage;
};

// Abandons the current user action without a message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// The stream framework's errors, with the framework's own (German) texts.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EReadError : public EStreamError {
public:
    EReadError() : EStreamError("Stream-Read-Fehler") {}
};

class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError("Stream-Schreib-Fehler") {}
};

class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
    // "Datei <path> kann nicht geöffnet werden"
    static EFOpenError ForFile(const std::string& path)
    {
        return EFOpenError("Datei " + path + " kann nicht ge\xC3\xB6" "ffnet werden");
    }
};

class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
    // "Datei <path> kann nicht erstellt werden"
    static EFCreateError ForFile(const std::string& path)
    {
        return EFCreateError("Datei " + path + " kann nicht erstellt werden");
    }
};
