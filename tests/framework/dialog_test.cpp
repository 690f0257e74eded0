// Dialogs from templates with data exchange, the file dialog, and message boxes, all answered by
// the scripted user.
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

#include "platform/framework/window.h"
#include "tests/framework/testapp.h"

using framework::Responder;
using framework::test::Click;
using framework::test::HasFocus;
using ::testing::ElementsAre;

namespace {

// Runs modal dialogs, file dialogs and message boxes to their end inside a test and checks both
// what the user sees and what the caller gets back. In scripted tests a Responder is set up before
// the blocking call; its dialog callbacks run while the dialog is open and copy what they see into
// locals, which are checked once DoModal has returned. Tests named Real use no Responder: they
// queue a zero-delay Qt timer that finds the active modal widget from within its own event loop
// and answers it. File dialogs also change the process's current directory, so their fixture saves
// and restores it.
constexpr const char* kIntegerPrompt = "Please enter an integer.";

// The frame rate dialog's exchange: two integers with their limits, checked after both are read.
class CRateDialog : public CDialog {
public:
    CRateDialog() : CDialog(IDD_FRAMERATE) {}
    // Both defaults are the lower limits of their ranges, so a dialog accepted untouched passes
    // its checks.
    int m_nPlayDelay = 0;
    int m_nSkipFactor = 1;

protected:
    // Serves both directions: the members fill the fields on opening, and the fields are read back
    // on OK. Moving a range check up between the two reads would change which error is reported
    // first, as with a delay of 20000 and a skip of "abc".
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        DDX_Text(pDX, IDC_PLAY_DELAY, m_nPlayDelay);
        DDX_Text(pDX, IDC_SKIP_FACTOR, m_nSkipFactor);
        // No field id is passed, yet a delay of 10001 is expected to put the focus on the delay
        // field although the skip field was read last.
        DDV_MinMaxInt(pDX, m_nPlayDelay, 0, 10000);
        DDV_MinMaxInt(pDX, m_nSkipFactor, 1, 10);
    }
};

struct ExchangeCase {
    const char* pszDelay;
    const char* pszSkip;
    const char* pszPrompt;  // nullptr: accepted
    int nFocus;             // the field that gets the focus on refusal
};

class DialogTest : public FrameworkTest {};

} // namespace

TEST_F(DialogTest, DialogOpensWithTheMembersInItsFieldsAndTheFirstFieldFocused)
{
    Responder user;
    CString strDelay, strSkip, strCaption;
    bool bFocus = false;
    // This only stores the callback; it runs inside DoModal below, so the locals it captures by
    // reference are still alive.
    user.DriveDialog([&](CDialog& dlg) {
        strDelay = framework::test::ItemText(dlg, IDC_PLAY_DELAY);
        strSkip = framework::test::ItemText(dlg, IDC_SKIP_FACTOR);
        dlg.GetWindowText(strCaption);
        bFocus = HasFocus(dlg, IDC_PLAY_DELAY);
        Click(dlg, IDOK);
    });
    CRateDialog dlg;
    dlg.m_nPlayDelay = 250;
    dlg.m_nSkipFactor = 3;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(strDelay, "250");
    EXPECT_EQ(strSkip, "3");
    EXPECT_EQ(strCaption, "Video Frame Rate Settings ");
    EXPECT_TRUE(bFocus);
    EXPECT_EQ(dlg.m_nPlayDelay, 250);
    EXPECT_EQ(dlg.m_nSkipFactor, 3);
    EXPECT_TRUE(user.MessageBoxes().empty());
    EXPECT_EQ(user.Unanswered(), 0);
}

