/*
 * Answers a client's calls on a terminal view by turning each member into a read or write on the
 * view's control. One dispatch table, built on first use and shared by the objects, maps member
 * names to small handlers. A handler gets a plain ole::Object, casts it with T, and asks Comm for
 * the control at the moment of the call, so a view that has no live control gives 0 or empty text.
 * Screen text reaches clients through ScreenField or, after a snapshot, through the form set.
 * StateStamp serves the server's watch, which compares it between looks to decide on a Changed
 * notice.
 */
#include "app/automation/terminal_object.h"
#include "app/automation/waits.h"

#include <functional>

#include "app/shell/termform.h"
#include "platform/framework/framework.h"
#include "platform/vbhost/host.h"

namespace karvex {

using ole::Variant;
using ole::VarType;

namespace {

// The cast is unchecked: it holds because these handlers sit only in the table that
// CTerminalAutomation hands to its base.
CTerminalAutomation& T(ole::Object& o) { return static_cast<CTerminalAutomation&>(o); }

// Control properties that the object forwards under their own names, in table
// order (members 3 to 75). Display, Output, CursorRow, CursorColumn and
// PortOpen have rules of their own below.
struct Forwarded {
  // The handlers keep this pointer, not a copy of the text, so it must point to a string that
  // lives as long as the program, as the literals below do.
  const char* name;
  VarType type;
};
constexpr VarType B = VarType::Bool, I = VarType::I4, S = VarType::String, R = VarType::R4;
// The position here fixes the dispatch id: Echo at index 0 is member 3, Input at index 17 is
// member 20, Rows at index 32 is member 35. Inserting or reordering a row would shift the ids that
// late-bound clients use.
constexpr Forwarded kForwarded[] = {
    {"Echo", B},
    {"CaptureMode", I},
    {"Backspace", I},
    {"Break", B},
    {"CDHolding", B},
    {"CDTimeout", I},
    {"CommID", I},
    {"CommEvent", I},
    {"CommPort", I},
    {"CTSHolding", B},
    {"CTSTimeout", I},
    {"DSRHolding", B},
    {"DSRTimeout", I},
    {"DTREnable", B},
    {"Handshaking", I},
    {"InBufferSize", I},
    {"InBufferCount", I},
    {"Input", S},
    {"InputLen", I},
    {"Interval", I},
    {"InTimeOut", I},
    {"LineInput", S},
    {"NullDiscard", B},
    {"OutBufferSize", I},
    {"OutBufferCount", I},
    {"ParityReplace", S},
    {"PortOpen", B},
    {"RThreshold", I},
    {"RTSEnable", B},
    {"Settings", S},
    {"SThreshold", I},
    {"Columns", I},
    {"Rows", I},
    {"FontName", S},
    {"FontSize", R},
    {"CursorRow", I},
    {"CursorColumn", I},
    {"ForeColor", I},
    {"BackColor", I},
    {"Disp", S},
    {"Text", S},
    {"Width", I},
    {"Height", I},
    {"Emulation", I},
    {"AutoProcess", I},
    {"AutoSize", B},
    {"AutoScroll", I},
    {"FontBold", B},
    {"FontUnderline", B},
    {"CaptureFilename", S},
    {"ScrollRows", I},
    {"ScrollText", S},
    {"FontItalic", B},
    {"ColorFilter", I},
    {"Download", S},
    {"Upload", S},
    {"XferStatus", I},
    {"XferSourceFilename", S},
    {"XferTransferred", I},
    {"XferFileSize", I},
    {"XferProtocol", I},
    {"XferStatusDialog", I},
    {"SelLength", I},
    {"SelStart", I},
    {"SelText", S},
    {"XferMessage", S},
    {"XferDestFilename", S},
    {"Notification", I},
    {"XferCarrierAbort", B},
    {"FastScroll", B},
    {"SmoothScroll", B},
    {"CursorType", I},
    {"KeyTranslation", I},
};

// ---- the control through the wrapper; nothing without a control -------------------------

int32_t ReadNumber(ole::Object& o, const char* name) {
  CVBControl* c = T(o).Comm();
  return c ? c->GetNumProperty(name) : 0;
}
void WriteNumber(ole::Object& o, const char* name, int32_t v) {
  if (CVBControl* c = T(o).Comm()) c->SetNumProperty(name, v);
}
std::string ReadText(ole::Object& o, const char* name) {
  CVBControl* c = T(o).Comm();
  return c ? c->GetStrProperty(name) : std::string();
}
void WriteText(ole::Object& o, const char* name, const std::string& v) {
  if (CVBControl* c = T(o).Comm()) c->SetStrProperty(name, v);
}

// Builds the reader for one property.
ole::Getter Get(const char* name, VarType type) {
  switch (type) {
    case VarType::Bool:
      // Only the low 16 bits decide: -1 reads as true, while 65536 would read as false.
      return [name](ole::Object& o) { return Variant::Bool(int16_t(ReadNumber(o, name)) != 0); };
    case VarType::String:
      return [name](ole::Object& o) { return Variant::Str(ReadText(o, name)); };
    case VarType::R4:
      return [name](ole::Object& o) {
        CVBControl* c = T(o).Comm();
        return Variant::R4(c ? c->GetFloatProperty(name) : 0.0f);
      };
    default:
      return [name](ole::Object& o) { return Variant::I4(ReadNumber(o, name)); };
  }
}

ole::Putter Put(const char* name, VarType type) {
  switch (type) {
    case VarType::String:
      return [name](ole::Object& o, const Variant& v) { WriteText(o, name, v.s); };
    case VarType::R4:
      return [name](ole::Object& o, const Variant& v) {
        if (CVBControl* c = T(o).Comm()) c->SetFloatProperty(name, v.r);
      };
    default:   // a boolean arrives as -1 or 0, already its 32-bit form
      return [name](ole::Object& o, const Variant& v) { WriteNumber(o, name, v.i); };
  }
}

// SetPortOpen of the view; a windowless object has no port.
void SetPortOpen(ole::Object& o, bool open) {
  // Comm is null whenever the view is, so this one test also guards the call through View.
  if (T(o).Comm()) T(o).View()->SetPortOpen(open);
}

// The automation cursor values are the control's plus one.
int32_t AutomationCursor(ole::Object& o, const char* name) { return ReadNumber(o, name) + 1; }

// Reads from column 1 of the cursor's row, for as many cells as the cursor's column. With the
// control at row 1, column 7, the automation values are 2 and 8, so the first eight cells of the
// second screen row come back.
Variant ReadLine(ole::Object& o) {
  int32_t row = AutomationCursor(o, "CursorRow"), column = AutomationCursor(o, "CursorColumn");
  return Variant::Str(T(o).ScreenField(1, row, column));
}
void WriteLine(ole::Object& o, const Variant& v) { WriteText(o, "Output", v.s); }

// An empty name loads settings.ini, yet the property still reads back empty. The name is set
// before LoadSettings, which takes no argument. The values stay in the settings dialog's data
// until InitForm applies them to the control.
void WriteIniFileName(ole::Object& o, const Variant& v) {
  CTerminalForm* view = T(o).View();
  view->m_settingsDlg.m_strFileName = v.s.empty() ? "settings.ini" : v.s;
  view->m_settingsDlg.LoadSettings();
  view->m_strIniFileName = v.s;
}

Variant OpenComm(ole::Object& o, const ole::Args&) {
  CTerminalAutomation& t = T(o);
  if (!t.Comm()) return Variant::Bool(false);
  t.View()->OpenCommPort();
  // Asked past the wrapper: the client's PropertyError stays that of the open.
  vbhost::Value open;
  // The control is fetched again, since the pointer tested before the open may no longer be valid
  // after it. A failed read of PortOpen counts as closed.
  CVBControl* c = t.Comm();
  bool isOpen = c && vbhost::GetProperty(c->GetHCTL(), "PortOpen", &open) == 0 && open.number != 0;
  return Variant::Bool(isOpen);
}

// The answer is true even when there is no control and nothing was done.
Variant InitForm(ole::Object& o, const ole::Args&) {
  if (T(o).Comm()) T(o).View()->OnInitialUpdate();
  return Variant::Bool(true);
}

// Hands the current screen text to the form set, from which later Fields calls take their values.
// A field object given out earlier keeps its old value. Shared by Refresh, which returns the -1,
// and WriteScreen, which drops it.
Variant TakeSnapshot(ole::Object& o) {
  T(o).Forms().TakeSnapshot(ReadText(o, "Text"));
  return Variant::I2(-1);
}

// The snapshot comes with the load, so a client can ask for Fields straight after writing Screen,
// without a Refresh.
void WriteScreen(ole::Object& o, const Variant& v) {
  TakeSnapshot(o);
  T(o).Forms().LoadForm(v.s, T(o).ViewWindow());
}

// The order of registration gives the ids: Screen follows the forwarded block as 76, Buffer is 82,
// OpenComm 83 and ScreenField 92. A new member belongs after the existing ones. Input is named as
// the default member, reached by id 0.
ole::DispatchTable BuildTable() {
  ole::DispatchTable t("Terminal", "org.tarnwick.Terminal", "Input");
  t.Property(
      "Display", VarType::String, [](ole::Object&) { return Variant::Str(""); },
      [](ole::Object& o, const Variant& v) { WriteText(o, "Disp", v.s); });
  t.Property(
      "Output", VarType::String, [](ole::Object&) { return Variant::Str(""); },
      [](ole::Object& o, const Variant& v) { WriteText(o, "Output", v.s); });
  for (const Forwarded& f : kForwarded) {
    std::string name = f.name;
    if (name == "CursorRow" || name == "CursorColumn") {
      // Reading adds one and writing takes one off, so a client that writes 2 stores 1 in the
      // control and reads 2 again. The lambdas capture f.name because the local string ends with
      // each pass of the loop.
      t.Property(
          f.name, f.type, [n = f.name](ole::Object& o) { return Variant::I4(AutomationCursor(o, n)); },
          [n = f.name](ole::Object& o, const Variant& v) { WriteNumber(o, n, v.i - 1); });
    } else if (name == "PortOpen") {
      // Reading is plain, but writing goes through the view's SetPortOpen, which does more than
      // set the property. SetNumProperty with "PortOpen" bypasses that.
      t.Property(f.name, f.type, Get(f.name, f.type),
                 [](ole::Object& o, const Variant& v) { SetPortOpen(o, v.i != 0); });
    } else {
      t.Property(f.name, f.type, Get(f.name, f.type), Put(f.name, f.type));
    }
    // Reading these takes the received bytes away: not part of a dump.
    if (name == "Input" || name == "LineInput") t.ReadConsumes();
  }
  // Reading and writing differ: a write takes the name of a form to load, a read gives the loaded
  // form's title.
  t.Property(
      "Screen", VarType::String, [](ole::Object& o) { return Variant::Str(T(o).Forms().Title()); }, WriteScreen);
  // Reading gives text from the screen, while writing sends text out through Output.
  t.Property("Line", VarType::String, ReadLine, WriteLine);
  t.Property("CurrentLine", VarType::String, ReadLine, WriteLine);
  t.Property(
      "ErrorCode", VarType::I4, [](ole::Object&) { return Variant::I4(0); }, nullptr);
  t.Property(
      "ErrorMessage", VarType::String, [](ole::Object&) { return Variant::Str(""); }, nullptr);
  t.Property(
      "INIFileName", VarType::String, [](ole::Object& o) { return Variant::Str(T(o).View()->m_strIniFileName); },
      WriteIniFileName);
  t.Method("Buffer", VarType::String, {},
           [](ole::Object& o, const ole::Args&) { return Variant::Str(ReadText(o, "Text")); });
  t.Method("OpenComm", VarType::Bool, {}, OpenComm);
  t.Method("ShowForm", VarType::Bool, {}, [](ole::Object&, const ole::Args&) { return Variant::Bool(true); });
  t.Method("InitForm", VarType::Bool, {}, InitForm);
  // These four members reach the control by name without the rules above: GetNumProperty of
  // "CursorRow" gives 1 where the CursorRow property gives 2.
  t.Method("GetStrProperty", VarType::String, {VarType::String},
           [](ole::Object& o, const ole::Args& a) { return Variant::Str(ReadText(o, a[0].s.c_str())); });
  t.Method("GetNumProperty", VarType::I4, {VarType::String},
           [](ole::Object& o, const ole::Args& a) { return Variant::I4(ReadNumber(o, a[0].s.c_str())); });
  t.Method("SetStrProperty", VarType::I2, {VarType::String, VarType::String}, [](ole::Object& o, const ole::Args& a) {
    CVBControl* c = T(o).Comm();
    // 1 means the control took the value; 0 covers both a refusal and no control.
    return Variant::I2(c && c->SetStrProperty(a[0].s.c_str(), a[1].s) ? 1 : 0);
  });
  t.Method("SetNumProperty", VarType::I2, {VarType::String, VarType::I4}, [](ole::Object& o, const ole::Args& a) {
    CVBControl* c = T(o).Comm();
    return Variant::I2(c && c->SetNumProperty(a[0].s.c_str(), a[1].i) ? 1 : 0);
  });
  // The only way a client learns that a forwarded write was refused, since the write itself
  // reports nothing. It must be asked before another access through the wrapper replaces the
  // error.
  t.Method("PropertyError", VarType::I4, {}, [](ole::Object& o, const ole::Args&) {
    CVBControl* c = T(o).Comm();
    return Variant::I4(c ? c->GetLastError() : 0);
  });
  // Which block the four numbers should select was never settled: no text.
  t.Method("ScreenBlock", VarType::String, {VarType::I2, VarType::I2, VarType::I2, VarType::I2},
           [](ole::Object&, const ole::Args&) { return Variant::Str(""); });
  t.Method("ScreenField", VarType::String, {VarType::I2, VarType::I2, VarType::I2},
           [](ole::Object& o, const ole::Args& a) { return Variant::Str(T(o).ScreenField(a[0].i, a[1].i, a[2].i)); });
  t.Method("Field", VarType::Object, {VarType::Variant},
           [](ole::Object& o, const ole::Args& a) { return Variant::Obj(T(o).Forms().Field(a[0])); });
  t.Method("test", VarType::I4, {}, [](ole::Object&, const ole::Args&) { return Variant::I4(0); });
  t.Method("Page", VarType::Bool, {VarType::I2}, [](ole::Object&, const ole::Args&) { return Variant::Bool(true); });
  t.Method("Fields", VarType::Object, {VarType::Variant},
           [](ole::Object& o, const ole::Args& a) { return Variant::Obj(T(o).Forms().Fields(a[0])); });
  // The argument is accepted but not used: the text sent is fixed.
  t.Method("TransmitTest", VarType::Empty, {VarType::String}, [](ole::Object& o, const ole::Args&) {
    WriteText(o, "Output", "OPH");
    return Variant{};
  });
  t.Method("Refresh", VarType::I2, {}, [](ole::Object& o, const ole::Args&) { return TakeSnapshot(o); });
  t.Method("TestString", VarType::String, {}, [](ole::Object&, const ole::Args&) {
    CWinApp* app = GetApp();
    return Variant::Str(app ? app->m_lpCmdLine : std::string());
  });
  // Added after the other methods, so their ids do not depend on how many wait members there are.
  AddWaitMembers(t);
  t.Signal("Changed");
  return t;
}

}   // namespace

const ole::DispatchTable& CTerminalAutomation::Table() {
  static const ole::DispatchTable t = BuildTable();
  return t;
}

// Without a view the object is disconnected at once, just as when a view goes away later.
CTerminalAutomation::CTerminalAutomation(CTerminalForm* view, bool ownsView)
    : ole::Object(Table()), m_pView(view), m_bOwnsView(ownsView) {
  if (!m_pView) Disconnect();
}

CTerminalAutomation::~CTerminalAutomation() {
  if (m_bOwnsView) delete m_pView;
}

// Ownership is given up along with the pointer, so the destructor deletes nothing. Disconnect
// comes last, when View and Comm already answer null.
void CTerminalAutomation::ViewGone() {
  m_pView = nullptr;
  m_bOwnsView = false;
  Disconnect();
}

// Null covers three cases: no view, a view with no control bound, and a control that is no longer
// alive. Callers ask anew for each use and do not store the result.
CVBControl* CTerminalAutomation::Comm() const {
  // A factory-made view never binds a control; a document view binds one when
  // its window is made.
  if (!m_pView || !m_pView->m_pComm || !m_pView->m_pComm->IsAlive()) return nullptr;
  return m_pView->m_pComm;
}

HWND CTerminalAutomation::ViewWindow() const { return m_pView ? m_pView->GetSafeHwnd() : nullptr; }

// Column and row count from 1, but Cut wants the row from 0: (9, 2, 8) on a second row "Account
// ABCDEFGH open" becomes Cut(9, 1, 8) and gives "ABCDEFGH". Cells the text did not reach stay zero
// bytes.
std::string CTerminalAutomation::ScreenField(int column, int row, int length) const {
  CScreenGrid grid(CScreenGrid::Start::Zeros);
  if (CVBControl* c = Comm()) grid.Fill(c->GetStrProperty("Text"));
  return grid.Cut(column, row - 1, length);
}

uint64_t CTerminalAutomation::StateStamp() const {
  CVBControl* c = Comm();
  // The watch starts each object's last stamp at 0, so an object without a control causes no
  // notice.
  if (!c) return 0;
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const std::string& s) {
    for (char ch : s) h = (h ^ uint8_t(ch)) * 1099511628211ull;
    // The end mark keeps neighbouring values apart: without it, row 1 with column 23 would hash
    // like row 12 with column 3.
    h = (h ^ 0xFF) * 1099511628211ull;
  };
  // Only these four are watched; a change in another property, such as a colour, raises no notice
  // by itself.
  for (const char* name : {"Text", "CursorRow", "CursorColumn", "PortOpen"}) {
    vbhost::Value v;
    // A property that cannot be read is left out of the hash and does not stop the rest.
    if (vbhost::GetProperty(c->GetHCTL(), name, &v) != 0) continue;
    mix(v.kind == vbhost::Value::String ? v.text : std::to_string(v.number));
  }
  return h;
}

}   // namespace karvex
