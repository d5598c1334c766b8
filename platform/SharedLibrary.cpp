#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace vendrel {

SharedLibrary::SharedLibrary(const std::string& name)
{
    // RTLD_NOW: a library that lacks a symbol fails here, not in the middle of a call.
    // RTLD_NODELETE: its code and data stay mapped after the close, for what it left
    // behind (FFmpeg's registries, a thread of its own, memory it still points to).
    FHandle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (FHandle == nullptr) {
        const char* why = ::dlerror();
        FError = why != nullptr ? why : name + ": cannot be opened";
    }
}

SharedLibrary::~SharedLibrary()
{
    if (FHandle != nullptr)
        ::dlclose(FHandle);
}

void* SharedLibrary::Address(const char* name) const noexcept
{
    return FHandle != nullptr ? ::dlsym(FHandle, name) : nullptr;
}

} // namespace vendrel
