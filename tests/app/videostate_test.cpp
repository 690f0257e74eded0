// The video state before anything has run: what static initialisation leaves.
#include <gtest/gtest.h>

#include "app/mendo.h"

namespace {

TEST(VideoState, StartValues)
{
    EXPECT_EQ(g_nCurFrame, 0);
    EXPECT_EQ(g_nFrameCount, 0);
    EXPECT_EQ(g_bVideoLoaded, 0);
    EXPECT_EQ(g_nFrameWidth, 0);
    EXPECT_EQ(g_nFrameHeight, 0);
    EXPECT_EQ(g_nPlayDelay, 0);
    EXPECT_EQ(g_nFilter, 0);
    EXPECT_TRUE(g_strVideoName.IsEmpty());
    EXPECT_TRUE(g_strSaveName.IsEmpty());
    EXPECT_EQ(g_nSkipFactor, 1);
    // theApp is constructed before the strings and is the framework's application.
    EXPECT_EQ(AfxGetApp(), &theApp);
}

} // namespace
