#include <gtest/gtest.h>

#include <vector>

#include "res/xpmimage.h"

namespace {

TEST(DecodeXpm, ReadsColoursAndPixels)
{
    const char* const xpm[] = {"3 2 3 1", "  c None", "r c #FF0000", "b c #0000ff", "rb ", " br"};
    XpmImage image;
    ASSERT_TRUE(DecodeXpm(xpm, image));
    EXPECT_EQ(image.nWidth, 3);
    EXPECT_EQ(image.nHeight, 2);
    ASSERT_EQ(image.arrColours.size(), 3u);
    EXPECT_EQ(image.At(0, 0).rgb, RGB(255, 0, 0));
    EXPECT_EQ(image.At(1, 0).rgb, RGB(0, 0, 255));
    EXPECT_TRUE(image.At(2, 0).bTransparent);
    EXPECT_TRUE(image.At(0, 1).bTransparent);
    EXPECT_EQ(image.At(2, 1).rgb, RGB(255, 0, 0));
}

TEST(DecodeXpm, RefusesMalformedText)
{
    const std::vector<std::vector<const char*>> arrCases = {
        {"2 1 1 2", "ab c #000000", "abab"},         // two characters per pixel
        {"2 1 1", "a c #000000", "aa"},              // header without a pixel width
        {"0 1 1 1", "a c #000000", ""},              // empty picture
        {"2 1 1 1 9", "a c #000000", "aa"},          // trailing header field
        {"2 1 1 1", "a c #00000", "aa"},             // short colour
        {"2 1 1 1", "a c #00000g", "aa"},            // bad hex digit
        {"2 1 1 1", "a m #000000", "aa"},            // not a colour key
        {"2 1 2 1", "a c #000000", "a c None", "aa"},  // one character, two colours
        {"2 1 1 1", "a c #000000", "a"},             // short row
        {"2 1 1 1", "a c #000000", "ab"},            // undeclared colour
        {"2 2 1 1", "a c #000000", "aa", nullptr},   // missing row
        {"5000 1 1 1", "a c #000000", "a"},          // absurd size
    };
    for (const auto& arrLines : arrCases) {
        XpmImage image;
        EXPECT_FALSE(DecodeXpm(arrLines.data(), image)) << arrLines[0] << " / " << arrLines[1];
        EXPECT_EQ(image.nWidth, 0);
        EXPECT_TRUE(image.arrPixels.empty());
    }
    XpmImage image;
    EXPECT_FALSE(DecodeXpm(nullptr, image));
}

} // namespace
