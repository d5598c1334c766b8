// The single-instance channel's receiving side: a later start's bytes arriving on
// the running copy's socket in pieces of any size, decoded into one frame (or
// refused) as the running copy's event loop does it.
//
// Input: the first byte gives the size of the pieces (1..256 bytes), the rest is
// what the peer sends before it closes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "FuzzInput.h"
#include "platform/InstanceChannel.h"

namespace {

constexpr std::uint32_t Tag = 0;
constexpr std::uint32_t MaxLength = 32767;   // the command line's limit

vendrel::InstanceListener& Listener()
{
    static vendrel::InstanceListener Made(fuzz::Folder().Path + "/instance.socket");
    return Made;
}

int Connect()
{
    const int S = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const std::string Path = fuzz::Folder().Path + "/instance.socket";
    Path.copy(Address.sun_path, sizeof Address.sun_path - 1);
    if (S < 0 || ::connect(S, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0)
        fuzz::Die("connect " + Path);
    return S;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return 0;
    const std::size_t Piece = std::size_t(Data[0]) + 1;
    const std::string Bytes(reinterpret_cast<const char*>(Data + 1), Size - 1);

    vendrel::InstanceListener& L = Listener();
    const int Peer = Connect();
    std::unique_ptr<vendrel::InstanceConnection> Connection = L.Accept();
    if (!Connection)
        fuzz::Die("accept");

    std::string Text;
    vendrel::InstanceConnection::Received Result = vendrel::InstanceConnection::Received::Pending;
    for (std::size_t At = 0; At < Bytes.size() && Result == vendrel::InstanceConnection::Received::Pending;
         At += Piece) {
        const std::size_t N = std::min(Piece, Bytes.size() - At);
        if (::send(Peer, Bytes.data() + At, N, MSG_NOSIGNAL) != ssize_t(N))
            break;   // the connection refused the rest
        Result = Connection->Receive(Tag, MaxLength, Text);
    }
    ::shutdown(Peer, SHUT_WR);
    while (Result == vendrel::InstanceConnection::Received::Pending)
        Result = Connection->Receive(Tag, MaxLength, Text);

    // What the frame said, taken as the header demands.
    const bool Whole = Result == vendrel::InstanceConnection::Received::Whole;
    if (Whole && (Text.empty() || Text.size() > MaxLength || Bytes.compare(8, Text.size(), Text) != 0))
        __builtin_trap();
    if (Whole)
        Connection->Answer(1);
    ::close(Peer);
    return 0;
}
