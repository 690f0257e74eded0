// The command set as the user meets it: every command reaches the class the command table names,
// the shortcut keys with nothing behind them do nothing, and with no video the commands that
// need one are disabled or do nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "filters/filters.h"
#include "res/commands.h"
#include "res/resource.h"
#include "res/winres.h"
#include "tests/app/programtest.h"

namespace {

using apptest::ProgramTest;

class CommandsTest : public ProgramTest {};

// Routing runs view, document, frame, application; the first map entry found is the handler.
TEST_F(CommandsTest, EveryCommandReachesItsHandler)
{
    for (const CommandInfo& command : CommandTable()) {
        SCOPED_TRACE(command.pszSymbol);
        AFX_CMDHANDLERINFO info;
        const bool bHandled = Frame().OnCmdMsg(command.nID, CN_COMMAND, nullptr, &info) != FALSE;
        switch (command.owner) {
        case CommandOwner::View:
            EXPECT_TRUE(bHandled);
            EXPECT_EQ(info.pTarget, static_cast<CCmdTarget*>(&View()));
            break;
        case CommandOwner::MainFrame:
            EXPECT_TRUE(bHandled);
            EXPECT_EQ(info.pTarget, static_cast<CCmdTarget*>(&Frame()));
            break;
        case CommandOwner::Application:
            EXPECT_TRUE(bHandled);
            EXPECT_EQ(info.pTarget, static_cast<CCmdTarget*>(&theApp));
            break;
        case CommandOwner::Framework:
            EXPECT_TRUE(bHandled);
            EXPECT_TRUE(info.pTarget == &Frame() || info.pTarget == &theApp);
            break;
        case CommandOwner::Nobody:
            EXPECT_FALSE(bHandled);
            break;
        }
    }
}

// The menus and toolbars on screen name only commands of the table, and every command that
// something carries out is on screen or has a key.
TEST_F(CommandsTest, MenusAndToolbarsOfferTheHandledCommands)
{
    std::set<UINT> shown;
    for (const UINT nID : framework::test::MenuCommands(Frame()))
        shown.insert(nID);
    for (CControlBar* pBar : framework::test::ControlBars(Frame()))
        if (auto* pToolBar = dynamic_cast<CToolBar*>(pBar))
            for (const UINT nID : framework::test::ToolBarCommands(*pToolBar))
                shown.insert(nID);
    for (const UINT nID : shown)
        EXPECT_NE(FindCommand(nID), nullptr) << nID;

    const AcceleratorTableResource* pKeys = FindAcceleratorTable(IDR_MAINFRAME);
    ASSERT_NE(pKeys, nullptr);
    for (const CommandInfo& command : CommandTable()) {
        if (command.owner == CommandOwner::Nobody)
            continue;
        const bool bKey = std::any_of(pKeys->entries.begin(), pKeys->entries.end(),
                                      [&](const ACCEL& accel) { return accel.cmd == command.nID; });
        EXPECT_TRUE(shown.count(command.nID) || bKey) << command.pszSymbol;
    }
}

// The copy, cut, paste, undo and pane keys lead to commands nothing handles: pressed with a
// video on screen, they change nothing and ask nothing.
TEST_F(CommandsTest, KeysWithoutHandlersDoNothing)
{
    OpenClip(3);
    Key('E');
    const std::string strTitle = Title();
    struct Keys {
        WORD vk;
        BYTE fModifiers;
    };
    const Keys keys[] = {
        {'C', FCONTROL},         {VK_INSERT, FCONTROL}, {VK_DELETE, FSHIFT}, {'X', FCONTROL}, {'V', FCONTROL},
        {VK_INSERT, FSHIFT},     {VK_BACK, FALT},       {'Z', FCONTROL},     {VK_F6, 0},      {VK_F6, FSHIFT},
    };
    const auto nSteps = View().m_steps.size();
    for (const Keys& k : keys)
        Key(k.vk, k.fModifiers);
    EXPECT_EQ(Title(), strTitle);
    EXPECT_EQ(View().m_steps.size(), nSteps);
    EXPECT_EQ(g_nCurFrame, 1);
    EXPECT_EQ(g_nFilter, 0);
    EXPECT_TRUE(m_user.MessageBoxes().empty());
    EXPECT_EQ(m_user.Dialogs().size(), 0u);
    EXPECT_EQ(m_user.FileDialogs().size(), 1u);
    EXPECT_TRUE(IsAlive());
}

// With no video: Save is disabled in the menu and on the toolbar; Play, Previous and Next are
// enabled and do nothing; the filter commands and Frame Rate work all the same.
TEST_F(CommandsTest, WithoutVideo)
{
    for (const UINT nID : {ID_EDIT_PLAY, ID_EDIT_PREVIOUS, ID_EDIT_NEXT, ID_EDIT_REPEAT, ID_VIDEO_FRAMERATE,
                           ID_FILTERS_GRAYSCALE, ID_FILE_OPEN})
        EXPECT_TRUE(framework::test::MenuItemState(Frame(), nID).bEnabled) << nID;
    EXPECT_FALSE(framework::test::MenuItemState(Frame(), ID_EDIT_STOP).bEnabled);
    EXPECT_FALSE(framework::test::MenuItemState(Frame(), ID_FILE_SAVE).bEnabled);
    EXPECT_FALSE(framework::test::ToolBarButtonState(Frame(), ID_FILE_SAVE).bEnabled);
    for (const UINT nID : {ID_VIDEO_PLAY, ID_VIDEO_STOP, ID_VIDEO_PREVIOUS, ID_VIDEO_NEXT, ID_VIDEO_REPEAT})
        EXPECT_TRUE(framework::test::ToolBarButtonState(Frame(), nID).bEnabled) << nID;

    const std::string strTitle = Title();
    for (const UINT nID : {ID_EDIT_PLAY, ID_EDIT_PREVIOUS, ID_EDIT_NEXT})
        EXPECT_TRUE(Menu(nID));
    for (const UINT nID : {ID_VIDEO_PLAY, ID_VIDEO_PREVIOUS, ID_VIDEO_NEXT})
        EXPECT_TRUE(Button(nID));
    EXPECT_TRUE(View().m_steps.empty());
    EXPECT_EQ(Title(), strTitle);
    Menu(ID_FILTERS_EROSION);
    EXPECT_EQ(g_nFilter, FILTER_EROSION);
    // The filter chosen without a video does not carry over to the next one.
    OpenClip(2);
    EXPECT_EQ(g_nFilter, 0);
}

// The status bar shows a command's prompt while it is highlighted, and the button's tip is the
// part of its string after the newline.
TEST_F(CommandsTest, PromptsAndTips)
{
    framework::test::HoverMenuItem(Frame(), ID_EDIT_NEXT);
    EXPECT_EQ(framework::test::StatusText(Frame()), "Next Frame");
    EXPECT_EQ(framework::test::ToolBarButtonTip(Frame(), ID_VIDEO_PREVIOUS), "Previous");
    framework::test::HoverToolBarButton(Frame(), ID_VIDEO_REPEAT);
    EXPECT_EQ(framework::test::StatusText(Frame()), "Repeat a video file");
}

} // namespace
