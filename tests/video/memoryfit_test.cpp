// Whether a load fits: refused past the smallest room the system gives, allowed within it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "tests/win32/datalimit.h"
#include "video/memoryfit.h"

using testmem::kMiB;

TEST(MemoryFit, ALoadPastTheDataLimitDoesNotFitOneWithinItDoes)
{
    testmem::DataLimit limit(256 * kMiB);
    ASSERT_TRUE(limit.IsSet());
    EXPECT_FALSE(FitsInMemory(1024 * kMiB));
    EXPECT_FALSE(FitsInMemory(300 * kMiB));
    EXPECT_TRUE(FitsInMemory(16 * kMiB));
}

// A load needs its frames and, while they come in, what decoding them takes: frames that fit
// the memory at hand exactly are refused when decoding needs more on top of them.
TEST(MemoryFit, TheDecodingCountsBesideTheFrames)
{
    constexpr std::uint64_t kGiB = 1024 * kMiB;
    struct Case {
        const char* pszWhat;
        MemoryNeed need;
        std::optional<std::uint64_t> nAvailable;
        bool bFits;
        const char* pszReason;
    };
    const Case cases[] = {
        {"frames and decoding fit", {1 * kGiB, 96 * kMiB}, 2 * kGiB, true, nullptr},
        {"both fit to the byte", {1 * kGiB, 96 * kMiB}, 1 * kGiB + 96 * kMiB, true, nullptr},
        {"the frames fit exactly, the decoding does not", {1 * kGiB, 96 * kMiB}, 1 * kGiB, false,
         "the decoded video needs 1.1 GiB of memory (1.0 GiB for its frames, 96 MiB to decode them), more than the "
         "1.0 GiB available"},
        {"a byte short", {1 * kGiB, 96 * kMiB}, 1 * kGiB + 96 * kMiB - 1, false,
         "the decoded video needs 1.1 GiB of memory (1.0 GiB for its frames, 96 MiB to decode them), more than the "
         "1.1 GiB available"},
        {"nothing to decode", {300 * kMiB, 0}, 200 * kMiB, false,
         "the decoded video needs 300 MiB of memory, more than the 200 MiB available"},
        {"the system says nothing", {300 * kGiB, 96 * kMiB}, std::nullopt, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(NeedFits(c.need, c.nAvailable), c.bFits);
        if (c.pszReason) {
            EXPECT_EQ(ShortOfMemory("the decoded video", c.need, c.nAvailable), c.pszReason);
        }
    }
}
