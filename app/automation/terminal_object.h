// The Terminal automation object of a terminal view: every control property
// under its own name, forwarded through the view's control wrapper, and the
// members for reading the screen, screen forms and settings. A view from the
// Terminal class factory has no window and no control: its members read as 0
// or empty and writes go nowhere.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/forms.h"
#include "platform/ole/dispatch.h"

class CTerminalForm;
class CVBControl;

namespace karvex {

class CTerminalAutomation : public ole::Object {
 public:
  // ownsView: a windowless view made for this object alone, deleted with it.
  CTerminalAutomation(CTerminalForm* view, bool ownsView);
  ~CTerminalAutomation() override;
  static const ole::DispatchTable& Table();

  CTerminalForm* View() const { return m_pView; }
  // The view is going: every later call fails instead of reaching it.
  void ViewGone();

  // The control wrapper, null without a control.
  CVBControl* Comm() const;
  HWND ViewWindow() const;
  CFormSet& Forms() { return m_forms; }
  // Screen, cursor and port state in one number, read past the wrapper so that
  // its last error stays the client's: a change means a Changed notice is due.
  uint64_t StateStamp() const;

  std::string ScreenField(int column, int row, int length) const;

 private:
  CTerminalForm* m_pView;
  bool m_bOwnsView;
  CFormSet m_forms;
};

}   // namespace karvex
