// Video > Frame Rate: the dialog shows the two settings, takes them back only on an OK whose
// values pass, and keeps itself open with the standard prompt otherwise.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "tests/app/programtest.h"

namespace {

using apptest::ProgramTest;

class FrameRateTest : public ProgramTest {
protected:
    struct Outcome {
        std::string strDelayShown;  // what the fields held when the dialog opened
        std::string strSkipShown;
        bool bDelayFocusedAtStart = false;
        bool bStayedOpen = false;  // after OK
        int nFocused = 0;          // the field with the focus after a refused OK
        int nResult = 0;
    };

    // Opens the dialog, types the two texts, presses OK, and cancels if it stayed open.
    Outcome Enter(const char* pszDelay, const char* pszSkip, int nAnswer = IDOK)
    {
        Outcome outcome;
        m_user.AnswerMessageBox(IDOK);
        m_user.DriveDialog([&](CDialog& dlg) {
            CString str;
            str = framework::test::ItemText(dlg, IDC_PLAY_DELAY);
            outcome.strDelayShown = str.str();
            str = framework::test::ItemText(dlg, IDC_SKIP_FACTOR);
            outcome.strSkipShown = str.str();
            outcome.bDelayFocusedAtStart = framework::test::HasFocus(dlg, IDC_PLAY_DELAY);
            framework::test::SetItemText(dlg, IDC_PLAY_DELAY, pszDelay);
            framework::test::SetItemText(dlg, IDC_SKIP_FACTOR, pszSkip);
            framework::test::Click(dlg, nAnswer);
            outcome.bStayedOpen = framework::test::IsShown(dlg);
            if (framework::test::HasFocus(dlg, IDC_PLAY_DELAY))
                outcome.nFocused = IDC_PLAY_DELAY;
            if (framework::test::HasFocus(dlg, IDC_SKIP_FACTOR))
                outcome.nFocused = IDC_SKIP_FACTOR;
            if (outcome.bStayedOpen)
                framework::test::Click(dlg, IDCANCEL);
        });
        const auto nDialogs = m_user.Dialogs().size();
        EXPECT_TRUE(Menu(ID_VIDEO_FRAMERATE));
        EXPECT_EQ(m_user.Dialogs().size(), nDialogs + 1);
        if (m_user.Dialogs().size() == nDialogs + 1) {
            EXPECT_EQ(m_user.Dialogs().back().nIDTemplate, IDD_FRAMERATE);
            EXPECT_EQ(m_user.Dialogs().back().strCaption, "Video Frame Rate Settings ");
            outcome.nResult = m_user.Dialogs().back().nResult;
        }
        return outcome;
    }
};

TEST_F(FrameRateTest, OpensWithTheSettingsAndOkWithoutChangesKeepsThem)
{
    g_nPlayDelay = 250;
    g_nSkipFactor = 3;
    const Outcome outcome = Enter("250", "3");
    EXPECT_EQ(outcome.strDelayShown, "250");
    EXPECT_EQ(outcome.strSkipShown, "3");
    EXPECT_TRUE(outcome.bDelayFocusedAtStart);
    EXPECT_EQ(outcome.nResult, IDOK);
    EXPECT_EQ(g_nPlayDelay, 250);
    EXPECT_EQ(g_nSkipFactor, 3);
}

// The limits are inclusive; the first failure is reported with the standard prompt, the dialog
// stays open with the focus on the field at fault, and nothing reaches the settings.
TEST_F(FrameRateTest, AcceptsValuesInRangeAndRefusesTheRest)
{
    struct Case {
        const char* pszDelay;
        const char* pszSkip;
        const char* pszPrompt;  // nullptr: accepted
        int nFocused;
    };
    const Case cases[] = {
        {"10000", "10", nullptr, 0},
        {"0", "1", nullptr, 0},
        {"10001", "5", "Please enter an integer between 0 and 10000.", IDC_PLAY_DELAY},
        {"100", "0", "Please enter an integer between 1 and 10.", IDC_SKIP_FACTOR},
        {"100", "11", "Please enter an integer between 1 and 10.", IDC_SKIP_FACTOR},
        {"-5", "3", "Please enter an integer between 0 and 10000.", IDC_PLAY_DELAY},
        {"", "5", "Please enter an integer.", IDC_PLAY_DELAY},
        {"7", "", "Please enter an integer.", IDC_SKIP_FACTOR},
        // Both fields are read before either range is checked.
        {"99999", "", "Please enter an integer.", IDC_SKIP_FACTOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.pszDelay << "' '" << c.pszSkip << "'");
        g_nPlayDelay = 40;
        g_nSkipFactor = 2;
        const auto nBoxes = m_user.MessageBoxes().size();
        const Outcome outcome = Enter(c.pszDelay, c.pszSkip);
        if (!c.pszPrompt) {
            EXPECT_EQ(outcome.nResult, IDOK);
            EXPECT_FALSE(outcome.bStayedOpen);
            EXPECT_EQ(g_nPlayDelay, std::atoi(c.pszDelay));
            EXPECT_EQ(g_nSkipFactor, std::atoi(c.pszSkip));
            EXPECT_EQ(m_user.MessageBoxes().size(), nBoxes);
            continue;
        }
        EXPECT_TRUE(outcome.bStayedOpen);
        EXPECT_EQ(outcome.nFocused, c.nFocused);
        EXPECT_EQ(outcome.nResult, IDCANCEL);
        ASSERT_EQ(m_user.MessageBoxes().size(), nBoxes + 1);
        EXPECT_EQ(m_user.MessageBoxes().back().strText, c.pszPrompt);
        EXPECT_EQ(g_nPlayDelay, 40);
        EXPECT_EQ(g_nSkipFactor, 2);
    }
}

TEST_F(FrameRateTest, CancelAfterTypingLeavesTheSettings)
{
    const Outcome outcome = Enter("500", "4", IDCANCEL);
    EXPECT_EQ(outcome.nResult, IDCANCEL);
    EXPECT_EQ(g_nPlayDelay, 0);
    EXPECT_EQ(g_nSkipFactor, 1);
    EXPECT_TRUE(m_user.MessageBoxes().empty());
}

// Only digits can be typed into the fields.
TEST_F(FrameRateTest, FieldsTakeDigitsOnly)
{
    std::string strTyped;
    m_user.DriveDialog([&](CDialog& dlg) {
        CWnd* pEdit = dlg.GetDlgItem(IDC_PLAY_DELAY);
        ASSERT_NE(pEdit, nullptr);
        framework::test::SetItemText(dlg, IDC_PLAY_DELAY, "");
        pEdit->SetFocus();
        for (const WORD vk : {WORD('1'), WORD('A'), WORD('2'), WORD(VK_SPACE), WORD('Z'), WORD('3')})
            framework::test::PressKey(*pEdit, vk, 0);
        framework::test::ProcessWindowSystemEvents();
        CString str;
        str = framework::test::ItemText(dlg, IDC_PLAY_DELAY);
        strTyped = str.str();
        framework::test::Click(dlg, IDCANCEL);
    });
    Menu(ID_VIDEO_FRAMERATE);
    EXPECT_EQ(strTyped, "123");
}

// A new skip factor is for the next Play.
TEST_F(FrameRateTest, SkipFactorTakesEffectAtTheNextPlay)
{
    OpenClip(9);
    Enter("0", "4");
    View().m_steps.clear();
    Menu(ID_EDIT_PLAY);
    EXPECT_EQ(View().Shown(), (std::vector<int>{0, 4, 8}));
}

} // namespace
