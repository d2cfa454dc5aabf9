// Run-time class information: each window class that declares it
// (DECLARE_DYNAMIC in the class, IMPLEMENT_DYNAMIC beside its code) carries
// a CRuntimeClass with its name and its base class's record, so a window can
// say what it is (GetRuntimeClass) and whether it is of a class or derived
// from it (IsKindOf).
#pragma once

#include <cstring>

struct CRuntimeClass {
  const char* m_lpszClassName;
  const CRuntimeClass* m_pBaseClass;
  // Classes with DECLARE_DYNCREATE make a new object of themselves (of a
  // class derived in single inheritance from the base the caller expects).
  void* (*m_pfnCreateObject)() = nullptr;

  void* CreateObject() const { return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr; }

  bool IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass)
      if (c == base) return true;
    return false;
  }
};

#define RUNTIME_CLASS(theClass) (&theClass::class##theClass)

#define DECLARE_DYNAMIC(theClass)                  \
 public:                                           \
  static const CRuntimeClass class##theClass;      \
  const CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(theClass, baseClass)                                      \
  const CRuntimeClass theClass::class##theClass = {#theClass, RUNTIME_CLASS(baseClass)}; \
  const CRuntimeClass* theClass::GetRuntimeClass() const { return RUNTIME_CLASS(theClass); }

// Dynamic creation: the framework makes objects of the class from its
// run-time class (a document template makes its document, frame and view).
#define DECLARE_DYNCREATE(theClass) \
  DECLARE_DYNAMIC(theClass)         \
  static void* CreateObject();

#define IMPLEMENT_DYNCREATE(theClass, baseClass)                                          \
  void* theClass::CreateObject() { return new theClass; }                                 \
  const CRuntimeClass theClass::class##theClass = {#theClass, RUNTIME_CLASS(baseClass),   \
                                                   &theClass::CreateObject};              \
  const CRuntimeClass* theClass::GetRuntimeClass() const { return RUNTIME_CLASS(theClass); }