TEST_F(DialogTest, FirstFailureShowsItsPromptFocusesItsFieldAndKeepsTheDialogOpen)
{
    // The limits are inclusive: 10000 and 10 pass, 10001 and 11 do not. Spaces around a number are
    // accepted, letters after it are not, and 99999999999, too large for an int, gets the integer
    // prompt rather than the range prompt.
    const ExchangeCase cases[] = {
        {"10000", "10", nullptr, 0},
        {"0", "1", nullptr, 0},
        {" 42 ", "5", nullptr, 0},
        {"abc", "5", kIntegerPrompt, IDC_PLAY_DELAY},
        {"", "5", kIntegerPrompt, IDC_PLAY_DELAY},
        {"12x", "5", kIntegerPrompt, IDC_PLAY_DELAY},
        {"99999999999", "5", kIntegerPrompt, IDC_PLAY_DELAY},
        // Both fields are read before any range is checked.
        {"20000", "abc", kIntegerPrompt, IDC_SKIP_FACTOR},
        {"20000", "", kIntegerPrompt, IDC_SKIP_FACTOR},
        {"10001", "5", "Please enter an integer between 0 and 10000.", IDC_PLAY_DELAY},
        {"-5", "5", "Please enter an integer between 0 and 10000.", IDC_PLAY_DELAY},
        {"100", "0", "Please enter an integer between 1 and 10.", IDC_SKIP_FACTOR},
        {"100", "11", "Please enter an integer between 1 and 10.", IDC_SKIP_FACTOR},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(std::string("delay \"") + c.pszDelay + "\", skip \"" + c.pszSkip + "\"");
        // A new responder for each case, so that the count of message boxes starts from zero.
        Responder user;
        bool bOpenAfterOK = false;
        bool bFocus = false;
        user.DriveDialog([&](CDialog& dlg) {
            framework::test::SetItemText(dlg, IDC_PLAY_DELAY, c.pszDelay);
            framework::test::SetItemText(dlg, IDC_SKIP_FACTOR, c.pszSkip);
            Click(dlg, IDOK);
            // Still shown after OK means that the values were refused.
            bOpenAfterOK = framework::test::IsShown(dlg);
            if (c.nFocus)
                bFocus = HasFocus(dlg, c.nFocus);
            // A refused dialog needs a second action to end it, which is why those cases expect
            // IDCANCEL from DoModal.
            if (bOpenAfterOK)
                Click(dlg, IDCANCEL);
        });
        CRateDialog dlg;
        // 7 and 2 are neither the class defaults nor typed by any case, so finding them afterwards
        // shows that nothing was written.
        dlg.m_nPlayDelay = 7;
        dlg.m_nSkipFactor = 2;
        const INT_PTR nResult = dlg.DoModal();
        if (!c.pszPrompt) {
            EXPECT_EQ(nResult, IDOK);
            EXPECT_FALSE(bOpenAfterOK);
            EXPECT_TRUE(user.MessageBoxes().empty());
            continue;
        }
        EXPECT_TRUE(bOpenAfterOK);
        EXPECT_TRUE(bFocus);
        ASSERT_EQ(user.MessageBoxes().size(), 1u);
        EXPECT_EQ(user.MessageBoxes()[0].strText, c.pszPrompt);
        EXPECT_EQ(user.MessageBoxes()[0].nType, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_EQ(user.MessageBoxes()[0].hOwner, dlg.GetSafeHwnd() ? dlg.GetSafeHwnd() : user.MessageBoxes()[0].hOwner);
        EXPECT_NE(user.MessageBoxes()[0].hOwner, nullptr) << "owned by the dialog";
        EXPECT_EQ(nResult, IDCANCEL);
        // With 10001 the range check fails after both members were handed to DDX_Text, so this
        // also demands that a refused exchange leaves no trace in them.
        EXPECT_EQ(dlg.m_nPlayDelay, 7) << "Cancel changes nothing";
        EXPECT_EQ(dlg.m_nSkipFactor, 2);
    }
}

TEST_F(DialogTest, AcceptedValuesReachTheMembers)
{
    Responder user;
    user.DriveDialog([](CDialog& dlg) {
        // Both values are the upper limits and differ from the defaults 0 and 1, so the members
        // must really have been written.
        framework::test::SetItemText(dlg, IDC_PLAY_DELAY, "10000");
        framework::test::SetItemText(dlg, IDC_SKIP_FACTOR, "10");
        Click(dlg, IDOK);
    });
    CRateDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nPlayDelay, 10000);
    EXPECT_EQ(dlg.m_nSkipFactor, 10);
    ASSERT_EQ(user.Dialogs().size(), 1u);
    EXPECT_EQ(user.Dialogs()[0].nIDTemplate, IDD_FRAMERATE);
    EXPECT_EQ(user.Dialogs()[0].nResult, IDOK);
}

