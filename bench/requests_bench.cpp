// Requests from phones under load: 100 phones search a 10,000-song library at once
// (each one search after the other, as typing does) for the length of a song that
// plays on the built-in synthesizer meanwhile.
//
// The server runs on this program's main thread event loop, as it runs on the
// player window's, its searches on four threads of their own as in the player; the player's timer thread plays a 12-second song (a note every
// 100 ms, 500 ms a quarter) to a simulated sound card as player_bench's onset
// phase does (512 frames at a time at the clock's pace, waking up to 2 ms late).
// A load-generator thread keeps 100 keep-alive connections to 127.0.0.1 busy, each
// sending "GET /api/search?q=..." with a prefix typed so far and waiting for the
// answer before the next. Figures:
//   requests_search_p50_ms / _p99_ms / _max_ms   the answer time of one search
//   requests_search_count                        searches answered
//   player_onset_error_requests_p99 / _max       where each note starts against its
//                                                ideal moment + the fixed latency
// Only 127.0.0.1 is used.

#include "engine/cmpMidiPlayer.h"
#include "engine/cmpTrackOutputs.h"
#include "platform/AudioClock.h"
#include "platform/MidiDevices.h"
#include "platform/SynthDevice.h"
#include "session/KaraokeNight.h"
#include "session/LibraryDatabase.h"
#include "session/SingerMemory.h"
#include "session/SongQueue.h"
#include "song/cmpMidiData.h"
#include "support/AudioProbe.h"
#include "support/MidiBuilder.h"
#include "web/RequestApi.h"
#include "web/RequestServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vendrel;

namespace {

constexpr int Phones = 100;
constexpr int Songs = 10'000;
constexpr int NoteEveryTicks = 96;   // 100 ms at 500 ms a quarter, 480 ticks a quarter
constexpr int Notes = 120;           // 12 s

void Report(const char* Name, double Value, const char* Unit)
{
    std::printf("%s %.3f %s\n", Name, Value, Unit);
    std::fflush(stdout);
}

double At(std::vector<double> Values, double Q)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, size_t(Q * double(Values.size())))];
}

const char* const Words[] = {"love",  "night", "heart", "dance",  "queen",  "river", "summer", "fire",  "blue",
                             "dream", "rain",  "road",  "moon",   "star",   "city",  "baby",   "golden", "wild",
                             "home",  "song",  "sweet", "time",   "light",  "world", "crazy",  "lonely", "angel",
                             "devil", "happy", "yellow", "sunday", "winter", "ocean", "silver", "magic", "rock"};

void FillLibrary(vendrel::TLibraryDatabase& Db)
{
    Db.AddFolder("/bench");
    const int64_t Folder = Db.Folders().at(0).Id;
    std::mt19937 Random(7);
    std::uniform_int_distribution<size_t> Word(0, std::size(Words) - 1);
    Db.Begin();
    for (int I = 0; I < Songs; ++I) {
        vendrel::TLibraryEntry E;
        E.Song.FolderId = Folder;
        E.Song.Path = "/bench/song" + std::to_string(I) + ".kar";
        E.Song.Title = std::string(Words[Word(Random)]) + " " + Words[Word(Random)] + " " + std::to_string(I);
        E.Song.Artist = std::string("The ") + Words[Word(Random)] + "s";
        E.Song.LengthMs = 180'000;
        E.Song.HasLyric = true;
        for (int W = 0; W < 40; ++W)
            E.LyricText += std::string(Words[Word(Random)]) + " ";
        Db.PutSong(E);
    }
    Db.Commit();
}

// One phone: a connection and the search it waits for.
struct Phone {
    int Fd = -1;
    std::string In;
    std::chrono::steady_clock::time_point Sent;
    int Typed = 0;
};

