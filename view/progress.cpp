/*
 * Turns frame steps into a text line for the sink, dropping steps that follow the last shown line
 * too closely.
 */
#include "view/progress.h"

#include <utility>

#include "platform/framework/winbase.h"

CProgressText::CProgressText(const char* pszAction, Sink sink, Clock clock)
    : m_strAction(pszAction), m_sink(std::move(sink)), m_clock(clock ? std::move(clock) : Clock(GetTickCount))
{
}

void CProgressText::Step(int nFrame, int nCount)
{
    if (!m_sink)
        return;
    const DWORD nNow = m_clock();
    const bool bEdge = nFrame == 0 || nFrame + 1 >= nCount;
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps past zero.
    if (m_bShown && !bEdge && nNow - m_nLastShown < kRedrawInterval)
        return;
    CString strText;
    strText.Format("%s frame %d of %d", m_strAction.GetString(), nFrame + 1, nCount);
    m_sink(strText);
    m_bShown = true;
    m_nLastShown = nNow;
}
