/*
 * Compares the version resource with fixed expected values, both as four numbers and as text, so a
 * version change must update the two forms together.
 */
#include <gtest/gtest.h>

#include "res/winres.h"

namespace {

TEST(Version, Fields)
{
    const VersionResource& version = GetVersionResource();
    const WORD arrVersion[4] = {1, 0, 0, 1};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(version.fileVersion[n], arrVersion[n]) << n;
        EXPECT_EQ(version.productVersion[n], arrVersion[n]) << n;
    }
    EXPECT_STREQ(version.pszFileVersion, "1.0.0.1");
    EXPECT_STREQ(version.pszProductVersion, "1.0.0.1");
    EXPECT_STREQ(version.pszFileDescription, "Mendora");
    EXPECT_STREQ(version.pszInternalName, "Mendo.exe");
    EXPECT_STREQ(version.pszOriginalFilename, "Mendo.exe");
    EXPECT_EQ(version.dwFileOS, VOS__WINDOWS32);
    EXPECT_EQ(version.dwFileType, VFT_APP);
    // The wording of these three is left open; they only have to be present and not empty.
    for (const char* psz : {version.pszCompanyName, version.pszLegalCopyright, version.pszProductName}) {
        ASSERT_NE(psz, nullptr);
        EXPECT_NE(*psz, '\0');
    }
#ifdef NDEBUG
    // The debug flag follows the build type, so each configuration checks its own value.
    EXPECT_EQ(version.dwFileFlags & VS_FF_DEBUG, 0u);
#else
    EXPECT_EQ(version.dwFileFlags & VS_FF_DEBUG, VS_FF_DEBUG);
#endif
}

} // namespace