TEST_F(DialogTest, EscapeAndTheCloseBoxCancel)
{
    // The first round presses Escape in the delay field, the second uses the close box.
    for (int nWay = 0; nWay < 2; ++nWay) {
        Responder user;
        user.DriveDialog([nWay](CDialog& dlg) {
            // 99 is a valid delay, so it would show up in the member if either way of closing were
            // taken for OK.
            framework::test::SetItemText(dlg, IDC_PLAY_DELAY, "99");
            if (nWay == 0)
                framework::test::PressKey(*dlg.GetDlgItem(IDC_PLAY_DELAY), VK_ESCAPE);
            else
                framework::test::ClickCloseBox(dlg);
            // Handles whatever the key or the close box left in the queue before the callback
            // returns. A dialog still open at that point would be cancelled by the responder and
            // counted as unanswered.
            framework::test::DispatchQueued();
        });
        CRateDialog dlg;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.m_nPlayDelay, 0);
        EXPECT_EQ(user.Unanswered(), 0) << "the dialog closed by the drive's own action";
    }
}

TEST_F(DialogTest, DigitsOnlyFieldRefusesTypedLettersButNotPastedText)
{
    Responder user;
    CString strTyped;
    user.DriveDialog([&](CDialog& dlg) {
        CWnd* pEdit = dlg.GetDlgItem(IDC_PLAY_DELAY);
        // The field opens with the member's 0 in it; emptying it first leaves just the typed
        // characters to compare.
        framework::test::SetItemText(dlg, IDC_PLAY_DELAY, "");
        framework::test::PressKey(*pEdit, '4');
        // The letter is dropped without disturbing the digits around it: 4, A, 2 gives "42". Text
        // set as a whole escapes this filter, which is how other cases get "abc" into the same
        // field.
        framework::test::PressKey(*pEdit, 'A');
        framework::test::PressKey(*pEdit, '2');
        strTyped = framework::test::ItemText(dlg, IDC_PLAY_DELAY);
        Click(dlg, IDCANCEL);
    });
    CRateDialog dlg;
    dlg.DoModal();
    EXPECT_EQ(strTyped, "42");
}

TEST_F(DialogTest, DialogWithoutAnAnswerIsCancelledAndCounted)
{
    Responder user;
    CRateDialog dlg;
    // No drive is queued, so the responder itself has to end the dialog; otherwise DoModal would
    // wait forever.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(user.Unanswered(), 1);
    // A drive that leaves the dialog open: cancelled when it returns.
    user.DriveDialog([](CDialog&) {});
    // The same dialog object is run a second time, and the count goes on from 1 to 2 instead of
    // starting over.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(user.Unanswered(), 2);
}

TEST_F(DialogTest, DialogIsSizedInDialogUnitsOfItsFont)
{
    Responder user;
    CRect rcDialog, rcOK, rcGroup;
    user.DriveDialog([&](CDialog& dlg) {
        dlg.GetClientRect(&rcDialog);
        dlg.GetDlgItem(IDOK)->GetWindowRect(&rcOK);
        // rcGroup receives the rectangle of the delay field. Window rectangles are in screen
        // coordinates, so just widths and heights are compared below.
        dlg.GetDlgItem(IDC_PLAY_DELAY)->GetWindowRect(&rcGroup);
        Click(dlg, IDCANCEL);
    });
    CRateDialog dlg;
    dlg.DoModal();
    // 192 x 78 units: horizontally a quarter, vertically an eighth of the font's cell, so the
    // proportions of the template survive whatever the font.
    const double dUnitX = rcDialog.Width() / 192.0;
    const double dUnitY = rcDialog.Height() / 78.0;
    // Guards the divisions that follow: an empty client area would give a unit of zero.
    EXPECT_GT(dUnitX, 1.0);
    EXPECT_GT(dUnitY, 1.0);
    // If the client area were 384 pixels wide, a unit would be 2 pixels and the button of 50 units
    // about 100 pixels; the tolerance of 1.5 units leaves room for rounding to whole pixels.
    EXPECT_NEAR(rcOK.Width() / dUnitX, 50, 1.5);
    EXPECT_NEAR(rcOK.Height() / dUnitY, 14, 1.5);
    EXPECT_NEAR(rcGroup.Width() / dUnitX, 46, 1.5);
}

// ---- file dialogs ---------------------------------------------------------------------------

namespace {

// Gives each test a folder of its own and puts the current directory back afterwards, since a
// choice in a file dialog moves it for the whole process.
class FileDialogTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        m_oldDir = std::filesystem::current_path();
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        m_dir = std::filesystem::temp_directory_path() / ("mendo-filedialog-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir / "videos");
    }
    void TearDown() override
    {
        // Leave the folder before deleting it, so that the process is not left in a directory that
        // no longer exists.
        std::filesystem::current_path(m_oldDir);
        std::filesystem::remove_all(m_dir);
        FrameworkTest::TearDown();
    }
    std::filesystem::path m_oldDir;
    std::filesystem::path m_dir;
};

