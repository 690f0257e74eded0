// Commands, update rules, accelerators and the message queue.
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/framework/window.h"
#include "tests/framework/testapp.h"

using framework::test::ChooseMenuItem;
using framework::test::ClickToolBarButton;
using framework::test::MenuItemState;
using framework::test::PressKey;
using framework::test::RunUntilIdle;
using framework::test::ToolBarButtonState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The command is only queued; its handler runs once the main loop or PumpOneMessage takes the
// message. The id is in the low word of wParam, and the high word and lParam stay 0.
void PostCommand(CWnd* pFrame, UINT nID) { pFrame->PostMessage(WM_COMMAND, MAKEWPARAM(WORD(nID), 0), 0); }

} // namespace

// Each id has one handler fewer than the one before it, taken from the front of the route, so the
// four log entries together show the order. Stop, for instance, has no entry in the view's map and
// so falls to the document.
TEST_F(FrameworkTest, CommandGoesToTheFirstOfViewDocumentFrameApplicationThatHandlesIt)
{
    PostCommand(m_pFrame, ID_EDIT_PLAY);      // everyone handles it
    PostCommand(m_pFrame, ID_EDIT_STOP);      // document, frame, application
    PostCommand(m_pFrame, ID_EDIT_REPEAT);    // frame, application
    PostCommand(m_pFrame, ID_EDIT_PREVIOUS);  // application only
    RunUntilIdle();
    EXPECT_THAT(TakeLog(), ElementsAre("view:play", "doc:stop", "frame:repeat", "app:previous"));
}

TEST_F(FrameworkTest, CommandThatNothingHandlesIsDisabledEverywhere)
{
    // The test program has no About handler, and nothing handles Copy.
    EXPECT_FALSE(MenuItemState(*m_pFrame, ID_APP_ABOUT).bEnabled);
    // A menu works out its states on opening, but a button keeps what the last idle pass gave it,
    // so the loop has to run before the button is asked.
    RunUntilIdle();
    EXPECT_FALSE(ToolBarButtonState(*m_pFrame, ID_APP_ABOUT).bEnabled);
    // A bare CCmdUI with just the id set asks the frame directly, so the answer does not depend on
    // a menu item or button for Copy.
    CCmdUI state;
    state.m_nID = ID_EDIT_COPY;
    m_pFrame->UpdateCommandUI(state);
    EXPECT_FALSE(state.m_bEnabled);
    // A handled command without a rule is enabled.
    EXPECT_TRUE(MenuItemState(*m_pFrame, ID_FILE_OPEN).bEnabled);
}

TEST_F(FrameworkTest, MenuRunsTheRulesOfItsItemsWhenItOpens)
{
    g_state.bSaveEnabled = false;
    const int nRunsBefore = g_state.nSaveRuleRuns;
    EXPECT_FALSE(MenuItemState(*m_pFrame, ID_FILE_SAVE).bEnabled);
    // OnUpdateSave counts its own runs, so a higher count shows that opening the menu ran the rule
    // and did not merely repeat an earlier state. How often one opening runs it is left open.
    EXPECT_GT(g_state.nSaveRuleRuns, nRunsBefore);
    g_state.bSaveEnabled = true;
    EXPECT_TRUE(MenuItemState(*m_pFrame, ID_FILE_SAVE).bEnabled);
    // Items of other menus are not asked.
    const int nRunsAfter = g_state.nSaveRuleRuns;
    MenuItemState(*m_pFrame, ID_EDIT_PLAY);
    EXPECT_EQ(g_state.nSaveRuleRuns, nRunsAfter);
}

TEST_F(FrameworkTest, ToolbarFollowsRulesInTheIdlePassOnly)
{
    // SetUp ended with an idle pass while Save was enabled, so the button still shows that state
    // until the next pass.
    g_state.bSaveEnabled = false;
    g_state.nStopCheck = 1;
    EXPECT_TRUE(ToolBarButtonState(*m_pFrame, ID_FILE_SAVE).bEnabled) << "no idle pass yet";
    RunUntilIdle();
    EXPECT_FALSE(ToolBarButtonState(*m_pFrame, ID_FILE_SAVE).bEnabled);
    EXPECT_TRUE(ToolBarButtonState(*m_pFrame, ID_VIDEO_STOP).bChecked);

    // Inside a handler that pumps messages, as playback does, the buttons keep their states.
    framework::test::CommandState seenInside;
    // The hook captures locals by reference. That holds because it runs inside the RunUntilIdle
    // below, while they are still alive.
    g_state.fnPlay = [&] {
        g_state.bSaveEnabled = true;
        g_state.nStopCheck = 0;
        // Each round lets a little time pass and takes at most one message, so neither the waiting
        // nor an empty queue may refresh the buttons here.
        for (int i = 0; i < 5; ++i) {
            Sleep(1);
            PumpOneMessage();
        }
        // Read while the handler is still running: the rule would now answer enabled, but the
        // button must still show the disabled state of the last idle pass.
        seenInside = ToolBarButtonState(*m_pFrame, ID_FILE_SAVE);
    };
    PostCommand(m_pFrame, ID_VIDEO_PLAY);
    RunUntilIdle();
    EXPECT_FALSE(seenInside.bEnabled);
    // Once the handler has returned, the main loop reaches its idle pass and the buttons take over
    // the new values.
    EXPECT_TRUE(ToolBarButtonState(*m_pFrame, ID_FILE_SAVE).bEnabled);
    EXPECT_FALSE(ToolBarButtonState(*m_pFrame, ID_VIDEO_STOP).bChecked);
}

