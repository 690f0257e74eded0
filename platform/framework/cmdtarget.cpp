/*
 * Resolves a command id by walking the target's chained maps from the most derived class to the
 * root, where the first suitable entry wins; an update without a rule repeats that walk as a
 * query.
 */
#include "platform/framework/cmdtarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

void CCmdUI::Enable(BOOL bOn) { m_bEnabled = bOn ? TRUE : FALSE; }

void CCmdUI::SetCheck(int nCheck)
{
    m_nCheck = nCheck;
    m_bCheckChanged = true;
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHandler)
{
    // Start enabled, so a rule that calls just SetCheck leaves the command usable; m_nCheck keeps
    // its old value and counts only once m_bCheckChanged is set.
    m_bEnabled = TRUE;
    m_bCheckChanged = false;
    if (!pTarget)
        return FALSE;
    if (pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr))
        return TRUE;
    // Passing info makes the lookup stop short of running the command.
    AFX_CMDHANDLERINFO info;
    const BOOL bHandled = pTarget->OnCmdMsg(m_nID, CN_COMMAND, nullptr, &info);
    Enable(bHandled || !bDisableIfNoHandler);
    return FALSE;
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The null base pointer ends the walk in OnCmdMsg.
    static constexpr AFX_MSGMAP s_map{nullptr, {}};
    return &s_map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const framework::MessageMapEntry& entry : pMap->entries) {
            if (!entry.Covers(nID))
                continue;
            if (nCode == CN_UPDATE_COMMAND_UI && entry.pfnUpdate && pCmdUI) {
                entry.pfnUpdate(this, pCmdUI);
                return TRUE;
            }
            // An entry of the other kind doesn't end the search, so one id can have both a handler
            // and a rule.
            if (nCode != CN_UPDATE_COMMAND_UI && entry.pfnCommand) {
                if (pHandlerInfo) {
                    pHandlerInfo->pTarget = this;
                    return TRUE;
                }
                entry.pfnCommand(this, nID);
                return TRUE;
            }
        }
    }
    return FALSE;
}