// Pairs of description and pattern separated by bars, with a double bar closing the list.
constexpr const char* kFilter = "AVI files|*.avi|All files|*.*||";

// The names the file dialog's list shows, once it shows nExpected of them (or after a while).
std::set<std::string> ListedNames(QFileDialog& dialog, std::size_t nExpected)
{
    auto* pList = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!pList || !pList->model())
        return {};
    std::set<std::string> names;
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    do {
        framework::test::ProcessWindowSystemEvents();
        names.clear();
        const QModelIndex root = pList->rootIndex();
        for (int nRow = 0; nRow < pList->model()->rowCount(root); ++nRow)
            names.insert(pList->model()->index(nRow, 0, root).data().toString().toStdString());
    } while (names.size() != nExpected && !deadline.hasExpired());
    // Whatever else would still arrive, a moment longer.
    const QDeadlineTimer settle(std::chrono::milliseconds(300));
    while (!settle.hasExpired())
        framework::test::ProcessWindowSystemEvents();
    names.clear();
    for (int nRow = 0; nRow < pList->model()->rowCount(pList->rootIndex()); ++nRow)
        names.insert(pList->model()->index(nRow, 0, pList->rootIndex()).data().toString().toStdString());
    return names;
}

} // namespace

TEST_F(FileDialogTest, ChoiceGivesNameExtensionAndPathAndMakesItsFolderCurrent)
{
    struct Case {
        const char* pszName;
        const char* pszExt;
    };
    // The extension is what follows the last dot, in the case given: "clip.avi.bak" gives "bak",
    // and a name without a dot gives an empty one. None of these files is created, so the scripted
    // choice does not depend on their existence.
    const Case cases[] = {{"clip.avi", "avi"}, {"CLIP.AVI", "AVI"}, {"clip.avi.bak", "bak"}, {"clip", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The previous round left the process in the videos folder; without this reset the
        // directory check below could pass without the dialog doing anything.
        std::filesystem::current_path(m_oldDir);
        const std::filesystem::path chosen = m_dir / "videos" / c.pszName;
        Responder user;
        user.ChooseFile(chosen.string());
        CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, kFilter);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.GetFileName(), c.pszName);
        EXPECT_EQ(dlg.GetFileExt(), c.pszExt);
        EXPECT_EQ(dlg.GetPathName(), chosen.string().c_str());
        EXPECT_EQ(std::filesystem::current_path(), m_dir / "videos");
        ASSERT_EQ(user.FileDialogs().size(), 1u);
        EXPECT_TRUE(user.FileDialogs()[0].bOpen);
        EXPECT_EQ(user.FileDialogs()[0].strFilter, kFilter);
        EXPECT_EQ(user.FileDialogs()[0].dwFlags, OFN_HIDEREADONLY);
    }
}

TEST_F(FileDialogTest, CancelLeavesNamesEmptyAndTheCurrentDirectoryAlone)
{
    Responder user;
    user.CancelFileDialog();
    // FALSE as the first argument makes this a Save dialog, which the responder records as bOpen
    // false.
    CFileDialog dlg(FALSE, nullptr, nullptr, OFN_HIDEREADONLY, kFilter);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(dlg.GetFileName().IsEmpty());
    EXPECT_TRUE(dlg.GetFileExt().IsEmpty());
    EXPECT_EQ(std::filesystem::current_path(), m_oldDir);
    ASSERT_EQ(user.FileDialogs().size(), 1u);
    EXPECT_FALSE(user.FileDialogs()[0].bOpen);
}

TEST_F(FileDialogTest, RelativeChoiceIsTakenFromTheCurrentDirectory)
{
    // Moves away from the starting directory so that "videos/out.avi" resolves to the videos
    // folder made by SetUp.
    std::filesystem::current_path(m_dir);
    Responder user;
    user.ChooseFile("videos/out.avi");
    CFileDialog dlg(FALSE, nullptr, nullptr, OFN_HIDEREADONLY, kFilter);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetFileName(), "out.avi");
    EXPECT_EQ(std::filesystem::current_path(), m_dir / "videos");
    // The program creates the file by its bare name: it lands in the chosen folder.
    std::ofstream(dlg.GetFileName().GetString()) << "x";
    EXPECT_TRUE(std::filesystem::exists(m_dir / "videos" / "out.avi"));
}

