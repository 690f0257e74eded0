/*
 * Turns key presses that match a frame's accelerator table into posted key messages, and key
 * messages back into Qt key presses. The application-wide filter maps the Qt key to a virtual key
 * and packs the modifiers into lParam; MatchAccelerator unpacks the same bits, so both directions
 * rest on one encoding. DeliverKey raises a flag while it sends its synthetic press, and the
 * filter lets presses through while that flag is up; otherwise a matching key would be posted
 * again instead of reaching the widget.
 */
#include "platform/framework/keys.h"

#include <QApplication>
#include <QKeyEvent>

#include <array>
#include <utility>

#include "platform/framework/frame.h"
#include "platform/framework/window.h"

namespace framework {
namespace {

// Modifier bits of a key message's lParam (bits Win32 leaves reserved, and its Alt bit).
constexpr LPARAM kRepeatOne = 1;
constexpr LPARAM kControlBit = LPARAM(1) << 25;
constexpr LPARAM kShiftBit = LPARAM(1) << 26;
constexpr LPARAM kAltBit = LPARAM(1) << 29;

struct KeyPair {
    int nQtKey;
    WORD vk;
};

// Order matters on the way back: QtKey takes the first entry with a given vk, so VK_RETURN becomes
// Key_Return, and Key_Enter is mapped in one direction only.
constexpr std::array kNamedKeys{
    KeyPair{Qt::Key_Backspace, VK_BACK},  KeyPair{Qt::Key_Tab, VK_TAB},        KeyPair{Qt::Key_Return, VK_RETURN},
    KeyPair{Qt::Key_Enter, VK_RETURN},    KeyPair{Qt::Key_Escape, VK_ESCAPE},  KeyPair{Qt::Key_Space, VK_SPACE},
    KeyPair{Qt::Key_PageUp, VK_PRIOR},    KeyPair{Qt::Key_PageDown, VK_NEXT},  KeyPair{Qt::Key_End, VK_END},
    KeyPair{Qt::Key_Home, VK_HOME},       KeyPair{Qt::Key_Left, VK_LEFT},      KeyPair{Qt::Key_Up, VK_UP},
    KeyPair{Qt::Key_Right, VK_RIGHT},     KeyPair{Qt::Key_Down, VK_DOWN},      KeyPair{Qt::Key_Insert, VK_INSERT},
    KeyPair{Qt::Key_Delete, VK_DELETE},
};

WORD VirtualKey(int nQtKey)
{
    if (nQtKey >= Qt::Key_A && nQtKey <= Qt::Key_Z)
        return WORD('A' + (nQtKey - Qt::Key_A));
    if (nQtKey >= Qt::Key_0 && nQtKey <= Qt::Key_9)
        return WORD('0' + (nQtKey - Qt::Key_0));
    if (nQtKey >= Qt::Key_F1 && nQtKey <= Qt::Key_F12)
        return WORD(VK_F1 + (nQtKey - Qt::Key_F1));
    for (const KeyPair& pair : kNamedKeys) {
        if (pair.nQtKey == nQtKey)
            return pair.vk;
    }
    // Zero marks a key without a mapping; the filter leaves such a press to Qt.
    return 0;
}


BYTE ModifiersOf(Qt::KeyboardModifiers mods)
{
    BYTE f = 0;
    if (mods & Qt::ControlModifier)
        f |= FCONTROL;
    if (mods & Qt::ShiftModifier)
        f |= FSHIFT;
    if (mods & Qt::AltModifier)
        f |= FALT;
    return f;
}



// The accelerator table of the frame whose window the widget is in. Other top-level windows
// (dialogs, message boxes, file dialogs, floating bars) keep their keys, even when a frame owns
// them.
const AcceleratorTableResource* TableOf(QWidget* pWidget)
{
    QWidget* pTop = pWidget ? pWidget->window() : nullptr;
    Window* pWindow = WindowOfWidget(pTop);
    if (!pWindow || pWindow->widget() != pTop)
        return nullptr;
    auto* pFrame = dynamic_cast<CFrameWnd*>(pWindow->m_pWnd);
    return pFrame ? reinterpret_cast<const AcceleratorTableResource*>(pFrame->m_hAccelTable) : nullptr;
}

bool g_bDelivering = false;

class KeyFilter : public QObject {
public:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        // An application filter also sees events sent to objects that are not widgets, such as the
        // native window; these pass through, and the static_cast below relies on that check.
        if (pEvent->type() != QEvent::KeyPress || g_bDelivering || !pObject->isWidgetType())
            return false;
        auto* pWidget = static_cast<QWidget*>(pObject);
        const AcceleratorTableResource* pTable = TableOf(pWidget);
        if (!pTable)
            return false;
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        const WORD vk = VirtualKey(pKey->key());
        const BYTE f = ModifiersOf(pKey->modifiers());
        if (vk == 0 || MatchAccelerator(*pTable, vk, KeyMessageFlags(f)) == 0)
            return false;
        Window* pTarget = WindowOfWidget(pWidget);
        const UINT message = (f & FALT) ? WM_SYSKEYDOWN : WM_KEYDOWN;
        PostMessage(pTarget ? pTarget->m_hWnd : nullptr, message, vk, KeyMessageFlags(f));
        // Consumes the press, so the widget does not also handle it now, ahead of the posted
        // message.
        return true;
    }
};

} // namespace

