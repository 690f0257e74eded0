// How many processors the process may use: the count follows the affinity mask, and a control
// group's CPU quota, the least along the group's path, caps it.
#include <gtest/gtest.h>

#include <sched.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "system/cpustatus.h"
#include "tests/system/cgrouptree.h"

namespace {

// Puts the calling thread's affinity mask back when it goes.
class MaskRestorer {
public:
    MaskRestorer() { sched_getaffinity(0, sizeof(m_set), &m_set); }
    ~MaskRestorer() { sched_setaffinity(0, sizeof(m_set), &m_set); }
    MaskRestorer(const MaskRestorer&) = delete;
    MaskRestorer& operator=(const MaskRestorer&) = delete;
    const cpu_set_t& Original() const { return m_set; }

private:
    cpu_set_t m_set{};
};

TEST(UsableProcessors, FollowsTheAffinityMask)
{
    MaskRestorer restorer;
    const unsigned nAll = machine::UsableProcessors();
    std::vector<int> allowed;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &restorer.Original()))
            allowed.push_back(i);
    ASSERT_GE(nAll, 1u);
    ASSERT_LE(nAll, allowed.size());
    for (std::size_t nMask : {std::size_t{1}, std::size_t{2}}) {
        if (nMask > allowed.size())
            GTEST_SKIP() << "fewer than " << nMask << " processors allowed";
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t i = 0; i < nMask; ++i)
            CPU_SET(allowed[i], &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof(set), &set), 0);
        // A quota can only lower the count further, and it lowered nAll as much.
        EXPECT_EQ(machine::UsableProcessors(), std::min<unsigned>(nMask, nAll)) << nMask << " allowed";
    }
}

// A limit set by the process lowers the count and never raises it; 0 lifts it again.
TEST(UsableProcessors, ALimitCapsTheCount)
{
    const unsigned nAll = machine::UsableProcessors();
    for (const unsigned nLimit : {1u, 2u, nAll, nAll + 3}) {
        machine::SetProcessorLimit(nLimit);
        EXPECT_EQ(machine::UsableProcessors(), std::min(nLimit, nAll)) << "limit " << nLimit;
    }
    machine::SetProcessorLimit(0);
    EXPECT_EQ(machine::UsableProcessors(), nAll);
}

using ControlGroupQuota = testcgroup::CgroupTree;

TEST_F(ControlGroupQuota, TheLeastQuotaAlongThePathRoundedUp)
{
    struct Case {
        const char* pszParent;  // cpu.max of /a, nullptr: no file
        const char* pszChild;   // cpu.max of /a/b
        std::optional<unsigned> nExpected;
    };
    const Case cases[] = {
        {nullptr, "max 100000\n", std::nullopt},
        {nullptr, "200000 100000\n", 2u},
        {nullptr, "150000 100000\n", 2u},  // one and a half processors keep two threads busy
        {nullptr, "20000 100000\n", 1u},
        {"100000 100000\n", "max 100000\n", 1u},  // the parent's limit holds for the child too
        {"400000 100000\n", "300000 100000\n", 3u},
        {nullptr, "garbage\n", std::nullopt},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(m_root);
        if (c.pszParent)
            Write("a/cpu.max", c.pszParent);
        Write("a/b/cpu.max", c.pszChild);
        EXPECT_EQ(machine::ControlGroupProcessors(m_root.string(), "1:name=systemd:/\n0::/a/b\n"), c.nExpected)
            << (c.pszParent ? c.pszParent : "-") << " / " << c.pszChild;
    }
}

TEST_F(ControlGroupQuota, VersionOneReadsTheCfsQuotaOfTheCpuController)
{
    struct Case {
        const char* pszMount;
        const char* pszQuota;
        std::optional<unsigned> nExpected;
    };
    const Case cases[] = {
        {"cpu,cpuacct", "250000", 3u},
        {"cpu,cpuacct", "-1", std::nullopt},
        {"cpu", "100000", 1u},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(m_root);
        const std::string strDir = std::string(c.pszMount) + "/job/";
        Write(strDir + "cpu.cfs_quota_us", c.pszQuota);
        Write(strDir + "cpu.cfs_period_us", "100000");
        const std::string strList = "4:memory:/job\n2:" + std::string(c.pszMount) + ":/job\n0::/\n";
        EXPECT_EQ(machine::ControlGroupProcessors(m_root.string(), strList), c.nExpected) << c.pszMount;
    }
}

} // namespace
