/*
 * Pins the sizes and offsets of the Win32 types and the text that the CString operations give. The
 * layout test fails as soon as a member gets another width or place. The string test takes one
 * file name through joining, cutting and upper-casing, then covers empty and formatted strings.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/cstring.h"
#include "platform/win32/windef.h"

TEST(Win32Types, LayoutsMatchTheFileFormats)
{
    EXPECT_EQ(sizeof(BITMAPINFOHEADER), 40u);
    EXPECT_EQ(offsetof(BITMAPINFOHEADER, biBitCount), 14u);
    EXPECT_EQ(offsetof(BITMAPINFOHEADER, biSizeImage), 20u);
    EXPECT_EQ(offsetof(BITMAPINFOHEADER, biClrImportant), 36u);
    EXPECT_EQ(sizeof(DWORD), 4u);
    EXPECT_EQ(sizeof(LONG), 4u);
    EXPECT_EQ(sizeof(BOOL), 4u);
    // The first letter lands in the lowest byte: 'R' is 0x52, so the value ends in 52.
    EXPECT_EQ(MAKEFOURCC('R', 'I', 'F', 'F'), 0x46464952u);
    RECT rc;
    ASSERT_TRUE(SetRect(&rc, 1, 2, 3, 4));
    EXPECT_EQ(rc.left + rc.top + rc.right + rc.bottom, 10);
}

TEST(CStringTest, BuildsTitlesAndComparesExtensions)
{
    CString strName = "clip.avi";
    CString strTitle = "Mendora 1.0 [" + strName + " (Frame " + CString("3") + ")]";
    EXPECT_STREQ(strTitle, "Mendora 1.0 [clip.avi (Frame 3)]");

    CString strExt = strName.Right(3);
    strExt.MakeUpper();
    EXPECT_TRUE(strExt == "AVI");
    EXPECT_EQ(strName.ReverseFind('.'), 4);
    EXPECT_EQ(strName.Mid(5), CString("avi"));
    EXPECT_EQ(strName.Left(4), CString("clip"));
    // A count past the string's length gives the whole string.
    EXPECT_EQ(strName.Right(99), strName);

    CString strEmpty;
    EXPECT_TRUE(strEmpty.IsEmpty());
    strEmpty = nullptr;
    EXPECT_TRUE(strEmpty.IsEmpty());
    CString strF;
    strF.Format("Frame %d of %d", 2, 10);
    EXPECT_STREQ(strF, "Frame 2 of 10");
    // Bytes above 127 (the code page's letters) are left alone by MakeUpper.
    CString strHigh = "\xe4x";
    strHigh.MakeUpper();
    EXPECT_STREQ(strHigh, "\xe4X");
}
