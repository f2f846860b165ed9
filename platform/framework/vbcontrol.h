// Custom controls in the framework: loading control files by name, the initial
// property values that a dialog template carries for its custom controls, and
// CVBControl, the wrapper through which an application reads and writes a
// control's properties by name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vbhost/host.h"
#include "platform/win/win.h"

// Loads a control file ("quorrel.dll") through the control host; the result is
// above 32 on success, a failure code (32 or less) otherwise. Every load is
// matched by an unload; the file goes when the last one is undone.
UINT LoadVBXFile(const char* fileName);
bool UnloadVBXFile(const char* fileName);

// The initial value of one property of a custom control.
struct VBInitValue {
  enum Kind { Number, Boolean, Real, String } kind;
  const char* property;
  int32_t number;     // Number; Boolean: -1 or 0
  double real;        // Real
  const char* text;   // String
};
constexpr VBInitValue InitNumber(const char* name, int32_t v) { return {VBInitValue::Number, name, v, 0, nullptr}; }
constexpr VBInitValue InitBool(const char* name, bool v) {
  return {VBInitValue::Boolean, name, v ? -1 : 0, 0, nullptr};
}
constexpr VBInitValue InitReal(const char* name, double v) { return {VBInitValue::Real, name, 0, v, nullptr}; }
constexpr VBInitValue InitString(const char* name, const char* v) { return {VBInitValue::String, name, 0, 0, v}; }

// The dialog-init data of a template: for each custom control (by dialog id)
// the values the host applies, in order, right after creating it.
struct DialogInitRecord {
  int controlId;
  UINT message;   // 0x0400: custom-control properties
  const VBInitValue* values;
  int count;
};
struct DialogInitResource {
  int templateId;
  const DialogInitRecord* records;
  int count;
};
constexpr UINT kDialogInitVBProperties = 0x0400;
void RegisterDialogInit(HINSTANCE inst, const DialogInitResource* list, int count);
const DialogInitResource* FindDialogInit(HINSTANCE inst, int templateId);

// A custom control seen by the application. Properties are reached by name
// (any case) and array index 0. Every access first clears the last error, then
// sets it to the control's error number when the control refuses, or to 422
// when the name is no property of the control or the value's kind (number,
// string, real) does not match the property. Nothing is thrown or shown.
// Extent properties (positions and sizes) are in pixels.
class CVBControl {
 public:
  static constexpr int16_t kNoSuchProperty = 422;

  CVBControl() = default;
  explicit CVBControl(HCTL control) : m_hCtl(control) {}
  ~CVBControl();
  CVBControl(const CVBControl&) = delete;
  CVBControl& operator=(const CVBControl&) = delete;

  // Creates a control of className (its library loaded) as a child of parent.
  bool Create(const char* className, HWND parent, const RECT& rect, int id);
  // Parses "LIBRARY;CLASS[;NAME]", loads the library and creates the control.
  bool CreateFromText(const char* text, HWND parent, const RECT& rect, int id);
  void Destroy();

  HCTL GetHCTL() const { return m_hCtl; }
  HWND GetSafeHwnd() const;
  bool IsAlive() const;

  int32_t GetNumProperty(const char* name, int index = 0);
  bool SetNumProperty(const char* name, int32_t value, int index = 0);
  std::string GetStrProperty(const char* name, int index = 0);
  bool SetStrProperty(const char* name, const std::string& value, int index = 0);
  float GetFloatProperty(const char* name, int index = 0);
  bool SetFloatProperty(const char* name, float value, int index = 0);
  int16_t GetLastError() const { return m_nError; }
  // A read for the program's own bookkeeping (idle updates, window limits): the
  // last error stays what the caller's last access left.
  int32_t PeekNumProperty(const char* name) {
    const int16_t kept = m_nError;
    const int32_t value = GetNumProperty(name);
    m_nError = kept;
    return value;
  }
  std::string PeekStrProperty(const char* name) {
    const int16_t kept = m_nError;
    std::string value = GetStrProperty(name);
    m_nError = kept;
    return value;
  }
  // The control's events (OnComm and the standard ones, by name), delivered
  // while the control raises them; null: none. Dropped when the control goes.
  using EventHandler = std::function<void(const std::string& eventName)>;
  void SetEventHandler(EventHandler handler);
  // Applies a template's initial values as a form load does (in the control's
  // own units, read-only-at-run-time properties included); refusals are not reported.
  void ApplyInitValues(const VBInitValue* values, int count);

 private:
  bool Check(const char* name, vbhost::Value::Kind kind, bool* extentX, bool* extentY);
  bool Read(const char* name, vbhost::Value::Kind kind, int index, vbhost::Value* value, bool* extentX, bool* extentY);
  HCTL m_hCtl = 0;
  int16_t m_nError = 0;
  std::string m_strLibrary;   // the file loaded for this control, unloaded with it
};
