// The request page's handlers (web/RequestApi.h) under any sequence of requests:
// the input is split at NUL bytes into method (its first letter), target and body,
// three at a time;
// "@T" in a target or body stands for a token the server gave out and "@R" for
// the room code, so the fuzzer reaches past those checks. Whatever comes in, no
// answer is a crash, none but the page's own holds markup or a song's path, and
// the queue never holds more than the caps allow.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "session/KaraokeNight.h"
#include "session/SingerMemory.h"
#include "session/SongQueue.h"
#include "web/RequestApi.h"

namespace {

// The songs' folder: a name no input can spell (it is never compared with one), so
// it coming back in an answer can only be a path given away, however the request
// spelled a name (cleaned of control characters, JSON escapes...).
const std::string& SecretFolder()
{
    static const std::string Folder = [] {
        std::random_device Random;
        std::string Name = "/songs-";
        for (int I = 0; I < 4; ++I)
            Name += std::to_string(Random());
        return Name + "/";
    }();
    return Folder;
}

std::string Replace(std::string Text, const std::string& From, const std::string& To)
{
    for (std::size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
    return Text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    using namespace vendrel;
    std::vector<std::string> Fields(1);
    for (std::size_t I = 0; I < Size; ++I) {
        if (Data[I] == 0)
            Fields.emplace_back();
        else
            Fields.back() += char(Data[I]);
    }

    SongQueue Queue("");
    TSingerMemory Regulars("");
    TKaraokeNight Night(Queue, Regulars);
    Night.SetRoomCode("K7MX");
    const std::vector<TLibrarySong> Songs = [] {
        std::vector<TLibrarySong> List;
        for (int I = 1; I <= 5; ++I) {
            TLibrarySong S;
            S.Id = I;
            S.Path = SecretFolder() + "song" + std::to_string(I) + ".kar";
            S.Title = I == 3 ? "<b>Three</b> & co" : "Song " + std::to_string(I);
            S.LengthMs = I * 1000;
            List.push_back(S);
        }
        return List;
    }();
    TRequestApi Api(
        Night,
        [&](const std::string& Words, int Limit) {
            std::vector<TLibraryHit> Hits;
            for (const TLibrarySong& S : Songs)
                if (!Words.empty() && int(Hits.size()) < Limit && S.Title.find(Words) != std::string::npos)
                    Hits.push_back({S.Id, S.Path, S.Title, S.Artist, S.LengthMs, 1});
            return Hits;
        },
        [&](int64_t Id) -> std::optional<TLibrarySong> {
            if (Id >= 1 && Id <= 5)
                return Songs[std::size_t(Id - 1)];
            return std::nullopt;
        });
    Api.HostPasswordSet = [] { return true; };
    Api.CheckHostPassword = [](const std::string& P) { return P == "host"; };
    const std::string Token = Api.NewPhone();

    // The method field's first letter: G, P (POST), H; anything else is another method.
    const auto MethodOf = [](const std::string& Field) -> const char* {
        switch (Field.empty() ? 'G' : Field[0]) {
        case 'G': return "GET";
        case 'P': return "POST";
        case 'H': return "HEAD";
        default: return "DELETE";
        }
    };
    int64_t Now = 0;
    for (std::size_t I = 0; I + 1 < Fields.size() && I < 3 * 64; I += 3) {
        TWebRequest Request;
        Request.Method = MethodOf(Fields[I]);
        Request.Target = Replace(Replace(Fields[I + 1], "@T", Token), "@R", "K7MX");
        if (I + 2 < Fields.size())
            Request.Body = Replace(Replace(Fields[I + 2], "@T", Token), "@R", "K7MX");
        Request.Address = "10.0.0." + std::to_string(I % 3);
        const TWebAnswer Answer = Api.Handle(Request, Now += 997);
        if (Answer.Status < 200 || Answer.Status > 599)
            __builtin_trap();
        const bool Page = Answer.ContentType.rfind("application/json", 0) != 0;
        if (!Page && Answer.Body.find_first_of("<>&") != std::string::npos)
            __builtin_trap();
        // No song's path ever comes back.
        if (Answer.Body.find(SecretFolder()) != std::string::npos)
            __builtin_trap();
        // Three addresses, six a minute each, three open per singer and phone.
        if (Queue.Songs().size() > 3 * TKaraokeNight::RequestsPerMinute * 64)
            __builtin_trap();
    }
    return 0;
}