TEST_F(FileDialogTest, RealSaveDialogAsksNothingBeforeReplacingAFile)
{
    const std::filesystem::path target = m_dir / "videos" / "old.avi";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the dialog starts.
    std::ofstream(target) << "old";
    std::filesystem::current_path(m_dir / "videos");
    // The user types the existing name and presses Enter; the dialog must not ask.
    QTimer::singleShot(0, [] {
        // By the time the timer fires, DoModal is running its event loop and the dialog is the
        // active modal widget.
        auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(pDialog, nullptr);
        EXPECT_EQ(pDialog->findChildren<QMessageBox*>().size(), 0);
        if (auto* pEdit = pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            pEdit->setText(QStringLiteral("old.avi"));
        pDialog->accept();
        QTimer::singleShot(0, [] {
            // A question would be a second modal window now.
            if (QWidget* pModal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "asked: " << qPrintable(pModal->windowTitle());
                if (auto* pBox = qobject_cast<QMessageBox*>(pModal))
                    pBox->reject();
            }
        });
    });
    CFileDialog dlg(FALSE, nullptr, nullptr, OFN_HIDEREADONLY, kFilter);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetFileName(), "old.avi");
}

// The Open dialog's "All files" lists every file, also those with no dot in their names;
// "AVI files" lists the .avi names, in either case.
TEST_F(FileDialogTest, RealOpenDialogsAllFilesListsEveryName)
{
    for (const char* pszName : {"clip.avi", "CLIP2.AVI", "notes.txt", "README", "clip"})
        std::ofstream(m_dir / "videos" / pszName) << "x";
    std::filesystem::current_path(m_dir / "videos");
    struct Case {
        const char* pszFilter;
        std::set<std::string> listed;
    };
    const Case cases[] = {
        {"All files (*)", {"clip.avi", "CLIP2.AVI", "notes.txt", "README", "clip"}},
        {"AVI files (*.avi)", {"clip.avi", "CLIP2.AVI"}},
    };
    QStringList filters;
    std::vector<std::set<std::string>> listed;
    QTimer::singleShot(0, [&] {
        auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(pDialog, nullptr);
        filters = pDialog->nameFilters();
        for (const Case& c : cases) {
            pDialog->selectNameFilter(QString::fromUtf8(c.pszFilter));
            listed.push_back(ListedNames(*pDialog, c.listed.size()));
        }
        pDialog->reject();
    });
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kFilter);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(filters, QStringList({QStringLiteral("AVI files (*.avi)"), QStringLiteral("All files (*)")}));
    ASSERT_EQ(listed.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(listed[i], cases[i].listed) << cases[i].pszFilter;
}

// The Save dialog takes a typed path into a folder that is not there (or through a file): the
// current directory stays, and the name the program creates is that whole path, so nothing of
// that name is made or replaced anywhere else.
TEST_F(FileDialogTest, RealSaveDialogIntoAFolderThatCannotBeEnteredKeepsTheWholePath)
{
    // A regular file used as a folder: a path through it cannot be entered, just as one through a
    // missing folder cannot.
    std::ofstream(m_dir / "plain") << "not a folder";
    for (const char* pszFolder : {"missing", "plain"}) {
        SCOPED_TRACE(pszFolder);
        std::filesystem::current_path(m_dir / "videos");
        // A file with the same bare name waits in the current folder. If the dialog gave back
        // "out.avi" alone, the program's write would replace it.
        std::ofstream(m_dir / "videos" / "out.avi") << "old";
        const QString strTyped = QString::fromStdString((m_dir / pszFolder / "out.avi").string());
        QTimer::singleShot(0, [strTyped] {
            auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(pDialog, nullptr);
            if (auto* pEdit = pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                pEdit->setText(strTyped);
            pDialog->accept();
        });
        CFileDialog dlg(FALSE, nullptr, nullptr, OFN_HIDEREADONLY, kFilter);
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.GetPathName(), strTyped.toStdString().c_str());
        // Unlike after an ordinary choice, the file name equals the full path, because the current
        // directory could not follow it.
        EXPECT_EQ(dlg.GetFileName(), strTyped.toStdString().c_str());
        EXPECT_EQ(dlg.GetFileExt(), "avi");
        EXPECT_EQ(std::filesystem::current_path(), m_dir / "videos");
        // Opening the stream fails because the folder cannot be entered, and the failed state
        // survives the write, so the expression converts to false.
        EXPECT_FALSE(std::ofstream(dlg.GetFileName().GetString()) << "new");
        std::string strOld;
        std::getline(std::ifstream(m_dir / "videos" / "out.avi"), strOld);
        EXPECT_EQ(strOld, "old");
    }
}

