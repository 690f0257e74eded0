// Scratch files for the program's tests: a fresh folder, small AVIs written into it, and the
// current directory put back afterwards (the file dialogs move it to the chosen file's folder).
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/avifile/avibuilder.h"

namespace viewtest {

class ScratchDir {
public:
    ScratchDir()
    {
        char szCwd[PATH_MAX];
        if (::getcwd(szCwd, sizeof(szCwd)))
            m_strCwd = szCwd;
        std::string strTemplate = (std::filesystem::temp_directory_path() / "mendo-test-XXXXXX").string();
        if (::mkdtemp(strTemplate.data()))
            m_strPath = strTemplate;
    }
    ~ScratchDir()
    {
        if (!m_strCwd.empty() && ::chdir(m_strCwd.c_str()) != 0)
            std::abort();
        std::error_code ec;
        if (!m_strPath.empty())
            std::filesystem::remove_all(m_strPath, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return m_strPath; }
    std::string File(const std::string& strName) const { return m_strPath + "/" + strName; }

    // An uncompressed AVI of nFrames frames of nWidth x nHeight at nBitCount bits, each frame a
    // different pattern (seeded by its index); returns its path.
    std::string WriteAvi(const std::string& strName, int nWidth, int nHeight, int nFrames, int nBitCount = 24) const
    {
        testavi::AviDescription desc;
        desc.bih = testavi::RgbHeader(nWidth, nHeight, nBitCount);
        if (nBitCount == 8) {
            desc.colors = testavi::GrayColors(256);
            desc.bih.biClrUsed = 256;
        }
        for (int i = 0; i < nFrames; ++i)
            desc.frames.push_back(testavi::Pattern(nWidth, nHeight, nBitCount, i + 1));
        const std::string strPath = File(strName);
        testavi::WriteFile(strPath, testavi::BuildAvi(desc));
        return strPath;
    }

private:
    std::string m_strCwd;
    std::string m_strPath;
};

} // namespace viewtest
