#include "platform/framework/startup.h"

#include <QApplication>
#include <QIconEngine>
#include <QMessageBox>
#include <QProxyStyle>
#include <QStyleOption>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/framework/app.h"
#include "platform/framework/keys.h"
#include "platform/framework/modalwindows.h"
#include "platform/framework/hooks.h"
#include "platform/framework/runtime.h"
#include "platform/framework/window.h"
#include "platform/framework/wnd.h"
#include "platform/win32/msgbox.h"

namespace framework {
namespace {

QMessageBox::Icon IconOf(UINT uType)
{
    switch (uType & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsOf(UINT uType)
{
    switch (uType & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

int ResultOf(int nButton)
{
    switch (nButton) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

// A box without an owner is modal to the whole program (QDialog::exec makes every box
// application-modal): no window of the program takes input while it is up. Its loop still
// dispatches what was posted before, as every modal loop does.
int RunMessageBox(HWND hOwner, const char* pszText, const char* pszCaption, UINT uType)
{
    Window* pOwner = WindowOf(hOwner);
    QWidget* pParent = pOwner && pOwner->widget() ? pOwner->widget()->window() : nullptr;
    QMessageBox box(IconOf(uType), FromLocal(pszCaption), FromLocal(pszText), ButtonsOf(uType), pParent,
                    kModalWindowFlags);
    box.setTextFormat(Qt::PlainText);
    // Why it failed goes under the text, which stays exactly as given.
    if (const char* pszReason = win32::MessageBoxReason(); *pszReason)
        box.setInformativeText(FromLocal(pszReason));
    const bool bOverride = QGuiApplication::overrideCursor() != nullptr;
    if (bOverride)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    int nResult;
    {
        ModalScope modal;
        nResult = ResultOf(box.exec());
    }
    if (bOverride)
        QGuiApplication::restoreOverrideCursor();
    return nResult;
}

// The message boxes of the program: a Qt box, through the installed hooks when there are any.
int ShowMessageBox(HWND hOwner, const char* pszText, const char* pszCaption, UINT uType)
{
    ModalInteraction box(ModalInteraction::Kind::MessageBox);
    box.hOwner = hOwner;
    box.pszText = pszText;
    box.pszCaption = pszCaption;
    box.nType = uType;
    box.fnRun = [=] { return RunMessageBox(hOwner, pszText, pszCaption, uType); };
    return RunModal(box);
}

} // namespace

namespace {

// While the window system starts: what Qt says is held back, and its fatal message (no display)
// ends the process the program's way. One start at a time, on the main thread.
struct StartingWindowSystem {
    QtMessageHandler fnPrevious = nullptr;
    void (*fnFailed)(const char*) = nullptr;
    std::string strDisplay;
    std::vector<std::pair<QtMsgType, std::pair<std::string, std::string>>> held;  // type, category, text
};
StartingWindowSystem* g_pStarting = nullptr;

void HoldStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& strMessage)
{
    if (!g_pStarting)
        return;
    if (type == QtFatalMsg) {
        g_pStarting->fnFailed(g_pStarting->strDisplay.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_pStarting->held.push_back({type, {context.category ? context.category : "", strMessage.toStdString()}});
}

std::string EnvironmentValue(const char* pszName)
{
    const char* psz = std::getenv(pszName);
    return psz ? psz : "";
}

} // namespace

std::string DisplayName(int argc, char** argv)
{
    std::string strPlatform = EnvironmentValue("QT_QPA_PLATFORM");
    std::string strX11 = EnvironmentValue("DISPLAY");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0)
            strPlatform = argv[i + 1];
        else if (std::strcmp(argv[i], "-display") == 0)
            strX11 = argv[i + 1];
    }
    strPlatform = strPlatform.substr(0, strPlatform.find(':'));
    const std::string strWayland = EnvironmentValue("WAYLAND_DISPLAY");
    std::string strName;
    if (!strWayland.empty() && (strPlatform.empty() || strPlatform.starts_with("wayland")))
        strName = strWayland;
    if (!strX11.empty() && (strPlatform.empty() || strPlatform == "xcb"))
        strName += (strName.empty() ? "" : " or ") + strX11;
    return strName.empty() ? strPlatform : strName;
}

std::unique_ptr<QApplication> StartWindowSystem(int& argc, char** argv, void (*fnFailed)(const char* pszDisplay))
{
    StartingWindowSystem starting;
    starting.fnFailed = fnFailed;
    starting.strDisplay = DisplayName(argc, argv);
    g_pStarting = &starting;
    starting.fnPrevious = qInstallMessageHandler(HoldStartMessage);
    auto pApp = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(starting.fnPrevious);
    g_pStarting = nullptr;
    for (const auto& [type, message] : starting.held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.first.c_str());
        qt_message_output(type, context, QString::fromStdString(message.second));
    }
    return pApp;
}

FontConfigurationReader::FontConfigurationReader()
{
    // Without a thread (none to be had) Qt reads the configuration itself when it first needs it.
    try {
        m_thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
    }
}

FontConfigurationReader::~FontConfigurationReader() { Wait(); }

void FontConfigurationReader::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

namespace {

// A style's standard icon, made by the style the first time it is drawn or measured. The bars'
// extension buttons ask for theirs as the bars are made, and the style reads it from image files
// (the image format plugins loaded with it), though the buttons show only when a bar is too short
// for its buttons.
class StandardIconEngine : public QIconEngine {
public:
    StandardIconEngine(const QStyle* pStyle, QStyle::StandardPixmap pixmap, Qt::LayoutDirection direction)
        : m_pStyle(pStyle), m_pixmap(pixmap), m_direction(direction)
    {
    }

    void paint(QPainter* pPainter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(pPainter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return Icon().isNull(); }
    QString key() const override { return QStringLiteral("StandardIconEngine"); }
    QIconEngine* clone() const override
    {
        auto* pClone = new StandardIconEngine(m_pStyle, m_pixmap, m_direction);
        pClone->m_icon = m_icon;
        pClone->m_bMade = m_bMade;
        return pClone;
    }

private:
    const QIcon& Icon()
    {
        if (!m_bMade) {
            QStyleOption option;
            option.direction = m_direction;
            m_icon = m_pStyle->standardIcon(m_pixmap, &option);
            m_bMade = true;
        }
        return m_icon;
    }

    const QStyle* m_pStyle;
    QStyle::StandardPixmap m_pixmap;
    Qt::LayoutDirection m_direction;
    QIcon m_icon;
    bool m_bMade = false;
};

// The fusion style, with the extension buttons' icons made when they are first needed.
class FrameworkStyle : public QProxyStyle {
public:
    explicit FrameworkStyle(QStyle* pFusion) : QProxyStyle(pFusion) {}

    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* pOption, const QWidget* pWidget) const override
    {
        if (pixmap != SP_ToolBarHorizontalExtensionButton && pixmap != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(pixmap, pOption, pWidget);
        const Qt::LayoutDirection direction = pOption ? pOption->direction
                                              : pWidget ? pWidget->layoutDirection()
                                                        : QGuiApplication::layoutDirection();
        return QIcon(new StandardIconEngine(baseStyle(), pixmap, direction));
    }
};

} // namespace

void StartFramework()
{
    if (QStyle* pStyle = QStyleFactory::create(QStringLiteral("fusion")))
        QApplication::setStyle(new FrameworkStyle(pStyle));
    InstallKeyFilter();
    InstallModalWindowRules();
    win32::SetMessageBoxSink(ShowMessageBox);
    QCoreApplication::setApplicationName(FromLocal(AfxGetAppName()));
}

void StopFramework()
{
    std::vector<CWnd*> topLevels;
    for (CWnd* pWnd : Runtime::Get().Windows()) {
        if (!pWnd->GetParent())
            topLevels.push_back(pWnd);
    }
    for (CWnd* pWnd : topLevels) {
        if (Runtime::Get().Lookup(pWnd->GetSafeHwnd()) == pWnd)
            pWnd->DestroyWindow();
    }
    win32::SetMessageBoxSink(nullptr);
    Runtime::Get().Shutdown();
}

} // namespace framework
