/*
 * Drives the framework's windows from tests and reads back their state, by way of the Qt widgets
 * behind them. Most helpers go from a CWnd or a command id to a widget or action, then act on it
 * or copy its state out; a missing target usually gives a default result instead of a failure.
 * InitApplication has to come first, since the rest needs the application and the started
 * framework. Input often just queues messages, so a test follows it with DispatchQueued or
 * RunUntilIdle before checking the effect.
 */
#include "tests/support/testing.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEnterEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/QTest>

#include <algorithm>

#include "platform/framework/barwidgets.h"
#include "platform/framework/framewindow.h"
#include "platform/framework/keys.h"
#include "platform/framework/runtime.h"
#include "platform/framework/startup.h"
#include "platform/framework/surface.h"
#include "platform/framework/window.h"

// Under LeakSanitizer: fontconfig keeps a few allocations for the life of the process, which
// the font set of the first widget makes. They are not ours and not leaks that grow.
extern "C" const char* __lsan_default_suppressions();
// The sanitizer runtime finds this function by its name and C linkage, so renaming it would switch
// the suppression off.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace framework::test {
namespace {

// Gives nullptr while wnd has no framework window, which is why callers test the result before
// using it.
QWidget* WidgetOf(const CWnd& wnd)
{
    Window* pWindow = wnd.GetFrameworkWindow();
    return pWindow ? pWindow->widget() : nullptr;
}

Screenshot FromImage(const QImage& image)
{
    if (image.isNull())
        return {};
    // Format_RGB32 stores each pixel as one QRgb, which the cast of the scan line below depends
    // on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<COLORREF> pixels;
    pixels.reserve(std::size_t(rgb.width()) * std::size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* pRow = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            pixels.push_back(RGB(BYTE(qRed(pRow[x])), BYTE(qGreen(pRow[x])), BYTE(qBlue(pRow[x]))));
    }
    // Pixels go in row by row from the top, so pixel (x, y) is at index y * width + x.
    return Screenshot(rgb.width(), rgb.height(), std::move(pixels));
}

// Returns the first menu entry with this id, or nullptr if the frame has no window or no such
// entry.
QAction* MenuAction(CFrameWnd& frame, UINT nID)
{
    FrameWindow* pWindow = FrameWindowOf(&frame);
    if (!pWindow)
        return nullptr;
    for (const MenuCommand& command : pWindow->MenuCommands()) {
        if (command.nID == nID)
            return command.pAction;
    }
    return nullptr;
}

// The menus from the menu bar down to the one holding the command, outermost first.
std::vector<QMenu*> MenuPath(CFrameWnd& frame, UINT nID)
{
    std::vector<QMenu*> path;
    QAction* pAction = MenuAction(frame, nID);
    // Climbs from the action's own menu through the parent widgets. The cast fails at the first
    // parent that is not a QMenu, such as the menu bar, and that ends the walk.
    for (QMenu* pMenu = pAction ? qobject_cast<QMenu*>(pAction->parent()) : nullptr; pMenu;
         pMenu = qobject_cast<QMenu*>(pMenu->parentWidget()))
        path.push_back(pMenu);
    // The climb collected the innermost menu first, while opening has to start at the outermost.
    std::reverse(path.begin(), path.end());
    return path;
}

// Opens every menu on the way to the item, as the user does; closes them again on the way out.
class OpenMenus {
public:
    // popup returns at once, where exec would block in a loop of its own, so the caller goes on
    // with the menus open.
    OpenMenus(CFrameWnd& frame, UINT nID) : m_path(MenuPath(frame, nID))
    {
        for (QMenu* pMenu : m_path)
            pMenu->popup(QPoint(0, 0));
    }
    ~OpenMenus()
    {
        // Hides in reverse order, so a submenu goes before the menu that holds it.
        for (auto it = m_path.rbegin(); it != m_path.rend(); ++it)
            (*it)->hide();
    }
    // A copy would hide the same menus a second time when it is destroyed.
    OpenMenus(const OpenMenus&) = delete;
    OpenMenus& operator=(const OpenMenus&) = delete;
    bool IsOpen() const { return !m_path.empty(); }
    QMenu* Innermost() const { return m_path.empty() ? nullptr : m_path.back(); }

private:
    // Outermost first; empty when the command is in no menu, and then nothing is opened or hidden.
    std::vector<QMenu*> m_path;
};

QToolBar* ToolBarWidget(const CToolBar& bar)
{
    ToolBarWindow* pWindow = ToolBarWindowOf(&bar);
    return pWindow ? pWindow->toolBar() : nullptr;
}

// The button's action, or nullptr.
QAction* ToolBarAction(const CToolBar& bar, UINT nID)
{
    if (ToolBarWindow* pWindow = ToolBarWindowOf(&bar)) {
        for (const ToolButton& button : pWindow->m_buttons) {
            // Entries without an action are skipped, so the result is non-null whenever an entry
            // matches.
            if (button.pAction && button.nID == nID)
                return button.pAction;
        }
    }
    return nullptr;
}

// Searches the frame's toolbars in the order ControlBars gives and stops at the first match.
// *ppBar is written only on a match, so the caller must initialise it.
QAction* ButtonAction(CFrameWnd& frame, UINT nID, CToolBar** ppBar = nullptr)
{
    for (CControlBar* pBar : ControlBars(frame)) {
        if (auto* pToolBar = dynamic_cast<CToolBar*>(pBar)) {
            if (QAction* pAction = ToolBarAction(*pToolBar, nID)) {
                if (ppBar)
                    *ppBar = pToolBar;
                return pAction;
            }
        }
    }
    return nullptr;
}

QWidget* ButtonWidget(CFrameWnd& frame, UINT nID)
{
    CToolBar* pBar = nullptr;
    QAction* pAction = ButtonAction(frame, nID, &pBar);
    // pBar is set whenever pAction is, because ButtonAction fills in both together.
    return pAction ? ToolBarWidget(*pBar)->widgetForAction(pAction) : nullptr;
}

// Adds one line per entry, indented two spaces per level, with "-" for a separator. A submenu's
// entries follow its own line, one level deeper.
void ListMenu(const QMenu* pMenu, int nDepth, std::vector<std::string>* pTexts)
{
    const std::string strIndent(std::size_t(nDepth) * 2, ' ');
    for (QAction* pAction : pMenu->actions()) {
        if (pAction->isSeparator()) {
            pTexts->push_back(strIndent + "-");
        } else {
            pTexts->push_back(strIndent + ToLocal(pAction->text()));
            if (pAction->menu())
                ListMenu(pAction->menu(), nDepth + 1, pTexts);
        }
    }
}

// Null until InitApplication installs QuietHandler; messages that are not filtered out are passed
// on to this handler.
QtMessageHandler g_pfnPreviousHandler = nullptr;

// The offscreen platform says on every popup that it cannot raise or grab; that is expected.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& strMessage)
{
    if (type == QtWarningMsg && strMessage.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_pfnPreviousHandler)
        g_pfnPreviousHandler(type, context, strMessage);
}

} // namespace

