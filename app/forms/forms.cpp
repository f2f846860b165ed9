/*
 * Turns form-file entries into field objects and cuts their values out of a stored copy of the
 * screen. LoadForm splits the entries, appends the fields to the collection and puts the count in
 * the form record; Fields limits its index by that count. Loading leaves the snapshot alone: a
 * value is cut when Fields hands the field out, so TakeSnapshot must come before that lookup.
 */
#include "app/forms/forms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace karvex {

namespace {

constexpr uint32_t kValueBuffer = 80;   // a value keeps at most 79 characters
constexpr size_t kShortValue = 39;

std::string ProgramDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, size_t(n));
  return path.substr(0, path.rfind('/'));
}

}   // namespace

std::array<std::string, 14> SplitFieldDefinition(std::string_view def) {
  std::array<std::string, 14> values;
  size_t at = 0;
  for (int pos = 1; pos <= 14; pos++) {
    const char* set = (pos == 5 || pos == 7 || pos == 12) ? ",\"" : pos == 14 ? "" : ",";
    // strchr also matches the terminating zero of the set, so without the test for 0 a NUL byte
    // would count as a separator, even with the empty set of position 14.
    auto inSet = [set](char c) { return c != 0 && std::strchr(set, c) != nullptr; };
    while (at < def.size() && inSet(def[at])) at++;
    size_t start = at;
    while (at < def.size() && !inSet(def[at])) at++;
    std::string v(def.substr(start, at - start));
    // Without this step a closing quote would shift the values: in "Tail",0 position 5 ends at the
    // second quote, and position 6, whose set has no quote, would take that quote instead of 0.
    if (at < def.size()) at++;   // the separator that ended it
    if (pos != 5 && pos != 12 && v.size() > kShortValue) v.resize(kShortValue);
    values[size_t(pos - 1)] = std::move(v);
  }
  return values;
}

int16_t FormNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t v = 0;
  // Once v has six digits, further ones are read but not added, so a long number can't overflow
  // and still lies beyond the 16-bit limits.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++)
    if (v < 100000) v = v * 10 + (s[i] - '0');
  if (negative) v = -v;
  if (v > INT16_MAX) v = INT16_MAX;
  if (v < INT16_MIN) v = INT16_MIN;
  return int16_t(v);
}

void ProvideFormFile() {
  // A first start may find no Windows directory yet.
  std::string dir = GetWindowsDirectory();
  for (size_t i = 1; i <= dir.size(); i++)
    if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0700);
  std::string target = ResolveFileName(kFormFile);
  if (access(target.c_str(), F_OK) == 0) return;
  std::ifstream shipped(ProgramDir() + "/../share/tarnwick/" + kFormFile, std::ios::binary);
  if (!shipped) return;
  std::ofstream out(target, std::ios::binary);
  out << shipped.rdbuf();
}

CFormSet::CFormSet() : m_formRecord(new CTermField), m_fields(new CTermFields) {}

void CFormSet::TakeSnapshot(std::string_view text) {
  m_snapshot.Clear(CScreenGrid::Start::Blanks);
  m_snapshot.Fill(text);
}

void CFormSet::LoadForm(const std::string& name, HWND owner) {
  char buf[kValueBuffer];
  if (GetPrivateProfileString(name.c_str(), "FieldCount", "", buf, kValueBuffer, kFormFile) == 0) {
    MessageBox(owner, "Could not find FieldCount in INI file", Record().m_strTitle.c_str(), MB_OK);
    return;
  }
  int16_t count = FormNumber(buf);
  // Set before the fields are read, so a load that stops early leaves a count higher than the
  // elements it added, and Fields can return null.
  Record().m_nCount = count;
  for (int n = 1; n <= count; n++) {
    std::string key = "Field" + std::to_string(n);
    if (GetPrivateProfileString(name.c_str(), key.c_str(), "", buf, kValueBuffer, kFormFile) == 0) {
      MessageBox(owner, "Could not find Field in INI file", key.c_str(), MB_OK);
      return;
    }
    std::array<std::string, 14> v = SplitFieldDefinition(buf);
    CTermField* f = new CTermField;
    ole::Ref keep(f);
    f->m_strName = v[0];
    f->m_nEdit = FormNumber(v[3]);
    f->m_strLabel = v[4];
    f->m_nRow = FormNumber(v[6]);
    f->m_nColumn = FormNumber(v[7]);
    f->m_nLength = FormNumber(v[8]);
    f->m_strMask = v[11];
    f->m_nCount = int16_t(n);
    Collection().Add(keep);
  }
}

ole::Ref CFormSet::Field(const ole::Variant& selector) {
  m_formRecordInterface = m_formRecord;
  const ole::Variant& s = selector.Resolved();
  if (s.type == ole::VarType::String) Record().m_strRequestedName = s.s;
  return m_formRecordInterface;
}

ole::Ref CFormSet::Fields(const ole::Variant& selector) {
  const ole::Variant& s = selector.Resolved();
  auto withValue = [this](ole::Ref element) {
    if (!element) return element;
    CTermField& f = static_cast<CTermField&>(*element.get());
    // The form file counts rows from 1 and the snapshot from 0, while columns start at 1 in both.
    // The cut is stored in the shared element, so holders of earlier references see it too.
    f.m_strValue = m_snapshot.Cut(f.m_nColumn, f.m_nRow - 1, f.m_nLength);
    return element;
  };
  int64_t number = 1;   // what a selector that is no field number gives
  if (s.type == ole::VarType::I2 || s.type == ole::VarType::I4) {
    number = int16_t(uint16_t(uint32_t(s.i) & 0xFFFF));
  } else if (s.type == ole::VarType::String) {
    Record().m_strRequestedName = s.s;
    for (const ole::Ref& e : Collection().Elements()) {
      const std::string& name = static_cast<CTermField&>(*e.get()).m_strName;
      // strcasecmp stops at a NUL byte, so the lengths are compared as well.
      if (name.size() == s.s.size() && strcasecmp(name.c_str(), s.s.c_str()) == 0) return withValue(e);
    }
  }
  int64_t index = number - 1;
  // The upper limit must come first: a count of 0 gives -1 here, which the next line raises to 0.
  if (index >= Record().m_nCount) index = int64_t(Record().m_nCount) - 1;
  if (index < 0) index = 0;
  return withValue(Collection().At(index));
}

}   // namespace karvex
