// A control group file system made up in a scratch folder: the files a test writes, under a root
// that the readers are given instead of /sys/fs/cgroup.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testcgroup {

class CgroupTree : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::filesystem::temp_directory_path() /
                 ("mendo_cgroup_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_root);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    void Write(const std::string& strFile, const std::string& strText)
    {
        const std::filesystem::path path = m_root / strFile;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << strText;
    }

    std::filesystem::path m_root;
};

} // namespace testcgroup