// Can be called repeatedly: an existing application object is kept, and the framework is started
// only once. The platform variable must be set before QApplication is constructed, because the
// constructor picks the platform plugin.
void InitApplication()
{
    // QApplication keeps references to argc and argv, so both must live as long as it does; hence
    // the statics.
    static int s_argc = 1;
    static char s_szName[] = "mendo-test";
    static char* s_argv[] = {s_szName, nullptr};
    static QApplication* s_pApp = nullptr;
    // Tests never need a display unless one is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance())
        s_pApp = new QApplication(s_argc, s_argv);
    static bool s_bStarted = false;
    if (!s_bStarted) {
        g_pfnPreviousHandler = qInstallMessageHandler(QuietHandler);
        StartFramework();
        s_bStarted = true;
    }
    (void)s_pApp;
}

// The main loop until it is idle: every queued message dispatched, every paint done, the idle
// pass run with nothing left after it.
void RunUntilIdle()
{
    // Without an application there is no event dispatcher to connect to.
    if (!QCoreApplication::instance())
        return;
    Runtime& runtime = Runtime::Get();
    QEventLoop loop;
    // Connected after the runtime's own handler, so this runs after the idle pass.
    runtime.Arm();
    // aboutToBlock is emitted when the dispatcher has nothing left to process and is about to
    // wait. If the runtime still has work at that moment, the loop carries on and the test is made
    // again at the next such point.
    const QMetaObject::Connection idle = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&runtime, &loop] {
            if (runtime.InMainLoop() && !runtime.HasWork())
                loop.exit();
        });
    loop.exec();
    // Cut before the function returns, since the lambda holds references to its locals.
    QObject::disconnect(idle);
}

