/*
 * Answers run-time type questions by walking static class records linked through their base
 * pointers, from an object's own record up to CObject's, whose null base ends the walk.
 */
#include "platform/framework/object.h"

CRuntimeClass::CRuntimeClass(const char* pszClassName, int nObjectSize, CObject* (*pfnCreateObject)(),
                             const CRuntimeClass* pBaseClass)
    : m_lpszClassName(pszClassName), m_nObjectSize(nObjectSize), m_pfnCreateObject(pfnCreateObject),
      m_pBaseClass(pBaseClass)
{
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    // The walk starts at this class itself, so a class counts as derived from itself; records are
    // compared by address, not by name.
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass) {
        if (p == pBaseClass)
            return TRUE;
    }
    return FALSE;
}

const CRuntimeClass CObject::classCObject("CObject", int(sizeof(CObject)), nullptr, nullptr);

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext&) const {}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }
