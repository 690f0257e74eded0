/*
 * Checks the dialog templates of the About box and the frame rate settings against layouts written
 * out by hand. The first test looks up each template by id and compares the dialog itself, then
 * its controls one by one in order. The two later tests cover what that comparison leaves open:
 * the icon image, the line break in the notice, the tab order and the unique ids. They address
 * some controls by index, so they rely on the order the first test pins down.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "res/resource.h"
#include "res/winres.h"

namespace {

// A text of "*" means the text is not compared; the About notice uses it, and a later test counts
// its line breaks instead.
struct ExpectedItem {
    DialogItemClass itemClass;
    int nID;
    std::string strText;
    short x, y, cx, cy;
    DWORD dwStyle;  // without WS_CHILD | WS_VISIBLE, which every control has
};

struct ExpectedDialog {
    UINT nID;
    const char* pszCaption;
    short cx, cy;
    std::vector<ExpectedItem> arrItems;
};

constexpr DWORD kNumberEdit = WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL;

const ExpectedDialog g_arrDialogs[] = {
    {IDD_ABOUTBOX,
     "About Mendora",
     202,
     54,
     {
         {DialogItemClass::Static, IDC_STATIC, "", 11, 17, 21, 20, SS_ICON},
         {DialogItemClass::Static, IDC_STATIC, "Mendora Version 1.0", 40, 10, 119, 8, SS_LEFT | SS_NOPREFIX | WS_GROUP},
         {DialogItemClass::Static, IDC_STATIC, "*", 40, 23, 81, 22, SS_LEFT | WS_GROUP},
         {DialogItemClass::Button, IDOK, "OK", 145, 7, 50, 16, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
     }},
    {IDD_FRAMERATE,
     "Video Frame Rate Settings ",
     192,
     78,
     {
         {DialogItemClass::Edit, IDC_PLAY_DELAY, "", 73, 23, 46, 15, kNumberEdit},
         {DialogItemClass::Edit, IDC_SKIP_FACTOR, "", 73, 47, 46, 14, kNumberEdit},
         {DialogItemClass::Button, IDOK, "OK", 135, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
         {DialogItemClass::Button, IDCANCEL, "Cancel", 135, 24, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
         {DialogItemClass::Button, IDC_STATIC, "Frame Rate", 7, 7, 121, 64, BS_GROUPBOX},
         {DialogItemClass::Static, IDC_STATIC, "Skip Factor", 19, 47, 36, 8, SS_LEFT | WS_GROUP},
         {DialogItemClass::Static, IDC_STATIC, "Play Delay", 19, 26, 34, 8, SS_LEFT | WS_GROUP},
     }},
};

TEST(Dialogs, TemplatesMatchTheirLayout)
{
    for (const ExpectedDialog& expected : g_arrDialogs) {
        SCOPED_TRACE(expected.pszCaption);
        const DialogTemplate* pDialog = FindDialogTemplate(expected.nID);
        // ASSERT ends the whole test, so a missing first template leaves the second dialog
        // unchecked.
        ASSERT_NE(pDialog, nullptr);
        EXPECT_EQ(pDialog->dwStyle, 0x80C800C8u);
        EXPECT_STREQ(pDialog->pszFontName, "MS Shell Dlg");
        EXPECT_EQ(pDialog->nPointSize, 8);
        EXPECT_STREQ(pDialog->pszCaption, expected.pszCaption);
        EXPECT_EQ(pDialog->cx, expected.cx);
        EXPECT_EQ(pDialog->cy, expected.cy);
        // Has to hold before the loop, which indexes both lists with the same n.
        ASSERT_EQ(pDialog->items.size(), expected.arrItems.size());
        for (std::size_t n = 0; n < expected.arrItems.size(); ++n) {
            SCOPED_TRACE(n);
            const DialogItemTemplate& item = pDialog->items[n];
            const ExpectedItem& want = expected.arrItems[n];
            EXPECT_EQ(item.itemClass, want.itemClass);
            EXPECT_EQ(item.nID, want.nID);
            if (want.strText != "*") {
                EXPECT_EQ(item.pszText, want.strText);
            }
            EXPECT_EQ(item.x, want.x);
            EXPECT_EQ(item.y, want.y);
            EXPECT_EQ(item.cx, want.cx);
            EXPECT_EQ(item.cy, want.cy);
            // Equality after putting the two shared flags back means a stray extra style fails
            // just as a missing one does.
            EXPECT_EQ(item.dwStyle, want.dwStyle | WS_CHILD | WS_VISIBLE);
            // Every control lies inside its dialog.
            EXPECT_LE(item.x + item.cx, pDialog->cx);
            // For example, OK in the About box ends at 145 + 50 = 195 of 202 across and at 7 + 16
            // = 23 of 54 down.
            EXPECT_LE(item.y + item.cy, pDialog->cy);
        }
    }
    // This id belongs to an icon, so the dialog lookup must give null rather than some default.
    EXPECT_EQ(FindDialogTemplate(IDR_MAINFRAME), nullptr);
}

TEST(Dialogs, AboutShowsTheApplicationIconAndATwoLineNotice)
{
    const DialogTemplate* pDialog = FindDialogTemplate(IDD_ABOUTBOX);
    ASSERT_NE(pDialog, nullptr);
    const DialogItemTemplate& icon = pDialog->items[0];
    EXPECT_TRUE(icon.IsIcon());
    EXPECT_EQ(icon.nImage, IDR_MAINFRAME);
    EXPECT_NE(FindIconResource(icon.nImage), nullptr);

    const std::string strNotice = pDialog->items[2].pszText;
    // One line break makes two lines.
    EXPECT_EQ(std::count(strNotice.begin(), strNotice.end(), '\n'), 1) << strNotice;
    EXPECT_TRUE(pDialog->items[3].IsDefaultButton());
}

TEST(Dialogs, FrameRateTabOrderStartsAtThePlayDelay)
{
    const DialogTemplate* pDialog = FindDialogTemplate(IDD_FRAMERATE);
    ASSERT_NE(pDialog, nullptr);
    std::vector<int> arrTabStops;
    std::set<int> setIDs;
    for (const DialogItemTemplate& item : pDialog->items) {
        // Tab moves through controls in template order, so collecting the WS_TABSTOP items as they
        // come gives the tab order.
        if (item.dwStyle & WS_TABSTOP)
            arrTabStops.push_back(item.nID);
        // Labels and the group box share IDC_STATIC, so they are exempt; another id used twice
        // makes insert report false.
        if (item.nID != IDC_STATIC) {
            EXPECT_TRUE(setIDs.insert(item.nID).second) << item.nID;
        }
        EXPECT_EQ(item.nImage, 0u);
    }
    EXPECT_EQ(arrTabStops, (std::vector<int>{IDC_PLAY_DELAY, IDC_SKIP_FACTOR, IDOK, IDCANCEL}));
    EXPECT_TRUE(pDialog->items[2].IsDefaultButton());
    EXPECT_TRUE(pDialog->items[4].IsGroupBox());
}

} // namespace
