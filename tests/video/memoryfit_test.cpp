// Whether a load fits: refused past the smallest room the system gives, allowed within it.
#include <gtest/gtest.h>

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