// Keeps every phone searching until Stop; the answer times in ms.
std::vector<double> Load(uint16_t Port, const std::atomic<bool>& Stop)
{
    std::vector<Phone> All(Phones);
    std::mt19937 Random(11);
    std::uniform_int_distribution<size_t> Word(0, std::size(Words) - 1);
    std::vector<double> Ms;
    auto Send = [&](Phone& P) {
        const std::string W = Words[Word(Random)];
        const std::string Prefix = W.substr(0, size_t(2 + P.Typed++ % 4));
        const std::string Request = "GET /api/search?q=" + Prefix + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        P.Sent = std::chrono::steady_clock::now();
        P.In.clear();
        if (::send(P.Fd, Request.data(), Request.size(), MSG_NOSIGNAL) != ssize_t(Request.size()))
            P.Fd = -1;
    };
    for (Phone& P : All) {
        P.Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in To{};
        To.sin_family = AF_INET;
        To.sin_port = htons(Port);
        To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(P.Fd, reinterpret_cast<sockaddr*>(&To), sizeof To) != 0) {
            ::close(P.Fd);
            P.Fd = -1;
            continue;
        }
        Send(P);
    }
    std::vector<pollfd> Polls;
    char Buffer[65536];
    while (!Stop.load()) {
        Polls.clear();
        for (const Phone& P : All)
            if (P.Fd >= 0)
                Polls.push_back({P.Fd, POLLIN, 0});
        if (Polls.empty() || ::poll(Polls.data(), Polls.size(), 100) <= 0)
            continue;
        for (const pollfd& Ready : Polls) {
            if (!(Ready.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Phone& P = *std::find_if(All.begin(), All.end(), [&](const Phone& Q) { return Q.Fd == Ready.fd; });
            const ssize_t Got = ::recv(P.Fd, Buffer, sizeof Buffer, 0);
            if (Got <= 0) {
                ::close(P.Fd);
                P.Fd = -1;
                continue;
            }
            P.In.append(Buffer, size_t(Got));
            const size_t End = P.In.find("\r\n\r\n");
            if (End == std::string::npos)
                continue;
            const size_t Length = P.In.find("Content-Length: ");
            const size_t Body = Length == std::string::npos ? 0 : std::stoul(P.In.substr(Length + 16));
            if (P.In.size() < End + 4 + Body)
                continue;
            Ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - P.Sent).count());
            Send(P);
        }
    }
    for (Phone& P : All)
        if (P.Fd >= 0)
            ::close(P.Fd);
    return Ms;
}

} // namespace