TEST_F(FrameworkTest, DisabledCommandIsNotCarriedOutFromMenuToolbarOrAccelerator)
{
    g_state.bSaveEnabled = false;
    // The idle pass puts the disabled state on the button before it is clicked.
    RunUntilIdle();
    EXPECT_FALSE(ChooseMenuItem(*m_pFrame, ID_FILE_SAVE));
    EXPECT_FALSE(ClickToolBarButton(*m_pFrame, ID_FILE_SAVE));
    // PressKey gives no result to check here, so for the accelerator only the empty log shows that
    // the command was refused.
    PressKey(*m_pView, 'S', FCONTROL);
    RunUntilIdle();
    EXPECT_THAT(TakeLog(), IsEmpty());

    g_state.bSaveEnabled = true;
    RunUntilIdle();
    EXPECT_TRUE(ChooseMenuItem(*m_pFrame, ID_FILE_SAVE));
    EXPECT_TRUE(ClickToolBarButton(*m_pFrame, ID_FILE_SAVE));
    PressKey(*m_pView, 'S', FCONTROL);
    RunUntilIdle();
    // One entry for each way in: menu, button and key.
    EXPECT_THAT(TakeLog(), ElementsAre("view:save", "view:save", "view:save"));
}

TEST_F(FrameworkTest, RuleIsCheckedAgainWhenTheCommandIsCarriedOut)
{
    // The rules start out enabled, so the menu and the button accept the click. With both
    // asserted, the empty log at the end means the refusal came when the queued command was
    // carried out.
    RunUntilIdle();
    ASSERT_TRUE(ChooseMenuItem(*m_pFrame, ID_FILE_SAVE));
    ASSERT_TRUE(ClickToolBarButton(*m_pFrame, ID_FILE_SAVE));
    PressKey(*m_pView, 'S', FCONTROL);
    // Between the click and its turn in the queue, the command became disabled.
    g_state.bSaveEnabled = false;
    RunUntilIdle();
    EXPECT_THAT(TakeLog(), IsEmpty());
}

TEST_F(FrameworkTest, AcceleratorsAreTranslatedByTheMainLoopOnly)
{
    PressKey(*m_pView, 'E', FCONTROL);
    RunUntilIdle();
    EXPECT_THAT(TakeLog(), ElementsAre("view:next"));

    // The pump of playback takes the key as a plain key: no command.
    g_state.fnPlay = [&] {
        // PumpOneMessage translates and dispatches but never looks at the accelerator table. If it
        // did, "view:next" would follow "view:videoplay" in the log.
        PressKey(*m_pView, 'E', FCONTROL);
        for (int i = 0; i < 3; ++i)
            PumpOneMessage();
    };
    PostCommand(m_pFrame, ID_VIDEO_PLAY);
    RunUntilIdle();
    EXPECT_THAT(TakeLog(), ElementsAre("view:videoplay"));

    // Keys outside the table, and entries that lead nowhere, do nothing.
    PressKey(*m_pView, 'C', FCONTROL);
    PressKey(*m_pView, VK_F6, 0);
    PressKey(*m_pView, 'Q', FCONTROL);
    RunUntilIdle();
    EXPECT_THAT(TakeLog(), IsEmpty());
}

TEST_F(FrameworkTest, KeysInOtherWindowsOfTheFrameStayTheirs)
{
    // A dialog the frame owns, as a file dialog or a message box is: its fields get Ctrl+E.
    QDialog dialog(m_pFrame->GetFrameworkWindow()->widget());
    // The dialog owns the field and lives on the stack, so both are gone before TearDown destroys
    // the frame whose widget is their parent.
    auto* pEdit = new QLineEdit(&dialog);
    dialog.show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier);
    // sendEvent delivers the key before it returns, so the queue can be checked right after it: a
    // count of 0 means the key was not turned into a message for the frame.
    QCoreApplication::sendEvent(pEdit, &press);
    EXPECT_EQ(framework::test::QueuedMessageCount(), 0);
    RunUntilIdle();
    EXPECT_THAT(TakeLog(), IsEmpty());
}

