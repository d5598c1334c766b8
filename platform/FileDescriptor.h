#pragma once
// The owner of one open file descriptor: closes it at its end. Move-only.
//
//   FileDescriptor F(::open(Path, O_RDONLY | O_CLOEXEC));
//   if (!F) return false;                     // the open failed (errno says why)
//   ::read(F.Get(), ...);

#include <unistd.h>
#include <utility>

namespace vendrel {

class FileDescriptor {
public:
    // Takes Fd over; a negative value owns nothing.
    explicit FileDescriptor(int Fd = -1) noexcept : FFd(Fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& Other) noexcept : FFd(Other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& Other) noexcept
    {
        if (this != &Other)
            Reset(Other.Release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const noexcept { return FFd; }
    explicit operator bool() const noexcept { return FFd >= 0; }
    // Gives the descriptor up unclosed; this owns nothing afterwards.
    int Release() noexcept { return std::exchange(FFd, -1); }
    // Closes the owned descriptor (its close error is lost) and takes Fd instead.
    void Reset(int Fd = -1) noexcept
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = Fd;
    }

private:
    int FFd;
};

} // namespace vendrel