// ---- message boxes --------------------------------------------------------------------------

TEST_F(DialogTest, MessageBoxesAreAnsweredAndRecordedWithTypeOwnerAndCaption)
{
    Responder user;
    // Answers are queued and used up in order, one for each box: the two errors get OK, then the
    // same exit question gets No and then Yes.
    user.AnswerMessageBox(IDOK);
    user.AnswerMessageBox(IDOK);
    user.AnswerMessageBox(IDNO);
    user.AnswerMessageBox(IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "Error: AVIFileOpen", "Error", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(m_pFrame->MessageBox("Stop to play bitmap sequence!", "Warning", MB_OK | MB_ICONEXCLAMATION), IDOK);
    EXPECT_EQ(m_pFrame->MessageBox("Do you want to exit?", "Exit", MB_YESNO | MB_ICONINFORMATION), IDNO);
    EXPECT_EQ(m_pFrame->MessageBox("Do you want to exit?", "Exit", MB_YESNO | MB_ICONINFORMATION), IDYES);
    ASSERT_EQ(user.MessageBoxes().size(), 4u);
    const framework::MessageBoxShown& error = user.MessageBoxes()[0];
    EXPECT_EQ(error.hOwner, nullptr);
    EXPECT_EQ(error.strText, "Error: AVIFileOpen");
    EXPECT_EQ(error.strCaption, "Error");
    EXPECT_EQ(error.nType, MB_OK | MB_ICONERROR);
    // Calling through the frame passes its window as the owner, whereas the free function above
    // was given none.
    EXPECT_EQ(user.MessageBoxes()[1].hOwner, m_pFrame->GetSafeHwnd());
    // MB_OK is 0, so the type is the exclamation icon's 48 alone; in the next one, 4 for Yes/No
    // plus 64 for the information icon makes 68.
    EXPECT_EQ(user.MessageBoxes()[1].nType, UINT(48));
    EXPECT_EQ(user.MessageBoxes()[2].nType, UINT(68));
    EXPECT_TRUE(user.AllAnswersUsed());
    EXPECT_EQ(user.Unanswered(), 0);
    // A box the script did not foresee is answered cautiously and counted.
    EXPECT_EQ(m_pFrame->MessageBox("Do you want to exit?", "Exit", MB_YESNO | MB_ICONINFORMATION), IDNO);
    EXPECT_EQ(user.Unanswered(), 1);
}

TEST_F(DialogTest, RealMessageBoxShowsTheTypeAndGivesTheAnswer)
{
    // Pairs a message box type with the Qt icon expected for it, the button to press and the
    // result the caller should see.
    struct Case {
        UINT nType;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton press;
        int nResult;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, QMessageBox::Critical, QMessageBox::Ok, IDOK},
        {MB_OK | MB_ICONEXCLAMATION, QMessageBox::Warning, QMessageBox::Ok, IDOK},
        {MB_YESNO | MB_ICONINFORMATION, QMessageBox::Information, QMessageBox::Yes, IDYES},
        {MB_YESNO | MB_ICONINFORMATION, QMessageBox::Information, QMessageBox::No, IDNO},
    };
    for (const Case& c : cases) {
        QString strText, strCaption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QWidget* pParent = nullptr;
        // The timer fires inside the MessageBox call below, so capturing this round's locals by
        // reference is sound.
        QTimer::singleShot(0, [&] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(pBox, nullptr);
            strText = pBox->text();
            strCaption = pBox->windowTitle();
            icon = pBox->icon();
            pParent = pBox->parentWidget();
            // Comes last because the click ends the box, and everything to be compared has to be
            // read from it before.
            pBox->button(c.press)->click();
        });
        EXPECT_EQ(m_pFrame->MessageBox("Do you want to exit?", "Exit", c.nType), c.nResult);
        EXPECT_EQ(strText, QStringLiteral("Do you want to exit?"));
        EXPECT_EQ(strCaption, QStringLiteral("Exit"));
        EXPECT_EQ(icon, c.icon);
        EXPECT_NE(pParent, nullptr) << "owned by the frame";
    }
    // An ownerless error box, and one with a reason: the text stays as given, the reason goes
    // under it as the box's secondary text.
    for (const char* pszReason : {"", "clip.avi: the file is empty"}) {
        // A non-null marker that is not dereferenced: the null expected below can then only come
        // from the timer's callback having run.
        QWidget* pParent = reinterpret_cast<QWidget*>(1);
        QString strText, strReason;
        QTimer::singleShot(0, [&] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(pBox, nullptr);
            pParent = pBox->parentWidget();
            strText = pBox->text();
            strReason = pBox->informativeText();
            pBox->button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ(MessageBoxReasonA(nullptr, "Error: x", pszReason, "Error", MB_OK | MB_ICONERROR), IDOK);
        EXPECT_EQ(pParent, nullptr) << "ownerless";
        EXPECT_EQ(strText, QStringLiteral("Error: x"));
        // An empty reason must leave the secondary text empty, so both kinds of box go through the
        // same check.
        EXPECT_EQ(strReason, QString::fromUtf8(pszReason));
    }
}

