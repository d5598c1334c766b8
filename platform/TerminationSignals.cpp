/*
 * Installs one handler for three signals and carries each signal's number as a byte through a pipe
 * to Take. The handler is a plain function without an object, so the write end and the earlier
 * actions sit at file scope, set by the constructor and used again by the destructor.
 */
#include "platform/TerminationSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace vendrel {

namespace {

constexpr int Caught[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's end of the pipe; -1 when no object is alive.
std::atomic<int> WriteEnd{-1};
struct sigaction Previous[3];

void OnSignal(int Signal)
{
    const int Saved = errno;
    const int Fd = WriteEnd.load(std::memory_order_relaxed);
    if (Fd >= 0) {
        const unsigned char Byte = static_cast<unsigned char>(Signal);
        [[maybe_unused]] const ssize_t Written = ::write(Fd, &Byte, 1);
    }
    errno = Saved;
}

} // namespace

TerminationSignals::TerminationSignals()
{
    int Ends[2];
    if (::pipe2(Ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    FRead = Ends[0];
    FWrite = Ends[1];
    // Stored before the first sigaction: a signal that comes between two of the calls already
    // finds the pipe.
    WriteEnd.store(FWrite);
    struct sigaction Action {};
    Action.sa_handler = OnSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (int I = 0; I < 3; ++I)
        if (::sigaction(Caught[I], &Action, &Previous[I]) != 0) {
            // Kept first, as the restoring calls below may change errno.
            const int Error = errno;
            for (int J = 0; J < I; ++J)
                ::sigaction(Caught[J], &Previous[J], nullptr);
            WriteEnd.store(-1);
            ::close(FRead);
            ::close(FWrite);
            throw std::system_error(Error, std::generic_category(), "sigaction");
        }
}

TerminationSignals::~TerminationSignals()
{
    // The handlers go back before the pipe closes, so a later signal does not meet a closed
    // descriptor.
    for (int I = 0; I < 3; ++I)
        ::sigaction(Caught[I], &Previous[I], nullptr);
    WriteEnd.store(-1);
    ::close(FWrite);
    ::close(FRead);
}

int TerminationSignals::Take()
{
    int Latest = 0;
    unsigned char Bytes[16];
    for (;;) {
        const ssize_t Read = ::read(FRead, Bytes, sizeof Bytes);
        if (Read <= 0)
            break;
        // The last byte read wins: SIGINT, then SIGTERM gives 15.
        Latest = Bytes[Read - 1];
    }
    return Latest;
}

} // namespace vendrel
