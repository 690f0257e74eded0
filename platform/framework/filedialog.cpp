/*
 * Runs the Open and Save dialog on Qt's widget file dialog and turns the answer into path, name
 * and extension. CFileDialog::DoModal gives framework::RunModal a function that calls AskUser,
 * which sets up a FileDialogWidget from flags, folder, title and filter and returns the choice.
 * DoModal then makes the path absolute, adds the default extension to a saved name that has none
 * and, unless told not to, makes the chosen folder the current directory. The getters read what
 * the last DoModal left.
 */
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/framework/app.h"
#include "platform/framework/dialog.h"
#include "platform/framework/filedialogwidget.h"
#include "platform/framework/hooks.h"
#include "platform/framework/modalwindows.h"
#include "platform/framework/runtime.h"
#include "platform/framework/window.h"

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

namespace {

// A pattern as the file dialog matches it. "*.*" is every file, as the program means it; Qt
// would match only names with a dot in them.
std::string DialogPattern(const std::string& strPattern)
{
    return strPattern == "*.*" ? "*" : strPattern;
}

// "AVI files|*.avi|All files|*.*||" -> "AVI files (*.avi)", "All files (*)". Patterns a ';'
// separates become Qt's blank-separated list.
QStringList NameFilters(const CString& strFilter)
{
    QStringList filters;
    const std::string& s = strFilter.str();
    std::size_t nPos = 0;
    // The list ends where a description would be empty: in the example above the second pair
    // closes with the bar at index 29, nPos becomes 30, and the final '|' stands right there, so
    // nBar == nPos. A last pair without its closing bar is still taken.
    while (nPos < s.size()) {
        const std::size_t nBar = s.find('|', nPos);
        if (nBar == std::string::npos || nBar == nPos)
            break;
        const std::size_t nEnd = s.find('|', nBar + 1);
        const std::string strName = s.substr(nPos, nBar - nPos);
        const std::string strList = s.substr(nBar + 1, (nEnd == std::string::npos ? s.size() : nEnd) - nBar - 1);
        std::string strPatterns;
        // With <= an empty list still gets one pass. For "*.avi;*.wav" the passes take 0..4 and
        // 6..10, giving "*.avi *.wav"; nStart is then 12, past the size of 11, and the loop ends.
        for (std::size_t nStart = 0; nStart <= strList.size();) {
            const std::size_t nSemicolon = std::min(strList.find(';', nStart), strList.size());
            strPatterns += (strPatterns.empty() ? "" : " ") + DialogPattern(strList.substr(nStart, nSemicolon - nStart));
            nStart = nSemicolon + 1;
        }
        filters << QStringLiteral("%1 (%2)").arg(framework::FromLocal(strName.c_str()),
                                                 framework::FromLocal(strPatterns.c_str()));
        if (nEnd == std::string::npos)
            break;
        nPos = nEnd + 1;
    }
    return filters;
}

// Shows the arrow over the dialog while an override cursor, such as a wait cursor, is set. Qt
// keeps override cursors on a stack, so the restore brings the earlier one back. Without an
// override nothing is pushed, and the widgets keep their own cursors.
class ArrowCursor {
public:
    ArrowCursor() : m_bActive(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_bActive)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowCursor()
    {
        if (m_bActive)
            QGuiApplication::restoreOverrideCursor();
    }
    ArrowCursor(const ArrowCursor&) = delete;
    ArrowCursor& operator=(const ArrowCursor&) = delete;

private:
    bool m_bActive;
};

// The user's choice, or nullopt for Cancel.
std::optional<std::string> AskUser(CFileDialog& dlg, CWnd* pOwner, const CString& strFileName)
{
    QWidget* pOwnerWidget = pOwner && pOwner->GetFrameworkWindow() ? pOwner->GetFrameworkWindow()->widget() : nullptr;
    const QString strTitle = dlg.m_ofn.lpstrTitle ? framework::FromLocal(dlg.m_ofn.lpstrTitle)
                                                  : (dlg.IsOpenDialog() ? QStringLiteral("Open") : QStringLiteral("Save As"));
    framework::FileDialogWidget qdlg(pOwnerWidget ? pOwnerWidget->window() : nullptr, strTitle, dlg.IsOpenDialog() != FALSE);
    if (!(dlg.m_ofn.Flags & OFN_OVERWRITEPROMPT))
        qdlg.setOption(QFileDialog::DontConfirmOverwrite);
    std::error_code ec;
    const std::string strDir = dlg.m_ofn.lpstrInitialDir ? std::string(dlg.m_ofn.lpstrInitialDir)
                                                          : std::filesystem::current_path(ec).string();
    qdlg.setDirectory(framework::FromLocal(strDir.c_str()));
    const QStringList filters = NameFilters(dlg.GetFilter());
    if (!filters.isEmpty())
        qdlg.setNameFilters(filters);
    if (!strFileName.IsEmpty())
        qdlg.selectFile(framework::FromLocal(strFileName));
    framework::ModalScope modal;
    ArrowCursor arrow;
    if (qdlg.exec() != QDialog::Accepted || qdlg.selectedFiles().isEmpty())
        return std::nullopt;
    return framework::ToLocal(qdlg.selectedFiles().front());
}

} // namespace

