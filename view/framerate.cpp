#include "view/framerate.h"

#include "res/resource.h"

namespace {
constexpr int kMinPlayDelay = 0;
constexpr int kMaxPlayDelay = 10000;  // milliseconds
constexpr int kMinSkipFactor = 1;
constexpr int kMaxSkipFactor = 10;
} // namespace

IMPLEMENT_DYNAMIC(CFrameRate, CDialog)

BEGIN_MESSAGE_MAP(CFrameRate, CDialog)
END_MESSAGE_MAP()

CFrameRate::CFrameRate(CWnd* pParent) : CDialog(IDD_FRAMERATE, pParent), m_nPlayDelay(0), m_nSkipFactor(1) {}

CFrameRate::~CFrameRate() = default;

// Both fields are read before either range is checked, so a field that holds no number is
// reported before any range.
void CFrameRate::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_PLAY_DELAY, m_nPlayDelay);
    DDX_Text(pDX, IDC_SKIP_FACTOR, m_nSkipFactor);
    DDV_MinMaxInt(pDX, m_nPlayDelay, kMinPlayDelay, kMaxPlayDelay);
    DDV_MinMaxInt(pDX, m_nSkipFactor, kMinSkipFactor, kMaxSkipFactor);
}