void ProcessWindowSystemEvents() { Runtime::Get().ProcessWindowSystemEvents(); }

int QueuedMessageCount() { return Runtime::Get().PostedCount(); }

// Runs queued messages until DispatchOne reports none, and returns how many ran. Messages posted
// by a handler meanwhile are handled too, so a handler that always posts another would keep this
// loop going.
int DispatchQueued()
{
    int n = 0;
    while (Runtime::Get().DispatchOne(false))
        ++n;
    return n;
}

CommandState MenuItemState(CFrameWnd& frame, UINT nID)
{
    QAction* pAction = MenuAction(frame, nID);
    if (!pAction)
        return {};
    // Keeps the menus open while the state is read: the return value is built before open is
    // destroyed.
    OpenMenus open(frame, nID);
    return CommandState{true, pAction->isEnabled(), pAction->isCheckable() && pAction->isChecked()};
}

// True means the message queue has grown, not that the command has run; the queued message is
// still to be dispatched. A disabled item is not triggered.
bool ChooseMenuItem(CFrameWnd& frame, UINT nID)
{
    QAction* pAction = MenuAction(frame, nID);
    if (!pAction)
        return false;
    const int nBefore = QueuedMessageCount();
    OpenMenus open(frame, nID);
    if (pAction->isEnabled())
        pAction->trigger();
    return QueuedMessageCount() > nBefore;
}

CommandState ToolBarButtonState(CFrameWnd& frame, UINT nID)
{
    QAction* pAction = ButtonAction(frame, nID);
    if (!pAction)
        return {};
    // Reads the action as it stands. Nothing here refreshes it, so let a pending update run first,
    // for example with RunUntilIdle.
    return CommandState{true, pAction->isEnabled(), pAction->isCheckable() && pAction->isChecked()};
}

bool ClickToolBarButton(CFrameWnd& frame, UINT nID)
{
    auto* pButton = qobject_cast<QAbstractButton*>(ButtonWidget(frame, nID));
    // Covers both an unknown command and a toolbar widget that is not a button.
    if (!pButton)
        return false;
    const int nBefore = QueuedMessageCount();
    pButton->click();
    // Compares queue lengths as ChooseMenuItem does; click() has no effect on a disabled button,
    // so nothing is queued by it.
    return QueuedMessageCount() > nBefore;
}

// Leaves the menus open after returning, unlike OpenMenus; CloseMenus is the counterpart.
bool OpenMenu(CFrameWnd& frame, UINT nID)
{
    const std::vector<QMenu*> path = MenuPath(frame, nID);
    for (QMenu* pMenu : path)
        pMenu->popup(QPoint(0, 0));
    return !path.empty() && IsMenuOpen();
}

void CloseMenus(CFrameWnd& frame)
{
    FrameWindow* pWindow = FrameWindowOf(&frame);
    if (!pWindow)
        return;
    // Innermost first, as Esc closes them.
    std::vector<QMenu*> open;
    // The search covers nested menus and lists a parent before its children, so the reversed list
    // starts with the innermost. Hidden menus are left out.
    for (QMenu* pMenu : pWindow->frameWidget()->menuBar()->findChildren<QMenu*>()) {
        if (pMenu->isVisible())
            open.push_back(pMenu);
    }
    std::reverse(open.begin(), open.end());
    for (QMenu* pMenu : open)
        pMenu->hide();
}

