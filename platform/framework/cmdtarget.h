// Command targets, command maps and update rules.
//
// A class that handles commands declares a static table of entries, chained to its base class's
// table. An entry binds a command id to a member function of the class or of
// one of its bases, checked by the compiler: the handler's class must be a base of the class that
// owns the map, and its signature must be that of a command handler (void()) or of an update
// rule (void(CCmdUI*)).
//
//     // in the class
//     DECLARE_MESSAGE_MAP()
//     // in the source
//     BEGIN_MESSAGE_MAP(CMendoView, CView)
//         ON_COMMAND(ID_FILE_OPEN, &CMendoView::OnFileOpen)
//         ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CMendoView::OnUpdateFileSave)
//         ON_COMMAND_RANGE(ID_FIRST, ID_LAST, &CMendoView::OnSome)   // void OnSome(UINT nID)
//     END_MESSAGE_MAP()
//
// Window messages (WM_CREATE, WM_CLOSE, WM_PAINT, WM_HSCROLL, WM_SIZE, ...) are not map entries:
// they reach virtual functions of CWnd (OnCreate, OnClose, ...), which a class overrides.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>

#include "platform/framework/object.h"
#include "platform/win32/cstring.h"

// Marks handlers in class declarations, as the program writes them.
#define afx_msg

class CCmdTarget;

// The user-interface object of one command while its update rule runs: a menu item or a toolbar
// button. The rule calls Enable and SetCheck; the framework applies what it was told.
class CCmdUI {
public:
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;

    virtual void Enable(BOOL bOn = TRUE);
    // 0 unchecked, 1 checked (a toolbar button shows it pressed), 2 indeterminate.
    virtual void SetCheck(int nCheck = 1);

    // Runs the rule of m_nID on pTarget's route. With no rule, the command is enabled when a
    // handler exists on the route and, if bDisableIfNoHandler, disabled otherwise. Returns TRUE
    // when a rule ran.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHandler);

    // What the rule decided. A rule that never called SetCheck leaves the check as it was.
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    bool m_bCheckChanged = false;
};

// Codes of OnCmdMsg: carry out the command, or run its update rule.
inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

// Given to OnCmdMsg with CN_COMMAND to ask which target would handle a command, without
// carrying it out.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget = nullptr;
};

namespace framework {

using CommandThunk = void (*)(CCmdTarget*, UINT nID);
using UpdateThunk = void (*)(CCmdTarget*, CCmdUI*);

// One id, or with a command range every id from nID to nLastID.
struct MessageMapEntry {
    UINT nID = 0;
    UINT nLastID = 0;
    CommandThunk pfnCommand = nullptr;  // set for a command entry
    UpdateThunk pfnUpdate = nullptr;    // set for an update rule entry

    constexpr bool Covers(UINT nCommand) const { return nCommand >= nID && nCommand <= nLastID; }
};

struct MessageMap {
    const MessageMap* (*pfnGetBaseMap)();  // nullptr at the root
    std::span<const MessageMapEntry> entries;
};

template <class T>
struct MemberClass;
template <class C, class R, class... A>
struct MemberClass<R (C::*)(A...)> {
    using type = C;
};

template <class C, auto pfn>
void InvokeCommand(CCmdTarget* pTarget, UINT /*nID*/)
{
    (static_cast<C*>(pTarget)->*pfn)();
}

template <class C, auto pfn>
void InvokeCommandRange(CCmdTarget* pTarget, UINT nID)
{
    (static_cast<C*>(pTarget)->*pfn)(nID);
}

template <class C, auto pfn>
void InvokeUpdate(CCmdTarget* pTarget, CCmdUI* pCmdUI)
{
    (static_cast<C*>(pTarget)->*pfn)(pCmdUI);
}

template <class This, auto pfn>
constexpr MessageMapEntry CommandEntry(UINT nID)
{
    using C = typename MemberClass<decltype(pfn)>::type;
    static_assert(std::is_base_of_v<C, This>, "a message map names members of its class or of its bases");
    static_assert(std::is_same_v<decltype(pfn), void (C::*)()>, "a command handler is void Handler()");
    return {nID, nID, &InvokeCommand<C, pfn>, nullptr};
}

template <class This, auto pfn>
constexpr MessageMapEntry CommandRangeEntry(UINT nFirstID, UINT nLastID)
{
    using C = typename MemberClass<decltype(pfn)>::type;
    static_assert(std::is_base_of_v<C, This>, "a message map names members of its class or of its bases");
    static_assert(std::is_same_v<decltype(pfn), void (C::*)(UINT)>, "a command range handler is void Handler(UINT)");
    return {nFirstID, nLastID, &InvokeCommandRange<C, pfn>, nullptr};
}

template <class This, auto pfn>
constexpr MessageMapEntry UpdateEntry(UINT nID)
{
    using C = typename MemberClass<decltype(pfn)>::type;
    static_assert(std::is_base_of_v<C, This>, "a message map names members of its class or of its bases");
    static_assert(std::is_same_v<decltype(pfn), void (C::*)(CCmdUI*)>,
                  "an update rule is void Handler(CCmdUI*)");
    return {nID, nID, nullptr, &InvokeUpdate<C, pfn>};
}

} // namespace framework

using AFX_MSGMAP = framework::MessageMap;

// Something that receives commands: the application, documents and windows.
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)

public:
    // Looks for the command in this object's map and its bases' maps. With CN_COMMAND it carries
    // the command out (or, with pHandlerInfo, only says who would); with CN_UPDATE_COMMAND_UI it
    // runs the update rule on pCmdUI. TRUE when an entry was found.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI, AFX_CMDHANDLERINFO* pHandlerInfo);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP() \
protected: \
    static const ::AFX_MSGMAP* GetThisMessageMap(); \
    const ::AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass) \
    const ::AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const ::AFX_MSGMAP* theClass::GetThisMessageMap() \
    { \
        using ThisClass [[maybe_unused]] = theClass; \
        using TheBaseClass = baseClass; \
        static_assert(std::is_base_of_v<TheBaseClass, ThisClass>, "the base of a message map is a base class"); \
        static constexpr ::framework::MessageMapEntry s_entries[] = {

#define END_MESSAGE_MAP() \
            ::framework::MessageMapEntry{} \
        }; \
        static constexpr ::AFX_MSGMAP s_map{&TheBaseClass::GetThisMessageMap, \
                                            std::span(s_entries, std::size(s_entries) - 1)}; \
        return &s_map; \
    }

#define ON_COMMAND(id, memberFxn) ::framework::CommandEntry<ThisClass, memberFxn>(id),
#define ON_UPDATE_COMMAND_UI(id, memberFxn) ::framework::UpdateEntry<ThisClass, memberFxn>(id),
// Every id from idFirst to idLast; the handler is told which one came.
#define ON_COMMAND_RANGE(idFirst, idLast, memberFxn) \
    ::framework::CommandRangeEntry<ThisClass, memberFxn>(idFirst, idLast),
