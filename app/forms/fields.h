// Screen fields for automation clients: a field (CTermField) names a stretch of
// one screen row; a form is a list of them (CTermFields) loaded from
// default.frm; the form record is one more CTermField holding form-level data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ole/dispatch.h"

namespace karvex {

class CTermField : public ole::Object {
 public:
  CTermField();
  std::string m_strRequestedName;   // form record: the last text selector given
  std::string m_strTitle;           // form record: read by Terminal.Screen; nothing sets it
  std::string m_strValue;
  std::string m_strMask;
  int16_t m_nEdit = 0;
  int16_t m_nColumn = 0;
  int16_t m_nRow = 0;
  int16_t m_nLength = 0;
  int16_t m_nCount = 0;
  std::string m_strLabel;
  std::string m_strName;
  int16_t m_nFlag = 0;
  std::string m_strScreen;
  static const ole::DispatchTable& Table();
};

// A collection that owns its elements and gives them out by 0-based index.
class CSimpleCollect : public ole::Object {
 public:
  CSimpleCollect();
  void Add(ole::Ref element) { m_elements.push_back(std::move(element)); }
  size_t Size() const { return m_elements.size(); }
  // Null when there is no element at the index.
  ole::Ref At(int64_t index) const;
  const std::vector<ole::Ref>& Elements() const { return m_elements; }
  static const ole::DispatchTable& Table();

 protected:
  explicit CSimpleCollect(const ole::DispatchTable& t) : ole::Object(t) {}

 private:
  std::vector<ole::Ref> m_elements;
};

class CTermFields : public CSimpleCollect {
 public:
  CTermFields() = default;
};

}   // namespace karvex