bool IsMenuOpen() { return IsFrameMenuOpen(); }

BarWindowState BarWindow(CToolBar& bar)
{
    BarWindowState state;
    QToolBar* pBar = ToolBarWidget(bar);
    // A docked bar is a child widget and not a window, so it gets the default state.
    if (!pBar || !pBar->isWindow())
        return state;
    const Qt::WindowFlags flags = pBar->windowFlags();
    state.bFloating = true;
    state.bToolWindow = pBar->windowType() == Qt::Tool;
    // The window manager draws the caption only if a title is asked for and the window is neither
    // frameless nor bypassing the manager.
    state.bManagedCaption = (flags & Qt::WindowTitleHint) && !(flags & Qt::FramelessWindowHint) &&
                            !(flags & Qt::X11BypassWindowManagerHint);
    state.bTakesFocus = !(flags & Qt::WindowDoesNotAcceptFocus);
    // A floating bar keeps its parent widget, which leads to the frame's top-level window. Being
    // above the frame is then judged by the transient parent of the native window, which exists
    // only once the bar has a window handle.
    QWidget* pFrame = pBar->parentWidget() ? pBar->parentWidget()->window() : nullptr;
    state.bAboveFrame = pFrame && pBar->windowHandle() && pBar->windowHandle()->transientParent() == pFrame->windowHandle();
    state.strCaption = ToLocal(pBar->windowTitle());
    // The property is tested as a set of bits, so other window types may be set as well; an absent
    // property converts to 0 and gives false.
    const bool bToolBarType = pBar->windowHandle() &&
                              (pBar->windowHandle()->property(kXcbWindowTypeProperty).toInt() & kXcbWindowTypeToolBar) != 0;
    state.bCloseOnly = bToolBarType && (flags & Qt::WindowCloseButtonHint) &&
                       !(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    return state;
}

// Plays a whole mouse drag, from a press on the bar's handle to a release at pt, which is in
// global coordinates. The events go straight to the toolbar widget, and the function returns once
// the main loop is idle.
void DragToolBarOut(CToolBar& bar, CPoint pt)
{
    QToolBar* pBar = ToolBarWidget(bar);
    if (!pBar)
        return;
    QStyleOptionToolBar option;
    option.initFrom(pBar);
    // The style needs to know that the bar is movable, and which way it lies, to work out where
    // the handle is.
    option.features = QStyleOptionToolBar::Movable;
    if (pBar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    const QPoint handle = pBar->style()->subElementRect(QStyle::SE_ToolBarHandle, &option, pBar).center();
    const QPoint target(pt.x, pt.y);
    auto send = [pBar](QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
        // Worked out anew for every event, because the bar may move during the drag and the same
        // global point then has another local position.
        const QPointF local = pBar->mapFromGlobal(global);
        QMouseEvent event(type, local, local, QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(pBar, &event);
    };
    const QPoint start = pBar->mapToGlobal(handle);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Eight moves rather than one jump, so the bar sees a distance growing in steps: for an offset
    // of 80 pixels they are 10, 20 and so on up to 80, which is exactly the target.
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i)
        send(QEvent::MouseMove, start + (target - start) * i / kSteps, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, target, Qt::NoButton);
    RunUntilIdle();
}

bool IsActiveWindow(CWnd& wnd)
{
    QWidget* pWidget = WidgetOf(wnd);
    // Compares top-level windows, so a child counts as active when the window around it is.
    return pWidget && QApplication::activeWindow() == pWidget->window();
}

// The key goes to whichever window has the focus; without one, nothing is sent and the result is
// false. PressKey and SystemKey name their target instead.
bool TypeKey(WORD vk, BYTE fModifiers)
{
    QWindow* pWindow = QGuiApplication::focusWindow();
    if (!pWindow)
        return false;
    QTest::keyClick(pWindow, Qt::Key(QtKey(vk)), QtModifiers(fModifiers));
    return true;
}

// The order matters: first wait until the visible windows are exposed, then make the round trip,
// then handle what it brought in. The wait is limited to ten seconds per window and its result is
// dropped, so a timeout does not fail the test here.
void SettleWindowSystem()
{
    constexpr int kExposeTimeoutMs = 10000;
    for (QWidget* pTop : QApplication::topLevelWidgets()) {
        if (pTop->isVisible() && pTop->windowHandle())
            (void)QTest::qWaitForWindowExposed(pTop->windowHandle(), kExposeTimeoutMs);
    }
    // Reading a pixel of the screen is a round trip to the window system: what it sent before
    // the answer is in by then.
    if (QScreen* pScreen = QGuiApplication::primaryScreen())
        (void)pScreen->grabWindow(0, 0, 0, 1, 1);
    RunUntilIdle();
}

void SystemKey(CWnd& wnd, WORD vk, BYTE fModifiers)
{
    QWidget* pWidget = WidgetOf(wnd);
    QWindow* pWindow = pWidget ? pWidget->window()->windowHandle() : nullptr;
    if (!pWindow)
        return;
    // A key sent to a window ends up at its focus widget, so a child must take the focus first. A
    // top-level wnd needs no such step.
    if (pWidget->window()->focusWidget() != pWidget && pWidget != pWidget->window())
        pWidget->setFocus(Qt::OtherFocusReason);
    const Qt::Key key = Qt::Key(QtKey(vk));
    QTest::keyClick(pWindow, key, QtModifiers(fModifiers));
}

void SystemClick(CWnd& wnd, CPoint ptClient)
{
    QWidget* pWidget = WidgetOf(wnd);
    QWindow* pWindow = pWidget ? pWidget->window()->windowHandle() : nullptr;
    if (!pWindow)
        return;
    // ptClient is in device pixels while Qt works in logical ones: at a ratio of 2, (100, 50)
    // becomes (50, 25). Fractions are cut off.
    const qreal dpr = DevicePixelRatio(pWidget);
    const QPoint pt = pWidget->mapTo(pWidget->window(), QPoint(int(ptClient.x / dpr), int(ptClient.y / dpr)));
    QTest::mouseClick(pWindow, Qt::LeftButton, Qt::NoModifier, pt);
}

// True means that the click was sent to the button's centre, not that a command was queued, which
// is what ClickToolBarButton reports.
bool SystemClickToolBarButton(CFrameWnd& frame, UINT nID)
{
    QWidget* pButton = ButtonWidget(frame, nID);
    QWindow* pWindow = pButton ? pButton->window()->windowHandle() : nullptr;
    if (!pWindow)
        return false;
    QTest::mouseClick(pWindow, Qt::LeftButton, Qt::NoModifier, pButton->mapTo(pButton->window(), pButton->rect().center()));
    return true;
}

std::string ToolBarButtonTip(CFrameWnd& frame, UINT nID)
{
    QAction* pAction = ButtonAction(frame, nID);
    return pAction ? ToLocal(pAction->toolTip()) : std::string();
}

std::string ToolBarButtonText(CFrameWnd& frame, UINT nID)
{
    auto* pButton = qobject_cast<QToolButton*>(ButtonWidget(frame, nID));
    return pButton ? ToLocal(pButton->text()) : std::string();
}

// Highlights the item as a pointer resting on it would. The menus close again when open goes out
// of scope, so a check made afterwards sees them closed.
void HoverMenuItem(CFrameWnd& frame, UINT nID)
{
    QAction* pAction = MenuAction(frame, nID);
    OpenMenus open(frame, nID);
    if (pAction && open.IsOpen())
        open.Innermost()->setActiveAction(pAction);
}

void HoverToolBarButton(CFrameWnd& frame, UINT nID)
{
    if (QWidget* pButton = ButtonWidget(frame, nID)) {
        // The event carries the same point in local, window and global form. sendEvent delivers it
        // before returning, so it can live on the stack.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(pButton->mapToGlobal(QPoint(1, 1))));
        QCoreApplication::sendEvent(pButton, &enter);
    }
}

void LeaveToolBarButton(CFrameWnd& frame, UINT nID)
{
    if (QWidget* pButton = ButtonWidget(frame, nID)) {
        // Ends the hover begun by HoverToolBarButton.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(pButton, &leave);
    }
}

// Menu bar titles stand without indent, and the entries of each menu follow at level one, that is,
// after two spaces.
std::vector<std::string> MenuTexts(CFrameWnd& frame)
{
    std::vector<std::string> texts;
    FrameWindow* pWindow = FrameWindowOf(&frame);
    if (!pWindow)
        return texts;
    for (QAction* pAction : pWindow->frameWidget()->menuBar()->actions()) {
        texts.push_back(ToLocal(pAction->text()));
        if (pAction->menu())
            ListMenu(pAction->menu(), 1, &texts);
    }
    return texts;
}

std::vector<UINT> MenuCommands(CFrameWnd& frame)
{
    std::vector<UINT> ids;
    if (FrameWindow* pWindow = FrameWindowOf(&frame)) {
        for (const MenuCommand& command : pWindow->MenuCommands())
            ids.push_back(command.nID);
    }
    return ids;
}

std::vector<UINT> ToolBarCommands(CToolBar& bar)
{
    std::vector<UINT> ids;
    if (ToolBarWindow* pWindow = ToolBarWindowOf(&bar)) {
        for (const ToolButton& button : pWindow->m_buttons) {
            // Separators are dropped, so positions in the result do not match positions in
            // m_buttons.
            if (button.nID != ID_SEPARATOR)
                ids.push_back(button.nID);
        }
    }
    return ids;
}

std::vector<CControlBar*> ControlBars(CFrameWnd& frame)
{
    std::vector<CControlBar*> bars;
    for (CWnd* pWnd : Runtime::Get().Windows()) {
        // Selects by dock site rather than by parent widget, and so leaves out bars that belong to
        // another frame.
        if (auto* pBar = dynamic_cast<CControlBar*>(pWnd); pBar && pBar->m_pDockSite == &frame)
            bars.push_back(pBar);
    }
    return bars;
}

// Sends a press and a release directly to the widget of wnd, whether or not it has the focus.
void PressKey(CWnd& wnd, WORD vk, BYTE fModifiers)
{
    // As the window system delivers a key: to the widget, through the framework's key filter.
    QWidget* pWidget = WidgetOf(wnd);
    if (!pWidget)
        return;
    QKeyEvent press(QEvent::KeyPress, QtKey(vk), QtModifiers(fModifiers), KeyText(vk, fModifiers));
    QKeyEvent release(QEvent::KeyRelease, QtKey(vk), QtModifiers(fModifiers), KeyText(vk, fModifiers));
    QCoreApplication::sendEvent(pWidget, &press);
    QCoreApplication::sendEvent(pWidget, &release);
}

void DragSlider(CSliderCtrl& slider, int nPos)
{
    auto* pSlider = qobject_cast<QSlider*>(WidgetOf(slider));
    if (!pSlider)
        return;
    // QSlider emits sliderMoved only while the slider is down, so the position has to change
    // between these two calls to count as a drag.
    pSlider->setSliderDown(true);
    pSlider->setSliderPosition(nPos);
    pSlider->setSliderDown(false);
}

void TurnWheel(CSliderCtrl& slider, int nNotches)
{
    auto* pSlider = qobject_cast<QSlider*>(WidgetOf(slider));
    if (!pSlider)
        return;
    constexpr int kNotch = 120;  // one notch of a wheel, in eighths of a degree
    const QPointF pos(pSlider->width() / 2.0, pSlider->height() / 2.0);
    // The sign of nNotches gives the direction: 2 becomes an angle of 240 and -1 becomes -120.
    QWheelEvent event(pos, pSlider->mapToGlobal(pos), QPoint(), QPoint(0, nNotches * kNotch), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pSlider, &event);
}

// Closes the top-level window around wnd through a normal close event, which the window can still
// refuse.
void ClickCloseBox(CWnd& wnd)
{
    if (QWidget* pWidget = WidgetOf(wnd))
        pWidget->window()->close();
}

std::string StatusText(CFrameWnd& frame)
{
    auto* pStatus = dynamic_cast<CStatusBar*>(frame.GetControlBar(AFX_IDW_STATUS_BAR));
    StatusBarWindow* pWindow = pStatus ? StatusBarWindowOf(pStatus) : nullptr;
    // The text is taken from the first pane; a missing status bar, or one without panes, gives an
    // empty string.
    return pWindow && !pWindow->m_panes.empty() ? ToLocal(pWindow->m_panes[0]->text()) : std::string();
}

Screenshot GrabScreen(CWnd& wnd)
{
    QWidget* pWidget = WidgetOf(wnd);
    // A hidden widget has nothing on the screen to copy, so the result is an empty Screenshot.
    if (!pWidget || !pWidget->isVisible())
        return {};
    QWidget* pTop = pWidget->window();
    QScreen* pScreen = pTop->screen();
    // The grab is made on the top-level window, so a child needs its own offset within it.
    const QPoint origin = pWidget->mapTo(pTop, QPoint(0, 0));
    const QPixmap pixmap = pScreen->grabWindow(pTop->winId(), origin.x(), origin.y(), pWidget->width(), pWidget->height());
    return FromImage(pixmap.toImage());
}

// Reads the window's own surface image instead of the screen, so unlike GrabScreen it does not
// require the widget to be visible.
Screenshot GrabSurface(CWnd& wnd)
{
    Window* pWindow = wnd.GetFrameworkWindow();
    Surface* pSurface = pWindow ? pWindow->surface() : nullptr;
    return pSurface ? FromImage(pSurface->Image()) : Screenshot();
}

void Click(CWnd& dialog, int nIDButton)
{
    CWnd* pControl = dialog.GetDlgItem(nIDButton);
    if (auto* pButton = pControl ? qobject_cast<QAbstractButton*>(WidgetOf(*pControl)) : nullptr)
        pButton->click();
    // Runs the messages the click has posted, so their effects are there when Click returns.
    DispatchQueued();
}

// A missing control and an empty one both give an empty string; a test that must tell them apart
// has to check GetDlgItem itself.
CString ItemText(CWnd& dialog, int nIDControl)
{
    CString str;
    if (CWnd* pControl = dialog.GetDlgItem(nIDControl))
        pControl->GetWindowText(str);
    return str;
}

void SetItemText(CWnd& dialog, int nIDControl, const char* pszText)
{
    if (CWnd* pControl = dialog.GetDlgItem(nIDControl))
        pControl->SetWindowText(pszText);
}

bool IsShown(CWnd& wnd)
{
    QWidget* pWidget = WidgetOf(wnd);
    return pWidget && pWidget->isVisible();
}

bool NeedsPaint(CWnd& wnd)
{
    Window* pWindow = wnd.GetFrameworkWindow();
    Surface* pSurface = pWindow ? pWindow->surface() : nullptr;
    // True as long as the surface has an invalid region left; a window without a surface never
    // needs painting by this measure.
    return pSurface && !pSurface->Invalid().isEmpty();
}

SliderRange RangeOf(CSliderCtrl& slider)
{
    auto* pSlider = qobject_cast<QSlider*>(WidgetOf(slider));
    // A control that is not a slider gives a value-initialised range.
    return pSlider ? SliderRange{pSlider->minimum(), pSlider->maximum(), pSlider->pageStep()} : SliderRange{};
}

bool IsFloating(CControlBar& bar)
{
    // The cast lets only toolbars through, so another kind of control bar is reported as not
    // floating.
    auto* pBar = qobject_cast<QToolBar*>(WidgetOf(bar));
    return pBar && pBar->isFloating();
}

bool HasFocus(CWnd& dialog, int nIDControl)
{
    CWnd* pControl = dialog.GetDlgItem(nIDControl);
    QWidget* pWidget = pControl ? WidgetOf(*pControl) : nullptr;
    // The dialog's focus control: the one keys go to whenever the dialog is the active window.
    return pWidget && pWidget->window()->focusWidget() == pWidget;
}

} // namespace framework::test