int main(int Argc, char** Argv)
{
    QCoreApplication App(Argc, Argv);
    vendrel::SetMidiDeviceLogHook([](const std::string&) {});
    QTemporaryDir Dir;
    vendrel::TLibraryDatabase Db((Dir.path() + "/library.sqlite").toStdString());
    FillLibrary(Db);
    vendrel::SongQueue Queue("");
    vendrel::TSingerMemory Regulars("");
    vendrel::TKaraokeNight Night(Queue, Regulars);
    vendrel::TRequestApi Api(Night, [&](const std::string& W, int L) { return Db.Search(W, L); },
                             [&](int64_t) { return std::optional<vendrel::TLibrarySong>(); });
    vendrel::TRequestServer Server(Api);
    // As the player does: searches on four threads, each with its own reader.
    const std::string LibraryPath = Db.Path();
    Server.SetSearchThreads(4, [LibraryPath](const std::string& W, int L) {
        thread_local std::unique_ptr<vendrel::TLibraryDatabase> Reader;
        if (!Reader)
            Reader = std::make_unique<vendrel::TLibraryDatabase>(LibraryPath);
        return Reader->Search(W, L);
    });
    if (!Server.Start(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "requests: %s\n", qPrintable(Server.ErrorText()));
        return 1;
    }

    // The song and the synthesizer with its simulated sound card.
    testmidi::Track T;
    T.Tempo(0, 500'000);
    std::vector<int32_t> NoteTicks;
    for (int I = 0; I < Notes; ++I) {
        T.Event(I == 0 ? 0 : NoteEveryTicks / 2, {0x90, uint8_t(60 + I % 12), 100});
        T.Event(NoteEveryTicks / 2, {0x80, uint8_t(60 + I % 12), 0});
        NoteTicks.push_back(I * NoteEveryTicks);
    }
    T.End();
    testmidi::TempFile File("requests-bench.mid", testmidi::Smf(0, 480, {T}));
    constexpr double Rate = 44100.0;
    constexpr int Period = 512;
    auto Synth = std::make_shared<vendrel::SynthDevice>(
        vendrel::SynthDeviceOptions(vendrel::SynthAudio::External, vendrel::TestSoundFonts(), Rate));
    vendrel::ScopedMidiDevices Devices({Synth});
    TMidiData Song;
    Song.FileName = File.Name();
    Song.SetActive(true);
    TTrackOutputs Outputs;
    Outputs.DefaultOutputPort = 0;
    Outputs.SetMidiData(&Song);
    bool Sound = true;
    try {
        Outputs.SetActive(true);
        Synth->Synth()->RecordApplied(Notes * 2 + 1024);
    } catch (const std::exception&) {
        std::fprintf(stderr, "requests: no synthesizer here (SoundFont %s), onsets not measured\n",
                     vendrel::TestSoundFont().c_str());
        Sound = false;
    }
    std::atomic<bool> StopCard{false};
    std::atomic<int64_t> CardStartNs{0};
    std::thread Card;
    if (Sound)
        Card = std::thread([&] {
            std::mt19937 Random(3);
            std::vector<float> L(Period), R(Period);
            const int64_t Start = vendrel::AudioClock::NowNs();
            CardStartNs.store(Start);
            for (int64_t K = 0; !StopCard.load(); ++K) {
                const int64_t Due = Start + int64_t(double(K) * Period / Rate * 1e9);
                const int64_t Wake = Due + std::uniform_int_distribution<int64_t>(0, 2'000'000)(Random);
                std::this_thread::sleep_for(
                    std::chrono::nanoseconds(std::max<int64_t>(0, Wake - vendrel::AudioClock::NowNs())));
                Synth->RenderAsDriver(L.data(), R.data(), Period);
            }
        });

    std::atomic<bool> StopLoad{false};
    std::vector<double> SearchMs;
    std::thread Phones([&] { SearchMs = Load(Server.Port(), StopLoad); });
    TMidiPlayer Player;
    Player.SetTimerPeriod(1);
    Player.SetTimerResolution(4);
    std::atomic<bool> Ended{false};
    int64_t SongStartNs = 0;
    // The song starts once the phones are at it and the card's clock has settled.
    QTimer::singleShot(1200, [&] {
        if (!Sound) {
            QTimer::singleShot(12'000, [&] { Ended = true; });
            return;
        }
        Player.OnStop = [&] { Ended.store(true); };
        Player.SetTrackOutputs(&Outputs);
        Player.SetPlay(true);
        const TPlayerSnapshot First = Player.Snapshot();
        SongStartNs = First.StepNs - First.SongNs;
    });
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        if (Ended.load())
            App.quit();
    });
    Watch.start(50);
    App.exec();
    StopLoad = true;
    Phones.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    StopCard = true;
    if (Card.joinable())
        Card.join();

    Report("requests_search_p50_ms", At(SearchMs, 0.5), "ms");
    Report("requests_search_p99_ms", At(SearchMs, 0.99), "ms");
    Report("requests_search_max_ms", At(SearchMs, 1.0), "ms");
    Report("requests_search_count", double(SearchMs.size()), "count");
    if (!Sound)
        return 0;
    const double LatencyNs = double(Synth->TimedLatencyNs());
    std::vector<double> ErrorMs;
    size_t Next = 0;
    for (const vendrel::Synthesizer::TApplied& A : Synth->Synth()->Applied()) {
        if ((A.Message & 0xF0) != 0x90 || ((A.Message >> 16) & 0x7F) == 0 || Next >= NoteTicks.size())
            continue;
        const double Ideal = double(SongStartNs) + NoteTicks[Next++] * 500.0 / 480.0 * 1e6;
        const double Sounds = double(CardStartNs.load()) + double(A.Frame) / Rate * 1e9;
        ErrorMs.push_back(std::fabs(Sounds - (Ideal + LatencyNs)) / 1e6);
    }
    Outputs.SetActive(false);
    Report("player_onset_notes_requests", double(ErrorMs.size()), "count");
    Report("player_onset_error_requests_p99", At(ErrorMs, 0.99), "ms");
    Report("player_onset_error_requests_max", At(ErrorMs, 1.0), "ms");
    return 0;
}
