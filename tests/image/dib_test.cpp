/*
 * Checks CDib, an image kept in one block of header, color table and pixels, and CFrameList, a
 * list of such images. A parameterized table pins the geometry that Create works out, and the
 * tests after it cover refused sizes, copies, moves and the empty state. MakePattern builds images
 * whose bytes follow from a seed and SameBytes compares two of them, so the copy and list tests
 * can tell a true copy from a shared or mixed-up block. The last test compares the count of blocks
 * in use before, during and after the life of a list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "image/dib.h"
#include "image/dibblock.h"
#include "image/framelist.h"

namespace {

// The first three fields go into Create; the others are what the image must report afterwards.
struct GeometryCase {
    DWORD nWidth, nHeight;
    // The depth asked for, which Create may round up: 0 becomes 1, 2 becomes 4 and 7 becomes 8,
    // while 12 stays 12.
    WORD nBitCountIn;
    WORD nBitCount;
    DWORD nLineWidth;
    // Whole bytes only, so 1 and 4 bits give 0 and 12 bits give 1.
    DWORD nBytesPerPixel;
    WORD nColors;
    DWORD nSizeImage;
};

class DibGeometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(DibGeometry, CreateLaysOutTheBlock)
{
    const auto& c = GetParam();
    CDib dib;
    ASSERT_TRUE(dib.Create(c.nWidth, c.nHeight, c.nBitCountIn));
    EXPECT_FALSE(dib.IsEmpty());
    EXPECT_EQ(dib.GetBitCount(), c.nBitCount);
    EXPECT_EQ(dib.GetLineWidth(), c.nLineWidth);
    EXPECT_EQ(dib.GetBytesPerPixel(), c.nBytesPerPixel);
    EXPECT_EQ(dib.GetNumColors(), c.nColors);
    // A table entry takes 4 bytes, so 256 colors need 1024.
    EXPECT_EQ(dib.GetPaletteSize(), 4 * c.nColors);
    EXPECT_EQ(dib.GetWidth(), c.nWidth);
    EXPECT_EQ(dib.GetHeight(), c.nHeight);

    BITMAPINFOHEADER bmih = dib.GetBitmapInfoHeader();
    EXPECT_EQ(bmih.biSize, 40u);
    EXPECT_EQ(bmih.biPlanes, 1);
    EXPECT_EQ(bmih.biCompression, BI_RGB);
    EXPECT_EQ(bmih.biSizeImage, c.nSizeImage);
    // Zero stands for the full table of the bit depth in this header format, so it holds for the
    // 16 and 256 color cases too.
    EXPECT_EQ(bmih.biClrUsed, 0u);
    EXPECT_EQ(dib.GetSize(), 40 + 4u * c.nColors + c.nSizeImage);

    // The header at the start of the block is the image's header, and the bits follow the table.
    const BYTE* pBlock = dib.GetBits() - 40 - dib.GetPaletteSize();
    EXPECT_EQ(std::memcmp(pBlock, &bmih, sizeof(bmih)), 0);
    // The whole block is writable (ASan checks the extent).
    std::memset(dib.GetBits(), 0xAB, c.nSizeImage);
}

// Lines are padded to a multiple of 4 bytes: 321 pixels of 24 bits are 963 bytes and take 964, and
// 5 pixels of 12 bits are 60 bits and take 8 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, DibGeometry,
                         testing::Values(GeometryCase{32, 2, 24, 24, 96, 3, 0, 192},
                                         GeometryCase{321, 1, 24, 24, 964, 3, 0, 964},
                                         GeometryCase{1, 1, 24, 24, 4, 3, 0, 4},
                                         GeometryCase{3, 2, 24, 24, 12, 3, 0, 24},
                                         GeometryCase{5, 1, 2, 4, 4, 0, 16, 4},
                                         GeometryCase{5, 1, 0, 1, 4, 0, 2, 4},
                                         GeometryCase{5, 1, 7, 8, 8, 1, 256, 8},
                                         GeometryCase{5, 3, 12, 12, 8, 1, 0, 24},
                                         GeometryCase{7, 2, 32, 32, 28, 4, 0, 56},
                                         GeometryCase{1920, 1080, 24, 24, 5760, 3, 0, 5760 * 1080}));

TEST(Dib, DefaultIsEmptyAndDrawRefuses)
{
    CDib dib;
    EXPECT_TRUE(dib.IsEmpty());
    EXPECT_EQ(dib.GetSize(), 0u);
    EXPECT_EQ(dib.GetNumColors(), 0);
    EXPECT_FALSE(dib.Draw(nullptr, 0, 0));

    ASSERT_TRUE(dib.Create(2, 2, 24));
    EXPECT_FALSE(dib.Draw(nullptr, 0, 0));  // a null device context paints nothing
    dib.Destroy();
    EXPECT_TRUE(dib.IsEmpty());
}

TEST(Dib, CreateAnewReplacesTheBlock)
{
    CDib dib;
    ASSERT_TRUE(dib.Create(4, 4, 24));
    ASSERT_TRUE(dib.Create(100, 50, 8));
    // 8 bits bring a table of 256 * 4 = 1024 bytes, and 100 bytes per line need no padding.
    EXPECT_EQ(dib.GetSize(), 40u + 1024 + 100 * 50);
    std::memset(dib.GetBits(), 1, 100 * 50);
}

// Each size needs more than 32 bits can count. 65536 x 65536 at 24 bits is 3 * 2^32 bytes, which
// would wrap to 0, and 20000 x 60000 at 32 bits is 4,800,000,000, which would wrap to a believable
// 505,032,704.
TEST(Dib, OverflowingGeometryIsRefusedNotTruncated)
{
    struct Case { DWORD w, h; WORD bits; };
    for (Case c : {Case{0x80000000u, 1, 24}, Case{65536, 65536, 24}, Case{0xFFFFFFFFu, 0xFFFFFFFFu, 32},
                   Case{20000, 60000, 32}}) {
        CDib dib;
        ASSERT_TRUE(dib.Create(2, 2, 24));
        EXPECT_FALSE(dib.Create(c.w, c.h, c.bits)) << c.w << "x" << c.h << "x" << c.bits;
        // The 2 x 2 image from before is gone as well: a refused Create leaves the image empty,
        // not unchanged.
        EXPECT_TRUE(dib.IsEmpty());
    }
}

// Byte i is seed + 7 * i modulo 256, padding included, so the first byte equals the seed; the
// tests below use it to tell images apart.
CDib MakePattern(DWORD w, DWORD h, BYTE seed)
{
    CDib dib;
    EXPECT_TRUE(dib.Create(w, h, 24));
    for (DWORD i = 0; i < dib.GetLineWidth() * h; ++i)
        dib.GetBits()[i] = BYTE(seed + i * 7);
    return dib;
}

bool SameBytes(const CDib& a, const CDib& b)
{
    // Going back 40 bytes reaches the header only when there is no color table, as with the 24-bit
    // patterns. The sizes are compared first, so memcmp stays inside both blocks.
    return a.GetSize() == b.GetSize() &&
           std::memcmp(a.GetBits() - 40, b.GetBits() - 40, a.GetSize()) == 0;
}

TEST(Dib, CopiesAreDeepAndIndependent)
{
    CDib src = MakePattern(5, 3, 1);

    CDib constructed(src);
    CDib assigned = MakePattern(9, 9, 2);  // another size: takes the source's size
    assigned = src;
    CDib copied = MakePattern(5, 3, 3);    // the same size
    ASSERT_TRUE(src.Copy(&copied));

    for (CDib* p : {&constructed, &assigned, &copied}) {
        ASSERT_TRUE(SameBytes(*p, src));
        EXPECT_NE(p->GetBits(), src.GetBits());
        // A shared block would carry this flip into the source, whose first byte must stay at its
        // seed, 1.
        p->GetBits()[0] ^= 0xFF;
        EXPECT_EQ(src.GetBits()[0], 1);
        EXPECT_EQ(p->GetWidth(), 5u);
        EXPECT_EQ(p->GetLineWidth(), 16u);
    }
    // The other direction: a change to the source must not reach a copy, whose second byte is
    // still 1 + 7 = 8.
    src.GetBits()[1] = 99;
    EXPECT_NE(constructed.GetBits()[1], 99);
}

TEST(Dib, SelfAssignmentKeepsTheBlock)
{
    CDib dib = MakePattern(3, 3, 5);
    CDib before(dib);
    const BYTE* pBits = dib.GetBits();
    // Through the reference, operator= gets the same object on both sides. An assignment that
    // freed its target first would lose the pixels it is about to copy.
    CDib& alias = dib;
    dib = alias;
    EXPECT_EQ(dib.GetBits(), pBits);
    EXPECT_TRUE(SameBytes(dib, before));
}

TEST(Dib, MoveHandsTheBlockOver)
{
    CDib dib = MakePattern(3, 3, 5);
    const BYTE* pBits = dib.GetBits();
    CDib moved(std::move(dib));
    EXPECT_TRUE(dib.IsEmpty());  // NOLINT: a moved-from image is empty by contract
    EXPECT_EQ(moved.GetBits(), pBits);
    CDib target = MakePattern(2, 2, 1);
    target = std::move(moved);
    // The same pointer after two moves shows that the block itself travelled and no pixels were
    // copied.
    EXPECT_EQ(target.GetBits(), pBits);
    EXPECT_EQ(target.GetWidth(), 3u);
}

TEST(Dib, CopyOfAnEmptyImageIsEmpty)
{
    CDib empty;
    CDib dst = MakePattern(2, 2, 0);
    dst = empty;
    EXPECT_TRUE(dst.IsEmpty());
    CDib constructed(empty);
    EXPECT_TRUE(constructed.IsEmpty());
}

#ifndef NDEBUG
// Built only where assertions are active. EXPECT_DEATH runs its statement in a child process, so
// dib is still usable for the next check.
TEST(DibDeathTest, AccessorsOnAnEmptyImageAssert)
{
    CDib dib;
    EXPECT_DEATH((void)dib.GetBits(), "dib: !IsEmpty\\(\\)");
    EXPECT_DEATH((void)dib.GetWidth(), "dib: !IsEmpty\\(\\)");
    EXPECT_DEATH(dib.Destroy(), "dib: !IsEmpty\\(\\)");
}
#endif

TEST(FrameList, AppendTakesADeepCopy)
{
    CFrameList arr;
    CDib dib = MakePattern(4, 2, 10);
    arr.push_back(dib);
    // The reference copy has to be taken before dib is changed and re-created.
    CDib kept(dib);
    dib.GetBits()[0] = 0;
    ASSERT_TRUE(dib.Create(8, 8, 24));  // re-created, as the reader does for every frame
    ASSERT_EQ(arr.size(), 1u);
    EXPECT_TRUE(SameBytes(arr[0], kept));
}

TEST(FrameList, GrowingKeepsEveryFrame)
{
    CFrameList arr;
    for (int i = 0; i < 40; ++i)
        arr.push_back(MakePattern(3, 2, BYTE(i)));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(arr[size_t(i)].GetBits()[0], BYTE(i));
}

TEST(FrameList, WholeListCopyIsDeepAndOrdered)
{
    CFrameList arr;
    for (BYTE i = 0; i < 3; ++i)
        arr.push_back(MakePattern(5, 2, i));
    CFrameList copy(arr);
    ASSERT_EQ(copy.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(SameBytes(copy[i], arr[i]));
        EXPECT_NE(copy[i].GetBits(), arr[i].GetBits());
    }
    copy[1].GetBits()[0] = 200;
    EXPECT_EQ(arr[1].GetBits()[0], 1);
}

TEST(FrameList, BoundTestedAccessRaisesAndChangesNothing)
{
    CFrameList arr;
    arr.push_back(MakePattern(2, 2, 0));
    arr.push_back(MakePattern(2, 2, 1));
    EXPECT_THROW((void)arr.at(2), std::out_of_range);
    EXPECT_EQ(arr.size(), 2u);
    EXPECT_EQ(arr.at(1).GetBits()[0], 1);
}

// Frames made in a run, as a load makes them, take their big blocks ready from the block pool;
// clearing the list gives every block back, the pool's as well as the heap's (a leak checker
// sees only the heap's).
TEST(FrameList, ClearFreesEveryBlock)
{
    // Blocks already in use when the test starts drop out of the later comparisons.
    const std::size_t nBefore = image::BlocksInUse();
    constexpr int kBig = 4;
    CFrameList arr;
    CDib big;
    ASSERT_TRUE(big.Create(1920, 1080, 24));
    // The announcement covers just the copies made by push_back; big already has its own block.
    image::ExpectBlocks(big.GetSize(), kBig);
    for (int i = 0; i < kBig; ++i)
        arr.push_back(big);  // mapped blocks, from the pool
    for (int i = 0; i < 3; ++i)
        arr.push_back(MakePattern(3, 3, BYTE(i)));  // heap blocks
    // Released before counting, so only the 4 + 3 blocks of the list remain.
    big.Destroy();
    EXPECT_EQ(image::BlocksInUse(), nBefore + kBig + 3);
    arr.clear();
    EXPECT_EQ(image::BlocksInUse(), nBefore);
    arr.shrink_to_fit();
    EXPECT_EQ(arr.size(), 0u);
}

} // namespace
