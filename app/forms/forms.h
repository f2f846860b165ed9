// A terminal view's screen forms: the snapshot, the form record and the field
// collection, and the operations behind Terminal.Screen, Refresh, Field and
// Fields. Forms come from default.frm in the Windows directory.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/forms/fields.h"
#include "app/forms/snapshot.h"
#include "platform/win/win.h"

namespace karvex {

constexpr const char* kFormFile = "default.frm";

// The fourteen values of a field definition, split as the form file says:
// leading separators skipped, a value ends at the next separator of its
// position's set (comma; comma or double quote at positions 5, 7 and 12), the
// last takes the rest. Values at positions other than 5 and 12 keep at most 39
// characters.
std::array<std::string, 14> SplitFieldDefinition(std::string_view definition);
// A decimal integer as the form file writes one: blanks, a sign, the digits up
// to the first other character; no digits is 0. Kept within 16 bits.
int16_t FormNumber(std::string_view text);

// Copies the shipped default.frm into the Windows directory when none is there.
void ProvideFormFile();

class CFormSet {
 public:
  CFormSet();
  void TakeSnapshot(std::string_view screenText);
  // Appends the fields of the form `name`; a missing count or definition is
  // reported in a message box owned by `owner` and ends the load.
  void LoadForm(const std::string& name, HWND owner);
  // The form record, with a reference for the caller; a text selector is kept
  // as the requested name.
  ole::Ref Field(const ole::Variant& selector);
  // One field with its value cut from the snapshot: by number (1-based, kept
  // within the loaded count), by name, or the first; null when the collection
  // has no element there.
  ole::Ref Fields(const ole::Variant& selector);
  const std::string& Title() const { return Record().m_strTitle; }

  CTermField& Record() const { return static_cast<CTermField&>(*m_formRecord.get()); }
  CTermFields& Collection() const { return static_cast<CTermFields&>(*m_fields.get()); }
  const CScreenGrid& Snapshot() const { return m_snapshot; }

 private:
  CScreenGrid m_snapshot;
  ole::Ref m_formRecord;
  ole::Ref m_fields;
  ole::Ref m_formRecordInterface;   // the one the last Field call handed out
};

}   // namespace karvex