TEST_F(FrameworkTest, PostedMessagesRunInOrderAndThePumpTakesAtMostOne)
{
    std::vector<std::vector<std::string>> perPump;
    g_state.fnPlay = [&] {
        for (int n = 1; n <= 3; ++n)
            m_pView->PostMessage(WM_USER + UINT(n));
        // Four pumps for three messages: the last one finds the queue empty and must return
        // without adding anything.
        for (int i = 0; i < 4; ++i) {
            const std::size_t nBefore = g_state.log.size();
            PumpOneMessage();
            // Keeps only what this pump added. Before the first pump the log already holds
            // "view:videoplay", so nBefore is 1 and the slice is just "view:user1".
            perPump.emplace_back(g_state.log.begin() + std::ptrdiff_t(nBefore), g_state.log.end());
        }
    };
    PostCommand(m_pFrame, ID_VIDEO_PLAY);
    RunUntilIdle();
    EXPECT_THAT(perPump, ElementsAre(ElementsAre("view:user1"), ElementsAre("view:user2"),
                                     ElementsAre("view:user3"), IsEmpty()));
}

TEST_F(FrameworkTest, MenuAndToolbarClicksWorkThroughThePump)
{
    // During playback, menus show current states and their commands arrive one per step.
    framework::test::CommandState menuSave;
    g_state.fnPlay = [&] {
        g_state.bSaveEnabled = false;
        // No idle pass has run since Save was disabled, so the disabled state can only come from
        // the rule run as the menu opens.
        menuSave = MenuItemState(*m_pFrame, ID_FILE_SAVE);
        ChooseMenuItem(*m_pFrame, ID_FILE_OPEN);
        ClickToolBarButton(*m_pFrame, ID_VIDEO_STOP);
        // The menu choice and the button click each queued one command, and each pump takes one of
        // them.
        PumpOneMessage();
        PumpOneMessage();
        g_state.bSaveEnabled = true;
    };
    PostCommand(m_pFrame, ID_VIDEO_PLAY);
    RunUntilIdle();
    EXPECT_FALSE(menuSave.bEnabled);
    // "view:videoplay" comes first because OnVideoPlay logs before it calls the hook; the other
    // two follow in the order they were chosen.
    EXPECT_THAT(TakeLog(), ElementsAre("view:videoplay", "view:open", "view:videostop"));
}

TEST_F(FrameworkTest, SendMessageRunsTheHandlerAtOnce)
{
    // SendMessage goes straight to the window procedure, so the entry is there without any pump
    // and nothing is left in the queue.
    m_pView->SendMessage(WM_USER + 7);
    EXPECT_THAT(TakeLog(), ElementsAre("view:user7"));
    EXPECT_EQ(framework::test::QueuedMessageCount(), 0);
}

TEST_F(FrameworkTest, MessagesForDestroyedWindowsAreDropped)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "child", WS_CHILD, CRect(0, 0, 10, 10), m_pView, 1));
    // The handle is copied while the window exists, because the checks after DestroyWindow need
    // its old value.
    const HWND hWnd = wnd.GetSafeHwnd();
    // Posting succeeds while the window lives. This message is still queued when the window goes,
    // and the loop below must pass over it quietly.
    EXPECT_TRUE(::PostMessage(hWnd, WM_USER, 0, 0));
    wnd.DestroyWindow();
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_FALSE(::PostMessage(hWnd, WM_USER, 0, 0));
    RunUntilIdle();
    EXPECT_THAT(TakeLog(), IsEmpty());
}

TEST_F(FrameworkTest, RuntimeClassKnowsItsBasesAndCreates)
{
    EXPECT_TRUE(RUNTIME_CLASS(CTestView)->IsDerivedFrom(RUNTIME_CLASS(CView)));
    EXPECT_TRUE(m_pView->IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(m_pView->IsKindOf(RUNTIME_CLASS(CFrameWnd)));
    EXPECT_EQ(RUNTIME_CLASS(CView)->CreateObject(), nullptr) << "CView is not creatable";
    // CreateObject hands back a bare pointer, so the unique_ptr takes ownership. The document is
    // made here without a template, frame or view.
    std::unique_ptr<CObject> pDoc(RUNTIME_CLASS(CTestDoc)->CreateObject());
    EXPECT_NE(DYNAMIC_DOWNCAST(CDocument, pDoc.get()), nullptr);
    // DYNAMIC_DOWNCAST gives null for an object of another class, so a wrong cast can be tested
    // for.
    EXPECT_EQ(DYNAMIC_DOWNCAST(CView, pDoc.get()), nullptr);
}
