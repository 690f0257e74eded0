// What the system says about memory: the process's own limits show up as the room left under
// them, and a figure the system does not give stays empty.
#include <gtest/gtest.h>

#include "system/memstatus.h"
#include "tests/win32/datalimit.h"

using testmem::kMiB;

TEST(MemoryHeadroom, TheDataLimitLeavesItsRoomLessWhatIsInUse)
{
    bool bWasUnlimited = false;
    {
        testmem::DataLimit limit(256 * kMiB);
        ASSERT_TRUE(limit.IsSet());
        bWasUnlimited = limit.WasUnlimited();
        const win32::MemoryHeadroom headroom = win32::ReadMemoryHeadroom();
        ASSERT_TRUE(headroom.nDataSize.has_value());
        EXPECT_LE(*headroom.nDataSize, 256 * kMiB);
        EXPECT_GT(*headroom.nDataSize, 192 * kMiB);
        // Linux always has the system's figure.
        ASSERT_TRUE(headroom.nSystem.has_value());
        EXPECT_GT(*headroom.nSystem, 0u);
    }
    if (bWasUnlimited) {
        EXPECT_FALSE(win32::ReadMemoryHeadroom().nDataSize.has_value());
    }
}