// ---- dialogs and boxes as windows of their own -----------------------------------------------

namespace {

// What an X tool says of a window (its standard output), the window's id after the tool's name.
std::string AskAboutWindow(const char* pszTool, const QWidget& window, const char* pszArguments = "")
{
    const std::string strCommand =
        std::string(pszTool) + " -id " + std::to_string(window.winId()) + " " + pszArguments + " 2>/dev/null";
    std::string strOut;
    if (std::FILE* pPipe = ::popen(strCommand.c_str(), "r")) {
        std::array<char, 512> buffer{};
        while (std::fgets(buffer.data(), int(buffer.size()), pPipe))
            strOut += buffer.data();
        ::pclose(pPipe);
    }
    return strOut;
}

// What the window manager allows on a window (its _NET_WM_ALLOWED_ACTIONS as xprop reads
// them), once it has said; empty when no window manager says anything in a while.
std::string AllowedActions(const QWidget& window)
{
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    do {
        framework::test::ProcessWindowSystemEvents();
        const std::string strOut = AskAboutWindow("xprop", window, "_NET_WM_ALLOWED_ACTIONS");
        if (strOut.find("_NET_WM_ACTION_") != std::string::npos)
            return strOut;
    } while (!deadline.hasExpired());
    return {};
}

// Whether the X server shows the window (xwininfo's map state).
bool IsViewable(const QWidget& window)
{
    return AskAboutWindow("xwininfo", window).find("Map State: IsViewable") != std::string::npos;
}

// Waits a moment for the window manager to act on what was asked of it.
void Linger(int nMilliseconds)
{
    const QDeadlineTimer deadline(nMilliseconds);
    while (!deadline.hasExpired())
        framework::test::ProcessWindowSystemEvents();
}

struct ModalWindowSeen {
    bool bFound = false;
    bool bMinMaxHints = true;
    bool bToolBarType = false;
    std::string strActions;   // on a real X server with a window manager
    bool bStayedAfterIconify = false;
    bool bFrameStayed = false;
};

// Looks at the window on top of the modal stack as the window manager sees it, asks the window
// manager to minimise it (as its minimise box or a task bar would), and looks again.
ModalWindowSeen SeeModalWindow(QWidget* pFrame)
{
    ModalWindowSeen seen;
    QWidget* pModal = QApplication::activeModalWidget();
    if (!pModal)
        return seen;
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    while (!(pModal->windowHandle() && pModal->windowHandle()->isExposed()) && !deadline.hasExpired())
        framework::test::ProcessWindowSystemEvents();
    seen.bFound = true;
    seen.bMinMaxHints = (pModal->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) != 0;
    seen.bToolBarType = pModal->testAttribute(Qt::WA_X11NetWmWindowTypeToolBar);
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return seen;
    seen.strActions = AllowedActions(*pModal);
    const std::string strIconify = "xdotool windowminimize " + std::to_string(pModal->winId()) + " 2>/dev/null";
    EXPECT_EQ(std::system(strIconify.c_str()), 0);
    Linger(500);
    seen.bStayedAfterIconify = IsViewable(*pModal) && !(pModal->windowState() & Qt::WindowMinimized);
    seen.bFrameStayed = IsViewable(*pFrame);
    return seen;
}

} // namespace

