// The microphone without a sound server: no sources, and opening one says why; with
// the private server a checking session starts (PULSE_SERVER set by hand), a null
// sink's monitor delivers hops with a latency figure.

#include "platform/MicrophoneStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using vendrel::AudioSources;
using vendrel::MicrophoneError;
using vendrel::MicrophoneStream;

namespace {

// PULSE_SERVER for the time of a test.
class ServerAt {
public:
    explicit ServerAt(const char* server)
    {
        if (const char* old = std::getenv("PULSE_SERVER"))
            FOld = old;
        setenv("PULSE_SERVER", server, 1);
    }
    ~ServerAt()
    {
        if (FOld.empty())
            unsetenv("PULSE_SERVER");
        else
            setenv("PULSE_SERVER", FOld.c_str(), 1);
    }

private:
    std::string FOld;
};

} // namespace

TEST(MicrophoneStream, WithoutAServerThereIsNoSourceAndOpeningSaysWhy)
{
    ServerAt none("unix:/nonexistent/vendrel-test-server");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(AudioSources(500).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    try {
        MicrophoneStream mic("", 44100, 441, {});
        FAIL() << "opened without a server";
    } catch (const MicrophoneError& e) {
        EXPECT_NE(std::string(e.what()).find("Unable to open the microphone: "), std::string::npos) << e.what();
    }
    EXPECT_THROW(MicrophoneStream("", 0, 441, {}), MicrophoneError);
}

TEST(MicrophoneStream, AServersMonitorDeliversHops)
{
    // Only where a server is running (a checking session's private one).
    const std::vector<vendrel::AudioSource> sources = AudioSources(500);
    const auto monitor = std::find_if(sources.begin(), sources.end(), [](const auto& s) { return s.Monitor; });
    if (monitor == sources.end())
        GTEST_SKIP() << "no sound server with an output's monitor";
    std::atomic<int> hops{0};
    {
        MicrophoneStream mic(monitor->Name, 44100, 441, [&](const float*, int count, auto, double) {
            EXPECT_EQ(count, 441);
            ++hops;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(mic.Running());
        EXPECT_GE(mic.InputLatencyMs(), 0);
    }
    EXPECT_GE(hops.load(), 10);
}
