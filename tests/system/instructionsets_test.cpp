// The instruction sets machine::Runs answers for are the ones the kernel says this processor has,
// each wider one implying those before it, as the places that choose the widest build rely on.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "system/instructionsets.h"

namespace {

using machine::Isa;

// The flags of the first processor in /proc/cpuinfo; empty where there is none.
std::set<std::string> CpuFlags()
{
    std::ifstream in("/proc/cpuinfo");
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (strLine.rfind("flags", 0) != 0)
            continue;
        std::istringstream words(strLine.substr(strLine.find(':') + 1));
        std::set<std::string> flags;
        for (std::string strWord; words >> strWord;)
            flags.insert(strWord);
        return flags;
    }
    return {};
}

TEST(InstructionSets, PlainAlwaysRuns) { EXPECT_TRUE(machine::Runs(Isa::kPlain)); }

TEST(InstructionSets, AnswersAsTheKernelSays)
{
#if defined(__x86_64__)
    const std::set<std::string> flags = CpuFlags();
    if (flags.empty())
        GTEST_SKIP() << "no flags in /proc/cpuinfo";
    const struct {
        Isa isa;
        const char* pszFlag;
    } cases[] = {{Isa::kSse2, "sse2"}, {Isa::kSsse3, "ssse3"}, {Isa::kAvx2, "avx2"}};
    for (const auto& c : cases)
        EXPECT_EQ(machine::Runs(c.isa), flags.count(c.pszFlag) == 1) << c.pszFlag;
    EXPECT_TRUE(machine::Runs(Isa::kSse2)) << "x86-64's baseline";
    if (machine::Runs(Isa::kAvx2)) {
        EXPECT_TRUE(machine::Runs(Isa::kSsse3));
    }
#else
    EXPECT_FALSE(machine::Runs(Isa::kAvx2));
#endif
}

} // namespace
