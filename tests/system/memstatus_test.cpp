// What the system says about memory: the process's own limits show up as the room left under
// them, and a figure the system does not give stays empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "system/memstatus.h"
#include "tests/system/cgrouptree.h"
#include "tests/win32/datalimit.h"

using testmem::kMiB;

TEST(MemoryHeadroom, TheDataLimitLeavesItsRoomLessWhatIsInUse)
{
    bool bWasUnlimited = false;
    {
        testmem::DataLimit limit(256 * kMiB);
        ASSERT_TRUE(limit.IsSet());
        bWasUnlimited = limit.WasUnlimited();
        const machine::MemoryHeadroom headroom = machine::ReadMemoryHeadroom();
        ASSERT_TRUE(headroom.nDataSize.has_value());
        EXPECT_LE(*headroom.nDataSize, 256 * kMiB);
        EXPECT_GT(*headroom.nDataSize, 192 * kMiB);
        // Linux always has the system's figure.
        ASSERT_TRUE(headroom.nSystem.has_value());
        EXPECT_GT(*headroom.nSystem, 0u);
    }
    if (bWasUnlimited) {
        EXPECT_FALSE(machine::ReadMemoryHeadroom().nDataSize.has_value());
    }
}

namespace {

constexpr std::uint64_t kMiBytes = std::uint64_t(1) << 20;

std::string Bytes(std::uint64_t nMiB) { return std::to_string(nMiB * kMiBytes) + "\n"; }

using ControlGroupMemory = testcgroup::CgroupTree;

// Version 2: the group's memory.max less memory.current, the least along the path up to the root;
// the inactive file cache counts as room, and "max" is no limit.
TEST_F(ControlGroupMemory, TheLeastRoomAlongThePathOfVersionTwo)
{
    struct Case {
        const char* pszWhat;
        std::string strParentMax, strParentCurrent;  // of /job; "": no file
        std::string strChildMax, strChildCurrent;    // of /job/step
        std::string strChildStat;                    // memory.stat of /job/step
        std::optional<std::uint64_t> nExpectedMiB;
    };
    const Case cases[] = {
        {"the group's own limit", "", "", Bytes(128), Bytes(100), "", 28},
        {"no limit anywhere", "", "", "max\n", Bytes(100), "", std::nullopt},
        {"the parent's limit", Bytes(96), Bytes(50), "max\n", Bytes(40), "", 46},
        {"the parent has less room", Bytes(200), Bytes(150), Bytes(100), Bytes(10), "", 50},
        {"the child has less room", Bytes(512), Bytes(100), Bytes(100), Bytes(70), "", 30},
        {"inactive cache is room", "", "", Bytes(128), Bytes(120), "active_file 1\ninactive_file " +
                                                                          std::to_string(40 * kMiBytes) + "\n", 48},
        {"more in use than the limit", "", "", Bytes(64), Bytes(65), "", 0},
        {"unreadable", "", "", "garbage\n", Bytes(1), "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::filesystem::remove_all(m_root);
        Write("memory.current", Bytes(4096));  // the root has no limit of its own
        if (!c.strParentMax.empty()) {
            Write("job/memory.max", c.strParentMax);
            Write("job/memory.current", c.strParentCurrent);
        }
        Write("job/step/memory.max", c.strChildMax);
        Write("job/step/memory.current", c.strChildCurrent);
        if (!c.strChildStat.empty())
            Write("job/step/memory.stat", c.strChildStat);
        const std::optional<std::uint64_t> nRoom =
            machine::ControlGroupMemory(m_root.string(), "1:name=systemd:/\n0::/job/step\n");
        if (c.nExpectedMiB) {
            ASSERT_TRUE(nRoom.has_value());
            EXPECT_EQ(*nRoom, *c.nExpectedMiB * kMiBytes);
        } else {
            EXPECT_FALSE(nRoom.has_value()) << *nRoom;
        }
    }
}

// Version 1: memory.limit_in_bytes less memory.usage_in_bytes under the memory controller's own
// mount, whose "no limit" is a page count near 2^63; a version 2 line beside it counts too.
TEST_F(ControlGroupMemory, VersionOneReadsTheMemoryControllersMount)
{
    struct Case {
        const char* pszWhat;
        std::string strList;
        std::optional<std::uint64_t> nExpectedMiB;
    };
    const Case cases[] = {
        {"its own group", "4:memory:/job/step\n1:cpu:/\n", 30},
        {"the group above", "4:memory:/job/other\n", 60},
        {"no memory controller", "1:cpu:/job/step\n0::/\n", std::nullopt},
        {"a version 2 group beside it", "4:memory:/job/other\n0::/tight\n", 10},
    };
    Write("memory/memory.limit_in_bytes", "9223372036854771712\n");
    Write("memory/memory.usage_in_bytes", Bytes(900));
    Write("memory/job/memory.limit_in_bytes", Bytes(160));
    Write("memory/job/memory.usage_in_bytes", Bytes(120));
    Write("memory/job/memory.stat", "cache 1\ntotal_inactive_file " + std::to_string(20 * kMiBytes) + "\n");
    Write("memory/job/step/memory.usage_in_bytes", Bytes(50));
    Write("memory/job/step/memory.limit_in_bytes", Bytes(80));
    Write("memory/job/other/memory.limit_in_bytes", "9223372036854771712\n");
    Write("memory/job/other/memory.usage_in_bytes", Bytes(20));
    Write("tight/memory.max", Bytes(20));
    Write("tight/memory.current", Bytes(10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const std::optional<std::uint64_t> nRoom = machine::ControlGroupMemory(m_root.string(), c.strList);
        if (c.nExpectedMiB) {
            ASSERT_TRUE(nRoom.has_value());
            EXPECT_EQ(*nRoom, *c.nExpectedMiB * kMiBytes);
        } else {
            EXPECT_FALSE(nRoom.has_value()) << *nRoom;
        }
    }
}

} // namespace
