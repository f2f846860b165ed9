// The root of the framework's classes and the class records a document template
// creates its document, frame and view from.
#pragma once

#include <typeinfo>

class CObject;

struct CRuntimeClass {
  const char* m_lpszClassName;
  CObject* (*m_pfnCreateObject)();
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
};

class CObject {
 public:
  virtual ~CObject() = default;
};

template <class T>
const CRuntimeClass* RuntimeClassOf() {
  static const CRuntimeClass rc{typeid(T).name(), []() -> CObject* { return new T; }};
  return &rc;
}
#define RUNTIME_CLASS(T) RuntimeClassOf<T>()