QString KeyText(WORD vk, BYTE f)
{
    if (f & (FCONTROL | FALT))
        return {};
    // Virtual keys of letters are the upper-case codes: 'B' (66) without Shift gives 66 - 65 + 97
    // = 98, which is 'b'.
    if (vk >= 'A' && vk <= 'Z')
        return QString(QChar((f & FSHIFT) ? vk : vk - 'A' + 'a'));
    // A digit with Shift falls through to empty text, since the symbol it types depends on the
    // keyboard layout.
    if (vk >= '0' && vk <= '9' && !(f & FSHIFT))
        return QString(QChar(vk));
    if (vk == VK_SPACE)
        return QStringLiteral(" ");
    return {};
}

int QtKey(WORD vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return Qt::Key_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12)
        return Qt::Key_F1 + (vk - VK_F1);
    for (const KeyPair& pair : kNamedKeys) {
        if (pair.vk == vk)
            return pair.nQtKey;
    }
    return Qt::Key_unknown;
}

Qt::KeyboardModifiers QtModifiers(BYTE f)
{
    Qt::KeyboardModifiers mods;
    if (f & FCONTROL)
        mods |= Qt::ControlModifier;
    if (f & FSHIFT)
        mods |= Qt::ShiftModifier;
    if (f & FALT)
        mods |= Qt::AltModifier;
    return mods;
}

void InstallKeyFilter()
{
    static KeyFilter* s_pFilter = nullptr;
    // A call made before the application object exists creates nothing, so a later one can still
    // install the filter; after that, repeated calls leave the single filter in place.
    if (!s_pFilter && qApp) {
        s_pFilter = new KeyFilter;
        qApp->installEventFilter(s_pFilter);
    }
}

BYTE KeyModifiers(LPARAM lParam)
{
    BYTE f = 0;
    if (lParam & kControlBit)
        f |= FCONTROL;
    if (lParam & kShiftBit)
        f |= FSHIFT;
    if (lParam & kAltBit)
        f |= FALT;
    return f;
}

LPARAM KeyMessageFlags(BYTE f)
{
    // Ctrl+Shift, for example, gives 1 | 1 << 25 | 1 << 26 = 0x6000001, which KeyModifiers reads
    // back as FCONTROL | FSHIFT.
    LPARAM l = kRepeatOne;
    if (f & FCONTROL)
        l |= kControlBit;
    if (f & FSHIFT)
        l |= kShiftBit;
    if (f & FALT)
        l |= kAltBit;
    return l;
}

WORD MatchAccelerator(const AcceleratorTableResource& table, WPARAM vk, LPARAM lParam)
{
    constexpr BYTE kModifierMask = FCONTROL | FSHIFT | FALT;
    const BYTE f = KeyModifiers(lParam);
    for (const ACCEL& accel : table.entries) {
        // The modifiers must be equal, not merely included: a Ctrl entry does not match
        // Ctrl+Shift. Entries without FVIRTKEY are passed over.
        if ((accel.fVirt & FVIRTKEY) && accel.key == vk && (accel.fVirt & kModifierMask) == f)
            return accel.cmd;
    }
    return 0;
}

void DeliverKey(QWidget* pWidget, WPARAM vk, LPARAM lParam)
{
    if (!pWidget)
        return;
    const BYTE f = KeyModifiers(lParam);
    QKeyEvent press(QEvent::KeyPress, QtKey(WORD(vk)), QtModifiers(f), KeyText(WORD(vk), f));
    // The earlier value is put back afterwards rather than false, so a delivery nested inside
    // another does not switch the filter on again for the outer one.
    const bool bOuter = std::exchange(g_bDelivering, true);
    QCoreApplication::sendEvent(pWidget, &press);
    g_bDelivering = bOuter;
}

} // namespace framework
