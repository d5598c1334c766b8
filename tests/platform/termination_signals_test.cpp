// The termination signals turned into bytes on a pipe: nothing is lost or doubled,
// and the earlier handlers come back at the end.
#include "platform/TerminationSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>

using vendrel::TerminationSignals;

namespace {

bool Readable(int Fd)
{
    pollfd P{Fd, POLLIN, 0};
    return ::poll(&P, 1, 0) == 1 && (P.revents & POLLIN);
}

void (*HandlerOf(int Signal))(int)
{
    struct sigaction Now {};
    ::sigaction(Signal, nullptr, &Now);
    return Now.sa_handler;
}

} // namespace

TEST(TerminationSignals, EachSignalWakesTheWatcherAndTakeSaysTheLatest)
{
    TerminationSignals Signals;
    EXPECT_FALSE(Readable(Signals.ReadFd()));
    EXPECT_EQ(Signals.Take(), 0);
    for (int Signal : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_EQ(::raise(Signal), 0);   // the process goes on
        EXPECT_TRUE(Readable(Signals.ReadFd()));
        EXPECT_EQ(Signals.Take(), Signal);
        EXPECT_FALSE(Readable(Signals.ReadFd()));
    }
    // Many at once, more than the pipe reads in one go: the latest, and then none.
    for (int I = 0; I < 40; ++I)
        ::raise(I % 2 ? SIGINT : SIGTERM);
    EXPECT_EQ(Signals.Take(), SIGINT);
    EXPECT_EQ(Signals.Take(), 0);
}

TEST(TerminationSignals, TheEndPutsTheEarlierHandlersBack)
{
    const auto Before = HandlerOf(SIGTERM);
    ::signal(SIGHUP, SIG_IGN);
    {
        TerminationSignals Signals;
        EXPECT_NE(HandlerOf(SIGTERM), Before);
        EXPECT_NE(HandlerOf(SIGHUP), SIG_IGN);
    }
    EXPECT_EQ(HandlerOf(SIGTERM), Before);
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
    ::signal(SIGHUP, SIG_DFL);
}
