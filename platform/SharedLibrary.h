#pragma once
// SharedLibrary: a library opened while the program runs (dlopen), for parts the
// player rarely needs. A library linked to the program is loaded, relocated and
// partly paged in at every start, with everything it links in turn; opening it only
// when its part is first used keeps that memory out of the player that never uses
// the part (aubio alone brings the whole FFmpeg stack with it).
//
//   SharedLibrary aubio("libaubio.so.5");
//   if (!aubio) return aubio.Error();                     // "libaubio.so.5: cannot open ..."
//   auto* make = aubio.Symbol<fvec_t*(uint_t)>("new_fvec");   // nullptr when missing
//
// The library's functions may be used as long as this object lives; the destructor
// closes it, but its code and data stay mapped until the process ends.
// Threads: opening and closing from any one thread; Symbol from any thread.

#include <string>

namespace vendrel {

class SharedLibrary {
public:
    // Opens Name (a file name the dynamic loader looks up, or a path), all its
    // symbols bound at once and kept to itself. Never throws for a missing library:
    // the object is then empty and Error() says why.
    explicit SharedLibrary(const std::string& Name);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    explicit operator bool() const noexcept { return FHandle != nullptr; }
    const std::string& Error() const noexcept { return FError; }   // "" once opened

    // The function Name of the library, or nullptr (also when the library is not open).
    template <class Function>
    Function* Symbol(const char* Name) const noexcept
    {
        return reinterpret_cast<Function*>(Address(Name));
    }

private:
    void* Address(const char* Name) const noexcept;
    void* FHandle = nullptr;
    std::string FError;
};

} // namespace vendrel