namespace framework {

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const
{
    if (info.isRoot())
        return icon(Drive);
    return icon(info.isDir() ? Folder : File);
}

// Only a regular file is typed here, from its name's extension; the rest goes to the base class. A
// MIME type without a description shows its name instead.
QString NameOnlyIconProvider::type(const QFileInfo& info) const
{
    if (!info.isFile())
        return QFileIconProvider::type(info);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

FileDialogWidget::FileDialogWidget(QWidget* pParent, const QString& strTitle, bool bOpen)
    : QFileDialog(pParent, strTitle)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setWindowFlags(kModalWindowFlags);
    setIconProvider(static_cast<NameOnlyIconProvider*>(this));
    setAcceptMode(bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
}

} // namespace framework

// DoModal reads the flags, folder and title from m_ofn when it runs, so a caller may change them
// after construction; the extension and the filter come from the members set here.
CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd* pParentWnd)
    : CDialog(0, pParentWnd), m_bOpenFileDialog(bOpenFileDialog), m_strDefExt(lpszDefExt),
      m_strFileName(lpszFileName), m_strFilter(lpszFilter)
{
    m_ofn.Flags = dwFlags;
    m_ofn.lpstrDefExt = lpszDefExt;
}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal()
{
    m_strPathName.Empty();
    m_bOutsideCurrentDir = false;
    framework::ModalInteraction ask(framework::ModalInteraction::Kind::FileDialog);
    ask.bOpen = m_bOpenFileDialog != FALSE;
    ask.pszFilter = m_strFilter;
    ask.dwFlags = m_ofn.Flags;
    // Hands back two things: the button as return value and the path in ask.strChosen. It refers
    // to ask and this, so it must not run after DoModal has returned. An empty path counts as
    // Cancel below.
    ask.fnRun = [this, &ask] {
        const std::optional<std::string> answer = AskUser(*this, m_pParentWnd ? m_pParentWnd : AfxGetMainWnd(), m_strFileName);
        ask.strChosen = answer.value_or(std::string());
        return answer ? IDOK : IDCANCEL;
    };
    if (framework::RunModal(ask) != IDOK || ask.strChosen.empty())
        return IDCANCEL;
    const std::optional<std::string> chosen = ask.strChosen;

    std::error_code ec;
    // Done before the current directory changes, because a relative name is completed from it.
    std::filesystem::path path = std::filesystem::absolute(*chosen, ec);
    if (ec)
        path = *chosen;
    // With "avi" as the default, "take" becomes "take.avi", while "take.v2" already has an
    // extension and stays. A name chosen for opening is left untouched.
    if (!m_bOpenFileDialog && !m_strDefExt.IsEmpty() && !path.has_extension())
        path += "." + m_strDefExt.str();
    m_strPathName = path.string().c_str();
    // The program opens and creates the chosen file by its bare name: the folder must be the
    // current directory from now on. The dialog lets a typed path name a folder that is not
    // there; the bare name would then be another folder's file.
    if (!(m_ofn.Flags & OFN_NOCHANGEDIR)) {
        std::filesystem::current_path(path.parent_path(), ec);
        m_bOutsideCurrentDir = bool(ec);
    }
    return IDOK;
}

CString CFileDialog::GetPathName() const { return m_strPathName; }

CString CFileDialog::GetFileName() const { return m_bOutsideCurrentDir ? m_strPathName : BareName(); }

CString CFileDialog::BareName() const
{
    const int nSlash = m_strPathName.ReverseFind('/');
    return m_strPathName.Mid(nSlash + 1);
}

// The dot is sought in the bare name only, so "/clips.old/take" has no extension and
// "/clips/take.tar.gz" gives "gz".
CString CFileDialog::GetFileExt() const
{
    const CString strName = BareName();
    const int nDot = strName.ReverseFind('.');
    return nDot < 0 ? CString() : strName.Mid(nDot + 1);
}

