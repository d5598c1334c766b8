// Libraries opened while the program runs: a missing one leaves an empty handle that
// says why, an open one finds its functions; and the optional ones stay out of what
// the program itself links (the dynamic loader would load them at every start).

#include "platform/PitchDetector.h"
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <string>
#include <vector>

using vendrel::SharedLibrary;

namespace {

// The libraries this program's own dynamic section asks for (DT_NEEDED), whatever
// has been opened since.
std::vector<std::string> ProgramNeeds()
{
    const char* strings = nullptr;
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_STRTAB)
            strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
    std::vector<std::string> names;
    for (const ElfW(Dyn)* d = _DYNAMIC; strings != nullptr && d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_NEEDED)
            names.emplace_back(strings + d->d_un.d_val);
    return names;
}

} // namespace

TEST(SharedLibrary, AMissingLibraryIsEmptyAndSaysWhy)
{
    SharedLibrary missing("libvendrel-no-such-library.so.0");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.Error().find("libvendrel-no-such-library.so.0"), std::string::npos) << missing.Error();
    EXPECT_EQ(missing.Symbol<double(double)>("cos"), nullptr);
}

TEST(SharedLibrary, AnOpenLibraryFindsItsFunctionsAndNoOthers)
{
    SharedLibrary m("libm.so.6");
    ASSERT_TRUE(m) << m.Error();
    EXPECT_TRUE(m.Error().empty());
    auto* cosine = m.Symbol<double(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(m.Symbol<void()>("vendrel_no_such_function"), nullptr);
}

TEST(SharedLibrary, ThePitchDetectorsLibraryIsNotLinkedButOpensWhenADetectorIsMade)
{
    const std::vector<std::string> needs = ProgramNeeds();
    ASSERT_FALSE(needs.empty());
    for (const std::string& name : needs)
        EXPECT_EQ(name.find("aubio"), std::string::npos) << name;
    vendrel::PitchDetector detector(44100);
    std::vector<float> silence(std::size_t(detector.HopSize()), 0.0f);
    EXPECT_FALSE(detector.Push(silence.data()).Voiced);
}