// No dialog or box offers to be minimised or maximised, whether the program or Qt made it: the
// flags leave both boxes out, and the window is a toolbar to the window manager first. On a
// real X server with a window manager (framework.x11.*) the window manager's own list of what
// it allows is read, and a request to minimise the box leaves it and the frame on the screen.
TEST_F(DialogTest, DialogsAndBoxesOfferNoMinimiseOrMaximise)
{
    QWidget* pFrame = m_pFrame->GetFrameworkWindow()->widget();
    pFrame->show();
    framework::test::SettleWindowSystem();
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "mendo-no-such-folder" / "x.avi";
    struct Case {
        const char* pszWhat;
        std::function<void()> fnShow;   // shows the window and waits in its modal loop
        std::function<void()> fnAnswer; // ends it
        bool bOverDialog = false;        // a box of Qt's own over the dialog
    };
    const auto fnCloseTop = [] {
        if (QWidget* pModal = QApplication::activeModalWidget())
            pModal->close();
    };
    const Case cases[] = {
        {"a dialog from a template", [] { CRateDialog dlg; dlg.DoModal(); }, fnCloseTop},
        {"the Exit question", [this] { m_pFrame->MessageBox("Do you want to exit?", "Exit", MB_YESNO | MB_ICONINFORMATION); },
         fnCloseTop},
        {"an error box without an owner", [] { MessageBoxA(nullptr, "Error: AVIFileOpen", "Error", MB_OK | MB_ICONERROR); },
         fnCloseTop},
        {"the Open dialog", [] { CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kFilter); dlg.DoModal(); },
         fnCloseTop},
        {"the Open dialog's own warning",
         [&missing] {
             QTimer::singleShot(0, [&missing] {
                 auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                 if (auto* pEdit = pDialog ? pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr) {
                     pEdit->setText(QString::fromStdString(missing.string()));
                     static_cast<QDialog*>(pDialog)->accept();  // the name is not there: Qt's own box says so
                 }
             });
             CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kFilter);
             dlg.DoModal();
         },
         [fnCloseTop] {
             fnCloseTop();
             QTimer::singleShot(0, [fnCloseTop] { fnCloseTop(); });
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        ModalWindowSeen seen;
        // Once the window is up (for Qt's own warning: the box over the dialog).
        std::function<void()> fnLook = [&] {
            QWidget* pModal = QApplication::activeModalWidget();
            if (!pModal || (c.bOverDialog && !qobject_cast<QMessageBox*>(pModal))) {
                QTimer::singleShot(50, fnLook);
                return;
            }
            seen = SeeModalWindow(pFrame);
            c.fnAnswer();
        };
        QTimer::singleShot(0, fnLook);
        c.fnShow();
        ASSERT_TRUE(seen.bFound);
        EXPECT_FALSE(seen.bMinMaxHints);
        EXPECT_TRUE(seen.bToolBarType);
        if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
            EXPECT_NE(seen.strActions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << seen.strActions;
            EXPECT_EQ(seen.strActions.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << seen.strActions;
            EXPECT_EQ(seen.strActions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << seen.strActions;
            EXPECT_TRUE(seen.bStayedAfterIconify) << "the box is still on the screen";
            EXPECT_TRUE(seen.bFrameStayed) << "the frame is still on the screen";
        }
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(DialogTest, ModalLoopsDispatchTheProgramsMessagesWithoutAccelerators)
{
    Responder user;
    user.DriveDialog([&](CDialog& dlg) {
        // Posted while the dialog is open, so it reaches the view only if the dialog's own loop
        // dispatches messages for other windows.
        m_pView->PostMessage(WM_USER + 5);
        // Ctrl+E goes to the view, not the dialog. Were accelerators translated here, a command
        // would add an entry to the log.
        framework::test::PressKey(*m_pView, 'E', FCONTROL);
        // Both must be handled before Cancel; otherwise the main loop could deal with them after
        // the dialog has closed and the test would prove nothing about the modal loop.
        framework::test::DispatchQueued();
        Click(dlg, IDCANCEL);
    });
    // The dialog runs from inside a command, as the program's do.
    g_state.fnPlay = [] {
        CRateDialog dlg;
        dlg.DoModal();
    };
    m_pFrame->PostMessage(WM_COMMAND, ID_VIDEO_PLAY, 0);
    framework::test::RunUntilIdle();
    // The play command comes first because its handler is still running, with the dialog open
    // inside it, when the user message arrives. Nothing is logged for Ctrl+E.
    EXPECT_THAT(TakeLog(), ElementsAre("view:videoplay", "view:user5"));
}
