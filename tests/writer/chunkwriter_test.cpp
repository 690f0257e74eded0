// The chunk writer puts the same bytes in the file whether it writes with direct I/O or through
// the page cache: pieces of every size, samples larger than its buffer, odd sizes and their pad
// bytes, and patches of bytes already on the disk, still buffered, or both.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "files/outputfile.h"
#include "tests/writer/writer_support.h"

namespace {

using writertest::ReadFile;
using writertest::TempDir;

// What the file must hold: the same calls made on a plain byte vector.
class Model {
public:
    std::uint64_t Tell() const { return m_bytes.size(); }
    void Put(const void* p, std::size_t n)
    {
        const auto* pBytes = static_cast<const std::uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), pBytes, pBytes + n);
    }
    void PutChunk(DWORD fcc, const void* p, DWORD cb)
    {
        const DWORD header[2] = {fcc, cb};
        Put(header, sizeof(header));
        Put(p, cb);
        if (cb & 1)
            m_bytes.push_back(0);
    }
    void Patch(std::uint64_t nPos, const void* p, std::size_t n) { std::memcpy(m_bytes.data() + nPos, p, n); }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

std::vector<std::uint8_t> Pattern(std::size_t n, unsigned nSeed)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = std::uint8_t((i * 131 + nSeed * 7 + (i >> 12)) & 0xFF);
    return bytes;
}

TEST(ChunkWriter, DirectAndCachedWritesLeaveTheSameBytes)
{
    // Sample sizes around the buffer's thresholds: small, just past a gather, odd, larger than
    // the staging buffer, one frame of 1080p.
    const DWORD kSizes[] = {10, 4096, 65535, 65536, 99999, 1 << 20, (4 << 20) + 4097, 1920 * 1080 * 3, 3, 777777};
    TempDir dir;
    std::vector<std::uint8_t> written[2];
    for (const bool bTryDirect : {true, false}) {
        const std::string strFile = dir.File(bTryDirect ? "direct.bin" : "cached.bin");
        const int fd = ::open(strFile.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        {
            avifile::ChunkWriter out(fd, bTryDirect);
            if (!bTryDirect) {
                EXPECT_FALSE(out.Direct());
            }
            Model model;
            const std::uint64_t nList = out.StartTag(0x5453494C);
            const DWORD listHeader[2] = {0x5453494C, 0};
            model.Put(listHeader, sizeof(listHeader));
            std::vector<std::uint64_t> sizeFields;
            unsigned nSeed = 0;
            for (const DWORD cb : kSizes) {
                const std::vector<std::uint8_t> sample = Pattern(cb, ++nSeed);
                sizeFields.push_back(out.Tell() + 4);
                ASSERT_TRUE(out.PutChunk(0x62643030, sample.data(), cb)) << cb;
                model.PutChunk(0x62643030, sample.data(), cb);
                ASSERT_EQ(out.Tell(), model.Tell());
            }
            // Patches far behind, across the end of what went out with direct I/O, and in the
            // buffered tail.
            const DWORD dwMark = 0xA5A5A5A5;
            for (const std::uint64_t nPos : {sizeFields[0], sizeFields[5], (out.Tell() & ~std::uint64_t(4095)) - 2, out.Tell() - 4}) {
                ASSERT_TRUE(out.Patch(nPos, &dwMark, sizeof(dwMark))) << nPos;
                model.Patch(nPos, &dwMark, sizeof(dwMark));
            }
            ASSERT_TRUE(out.EndTag(nList));
            const DWORD dwListSize = DWORD(model.Tell() - 8);
            if (model.Tell() & 1)
                model.Put("", 1);
            model.Patch(4, &dwListSize, sizeof(dwListSize));
            ASSERT_TRUE(out.PutDword(0x31786469));
            model.Put("idx1", 4);
            ASSERT_TRUE(out.Flush());
            EXPECT_FALSE(out.Direct());  // the file's end goes through the page cache
            written[bTryDirect ? 0 : 1] = ReadFile(strFile);
            EXPECT_EQ(written[bTryDirect ? 0 : 1], model.Bytes()) << (bTryDirect ? "direct" : "cached");
        }
        ::close(fd);
    }
}

TEST(ChunkWriter, WritesARegularFileWithDirectIoWhereTheFileSystemAllowsIt)
{
    TempDir dir;
    const std::string strFile = dir.File("probe.bin");
    const int fdProbe = ::open(strFile.c_str(), O_WRONLY | O_CREAT | O_DIRECT | O_CLOEXEC, 0600);
    if (fdProbe < 0)
        GTEST_SKIP() << "this file system has no direct I/O";
    ::close(fdProbe);
    const int fd = ::open(strFile.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int nFlags = ::fcntl(fd, F_GETFL);
    const std::vector<std::uint8_t> sample = Pattern(9 << 20, 1);
    {
        avifile::ChunkWriter out(fd);
        EXPECT_TRUE(out.Direct());
        ASSERT_TRUE(out.PutChunk(0x62643030, sample.data(), DWORD(sample.size())));
        EXPECT_TRUE(out.Direct());
        // The direct writes go through a descriptor of the writer's own: the caller's keeps its
        // flags all along.
        EXPECT_EQ(::fcntl(fd, F_GETFL), nFlags);
        const DWORD dwMark = 0x5A5A5A5A;
        ASSERT_TRUE(out.Patch(4, &dwMark, sizeof(dwMark)));
        EXPECT_EQ(::fcntl(fd, F_GETFL), nFlags);
        ASSERT_TRUE(out.Flush());
        EXPECT_FALSE(out.Direct());
    }
    EXPECT_EQ(::fcntl(fd, F_GETFL), nFlags);
    ::close(fd);
    std::vector<std::uint8_t> expected = {'0', '0', 'd', 'b', 0x5A, 0x5A, 0x5A, 0x5A};
    expected.insert(expected.end(), sample.begin(), sample.end());
    EXPECT_EQ(ReadFile(strFile), expected);
}

} // namespace
