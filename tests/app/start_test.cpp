// Start-up as the program does it: theApp's InitInstance, in a process of its own.
#include <gtest/gtest.h>

#include "app/mainfrm.h"
#include "app/mendo.h"
#include "platform/framework/testing.h"
#include "res/resource.h"
#include "view/mendoview.h"

namespace {

TEST(Start, InitInstanceShowsTheMainFrameWithItsViewAndNoVideo)
{
    framework::test::InitApplication();
    ASSERT_TRUE(theApp.InitInstance());
    auto* pFrame = DYNAMIC_DOWNCAST(CMainFrame, AfxGetMainWnd());
    ASSERT_NE(pFrame, nullptr);
    EXPECT_TRUE(pFrame->IsWindowVisible());
    EXPECT_NE(DYNAMIC_DOWNCAST(CMendoView, pFrame->GetActiveView()), nullptr);
    EXPECT_EQ(std::string(AfxGetAppName()), "Mendora");
    EXPECT_EQ(theApp.GetMaxMRU(), 0u);
    EXPECT_EQ(std::string(theApp.m_pszRegistryKey), "Mendora");
    framework::test::RunUntilIdle();
    CString strTitle;
    pFrame->GetWindowText(strTitle);
    EXPECT_EQ(strTitle.str(), "Mendora 1.0 - frame-by-frame video filter");
    EXPECT_EQ(framework::test::StatusText(*pFrame), "Ready");
    EXPECT_EQ(g_bVideoLoaded, 0);
    pFrame->DestroyWindow();
    framework::test::RunUntilIdle();
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

} // namespace
