#include "platform/framework/object.h"

#include <cstring>
#include <vector>

namespace {
std::vector<const CRuntimeClass*>& Registry()
{
    static std::vector<const CRuntimeClass*> s_classes;
    return s_classes;
}
} // namespace

CRuntimeClass::CRuntimeClass(const char* pszClassName, int nObjectSize, CObject* (*pfnCreateObject)(),
                             const CRuntimeClass* pBaseClass)
    : m_lpszClassName(pszClassName), m_nObjectSize(nObjectSize), m_pfnCreateObject(pfnCreateObject),
      m_pBaseClass(pBaseClass)
{
    Registry().push_back(this);
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass) {
        if (p == pBaseClass)
            return TRUE;
    }
    return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* pszClassName)
{
    if (!pszClassName)
        return nullptr;
    for (const CRuntimeClass* p : Registry()) {
        if (std::strcmp(p->m_lpszClassName, pszClassName) == 0)
            return p;
    }
    return nullptr;
}

CObject* CRuntimeClass::CreateObject(const char* pszClassName)
{
    const CRuntimeClass* p = FromName(pszClassName);
    return p ? p->CreateObject() : nullptr;
}

const CRuntimeClass CObject::classCObject("CObject", int(sizeof(CObject)), nullptr, nullptr);

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext&) const {}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }
