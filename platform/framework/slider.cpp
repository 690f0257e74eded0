/*
 * Implements the trackbar control on top of a QSlider whose keys and wheel are remapped to
 * trackbar directions. A user's move fires the slider's action signal, which is posted as
 * WM_HSCROLL to the control's owner, or to its parent when it has none. Changes made by the
 * program through SetRange and SetPos run with signals blocked. Until Create has succeeded there
 * is no slider, and the setters do nothing while GetPos returns 0.
 */
#include "platform/framework/slider.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <QSlider>

#include <algorithm>

#include "platform/framework/window.h"

IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)

namespace framework {
namespace {

constexpr int kDefaultMin = 0;
constexpr int kDefaultMax = 100;
// The trackbar's page: a fifth of the range.
constexpr int kPageFraction = 5;

// A trackbar's keys: Down and Page Down move toward the end of the range, Up and Page Up
// toward its start, whatever the orientation (a slider turns Up into a step toward the end).
// The wheel goes with them: wheel-up is Up, toward the start, a line per notch.
class TrackBar : public QSlider {
public:
    using QSlider::QSlider;

protected:
    // One line per notch, as the arrow keys step.
    void wheelEvent(QWheelEvent* pEvent) override
    {
        constexpr int kNotch = 120;  // eighths of a degree
        const QPoint delta = pEvent->angleDelta();
        // The vertical turn wins; the horizontal one counts only when there is no vertical
        // movement. The sign is flipped back for inverted (natural) scrolling, so the physical
        // direction of the wheel decides.
        int nDelta = delta.y() != 0 ? delta.y() : delta.x();
        if (pEvent->inverted())
            nDelta = -nDelta;
        // Fine-grained wheels send parts of a notch, which add up across events. Three turns of 50
        // give 50, 100 and 150: the third makes one step and leaves 30.
        m_nWheel += nDelta;
        for (; m_nWheel >= kNotch; m_nWheel -= kNotch)
            triggerAction(SliderSingleStepSub);
        for (; m_nWheel <= -kNotch; m_nWheel += kNotch)
            triggerAction(SliderSingleStepAdd);
        pEvent->accept();
    }
    void keyPressEvent(QKeyEvent* pEvent) override
    {
        switch (pEvent->key()) {
        case Qt::Key_Down:
            // triggerAction, unlike setValue, emits actionTriggered, which is what Create listens
            // to for notifying the owner.
            triggerAction(SliderSingleStepAdd);
            break;
        case Qt::Key_Up:
            triggerAction(SliderSingleStepSub);
            break;
        case Qt::Key_PageDown:
            triggerAction(SliderPageStepAdd);
            break;
        case Qt::Key_PageUp:
            triggerAction(SliderPageStepSub);
            break;
        default:
            QSlider::keyPressEvent(pEvent);
            // Returns without accepting, so the base class's decision on the event stands.
            return;
        }
        pEvent->accept();
    }

private:
    int m_nWheel = 0;  // turned but not yet a whole notch
};

// Takes only a QSlider, which is what makes the static_cast in slider() valid.
class SliderWindow : public Window {
public:
    explicit SliderWindow(QSlider* pSlider) : Window(pSlider) {}
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
};

// Null both when the control has no window yet and when its window is of another kind.
QSlider* SliderOf(const CSliderCtrl* pCtrl)
{
    auto* pWindow = dynamic_cast<SliderWindow*>(pCtrl->GetFrameworkWindow());
    return pWindow ? pWindow->slider() : nullptr;
}

void SetDefaultPage(QSlider* pSlider)
{
    // The default range 0 to 100 gives a page of 20. A range of 0 to 3 divides to 0, which is
    // raised to 1 so that the page keys still move.
    pSlider->setPageStep(std::max(1, (pSlider->maximum() - pSlider->minimum()) / kPageFraction));
}

} // namespace
} // namespace framework

CSliderCtrl::CSliderCtrl() = default;

CSliderCtrl::~CSliderCtrl() = default;

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    framework::Window* pParentWindow = pParentWnd ? pParentWnd->GetFrameworkWindow() : nullptr;
    if (!pParentWindow)
        return FALSE;
    auto* pSlider = new framework::TrackBar((dwStyle & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, pParentWindow->clientWidget());
    pSlider->setRange(framework::kDefaultMin, framework::kDefaultMax);
    pSlider->setSingleStep(1);
    framework::SetDefaultPage(pSlider);
    // TBS_NOTICKS overrides TBS_AUTOTICKS. With ticks on, TBS_BOTH is tested before TBS_TOP, and
    // ticks go below when neither is set.
    if ((dwStyle & TBS_AUTOTICKS) && !(dwStyle & TBS_NOTICKS)) {
        pSlider->setTickInterval(1);
        if (dwStyle & TBS_BOTH)
            pSlider->setTickPosition(QSlider::TicksBothSides);
        else
            pSlider->setTickPosition((dwStyle & TBS_TOP) ? QSlider::TicksAbove : QSlider::TicksBelow);
    }
    pSlider->setFocusPolicy((dwStyle & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    const HWND hParent = pParentWnd->GetSafeHwnd();
    QObject::connect(pSlider, &QAbstractSlider::actionTriggered, pSlider, [pSlider, hParent](int nAction) {
        // Only the user's moves come here: the new position is already the slider's position.
        if (nAction == QAbstractSlider::SliderNoAction)
            return;
        framework::Window* pWindow = framework::WindowOfWidget(pSlider);
        if (!pWindow || !pWindow->m_pWnd)
            return;
        // The owner is looked up at each action, so a later change of owner takes effect; the
        // parent handle captured at creation is the fallback.
        CWnd* pOwner = pWindow->m_pWnd->GetOwner();
        const HWND hTarget = pOwner ? pOwner->GetSafeHwnd() : hParent;
        // sliderPosition is read because value() is not yet updated while actionTriggered is being
        // emitted. The position goes above the low 16 bits, so position 37 is sent as 37 << 16
        // combined with SB_THUMBTRACK.
        const WPARAM wParam = WPARAM(SB_THUMBTRACK) | (WPARAM(UINT(pSlider->sliderPosition())) << 16);
        ::PostMessage(hTarget, WM_HSCROLL, wParam, reinterpret_cast<LPARAM>(pWindow->m_hWnd));
    });
    CREATESTRUCT cs{};
    // By Win32 convention a child window carries its control ID in the menu field.
    cs.hMenu = reinterpret_cast<HMENU>(std::uintptr_t(nID));
    cs.hwndParent = hParent;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.style = LONG(dwStyle | WS_CHILD);
    return CreateFrameworkWindow(std::make_unique<framework::SliderWindow>(pSlider), cs, pParentWnd);
}

void CSliderCtrl::SetRangeMin(int nMin, BOOL bRedraw)
{
    if (QSlider* pSlider = framework::SliderOf(this))
        SetRange(nMin, std::max(nMin, pSlider->maximum()), bRedraw);
}

void CSliderCtrl::SetRangeMax(int nMax, BOOL bRedraw)
{
    if (QSlider* pSlider = framework::SliderOf(this))
        SetRange(std::min(nMax, pSlider->minimum()), nMax, bRedraw);
}

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL bRedraw)
{
    QSlider* pSlider = framework::SliderOf(this);
    if (!pSlider)
        return;
    // Qt pulls the position into the new range, and the blocker keeps listeners from hearing of
    // that change. The page is recomputed because it depends on the range.
    const QSignalBlocker quiet(pSlider);
    pSlider->setRange(nMin, std::max(nMin, nMax));
    framework::SetDefaultPage(pSlider);
    if (bRedraw)
        pSlider->repaint();
}

void CSliderCtrl::SetPos(int nPos)
{
    if (QSlider* pSlider = framework::SliderOf(this)) {
        const QSignalBlocker quiet(pSlider);
        // Qt clamps to the range: with 0 to 100, a position of 250 becomes 100.
        pSlider->setValue(nPos);
    }
}

int CSliderCtrl::GetPos() const
{
    QSlider* pSlider = framework::SliderOf(this);
    // Reads the same property the notification carries, so both report the position the user sees.
    return pSlider ? pSlider->sliderPosition() : 0;
}
