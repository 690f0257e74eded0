// CObject and run-time class information: the class name, the base class, and the creation of
// the document, frame and view classes a document template makes.
#pragma once

#include "platform/win32/windef.h"

class CObject;

// One per class that declares run-time class information.
struct CRuntimeClass {
    CRuntimeClass(const char* pszClassName, int nObjectSize, CObject* (*pfnCreateObject)(),
                  const CRuntimeClass* pBaseClass);
    CRuntimeClass(const CRuntimeClass&) = delete;
    CRuntimeClass& operator=(const CRuntimeClass&) = delete;

    const char* m_lpszClassName;
    int m_nObjectSize;
    CObject* (*m_pfnCreateObject)();  // nullptr for classes without dynamic creation
    const CRuntimeClass* m_pBaseClass;

    // A new object of the class, or nullptr when the class is not dynamically creatable.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

// Storage for Serialize. Documents of this framework are never stored or loaded from an
// archive; the class exists so Serialize overrides read as they are written.
class CArchive {
public:
    explicit CArchive(BOOL bStoring) : m_bStoring(bStoring) {}
    BOOL IsStoring() const { return m_bStoring; }

private:
    BOOL m_bStoring;
};

// Target of the debug diagnostics Dump writes.
class CDumpContext {};

class CObject {
public:
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext& dc) const;

    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// Run-time class information without dynamic creation.
#define DECLARE_DYNAMIC(class_name) \
public: \
    static const CRuntimeClass class##class_name; \
    const CRuntimeClass* GetRuntimeClass() const override;

// Run-time class information with creation by class name (the class needs a default
// constructor, which may be protected).
#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name) \
    static CObject* CreateObject();

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    const CRuntimeClass class_name::class##class_name(#class_name, int(sizeof(class_name)), nullptr, \
                                                      RUNTIME_CLASS(base_class_name)); \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNCREATE(class_name, base_class_name) \
    CObject* class_name::CreateObject() { return new class_name; } \
    const CRuntimeClass class_name::class##class_name(#class_name, int(sizeof(class_name)), \
                                                      &class_name::CreateObject, RUNTIME_CLASS(base_class_name)); \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

namespace framework {
// The object as a T, or nullptr when it is not one.
template <class T, class U>
T* DynamicDowncast(U* p)
{
    return dynamic_cast<T*>(p);
}
} // namespace framework

#define DYNAMIC_DOWNCAST(class_name, object) (::framework::DynamicDowncast<class_name>(object))
