// A small control library for tstcon's tests: one class, FakeCtl, with
// properties of each kind, an OnComm event, input it reports back as text, a
// fixed picture, a timer, and properties that open a message box, a help
// lookup or a dialog.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/vbhost/vbapi.h"
#include "platform/win/resource.h"
#include "platform/win/win.h"

namespace {

// Per-control record whose size kModel gives the host, which hands it back through
// HostControlData. AT narrows offsets to uint8_t, so a field used with it must start below 256;
// the 512-byte input stays last to keep the others in reach.
struct FakeRecord {
  int32_t number;
  int16_t shortValue;
  int16_t flag;
  HSZ label;
  int16_t commEvent;
  int16_t readOnly;
  char input[512];   // input messages since the last read of LastInput
};

PropertyRecord Prop(const char* name, uint32_t flags, uint8_t offset = 0, intptr_t def = 0) {
  return PropertyRecord{name, flags, offset, 0, def, nullptr, 0};
}

#define AT(f) uint8_t(offsetof(FakeRecord, f))
const PropertyRecord kNumber = Prop("Number", DT_LONG | PF_fGetData | PF_fSetData, AT(number));
const PropertyRecord kShort = Prop("Short", DT_SHORT | PF_fGetData | PF_fSetData, AT(shortValue));
const PropertyRecord kFlag = Prop("Flag", DT_BOOL | PF_fGetData | PF_fSetData, AT(flag));
const PropertyRecord kText = Prop("Text", DT_HLSTR | PF_fGetMsg | PF_fSetMsg);
const PropertyRecord kLabel = Prop("Label", DT_HSZ | PF_fGetData | PF_fSetData, AT(label));
// Run-time writes are refused, but FakeProc still sets the field itself before it fires OnComm, so
// a handler can read the new value.
const PropertyRecord kCommEvent = Prop("CommEvent", DT_SHORT | PF_fGetData | PF_fNoRuntimeW, AT(commEvent));
const PropertyRecord kReadOnly = Prop("ReadOnly", DT_SHORT | PF_fGetData | PF_fSetData | PF_fNoRuntimeW, AT(readOnly));
const PropertyRecord kFire = Prop("Fire", DT_SHORT | PF_fSetMsg | PF_fNoRuntimeR);
const PropertyRecord kAlert = Prop("Alert", DT_HSZ | PF_fSetMsg | PF_fNoRuntimeR);
const PropertyRecord kHelpKey = Prop("HelpKey", DT_HSZ | PF_fSetMsg | PF_fNoRuntimeR);
const PropertyRecord kDialog = Prop("Dialog", DT_SHORT | PF_fSetMsg | PF_fNoRuntimeR);
const PropertyRecord kTick = Prop("Tick", DT_LONG | PF_fSetMsg | PF_fNoRuntimeR);
const PropertyRecord kLastInput = Prop("LastInput", DT_HSZ | PF_fGetMsg | PF_fNoRuntimeW);
const PropertyRecord kMode = Prop("Mode", DT_SHORT | PF_fGetMsg | PF_fNoRuntimeW);
#undef AT

// These values are positions in kProperties and arrive as wp in the property messages, so both
// lists must keep the same order: P_Text is 4 because its entry is the fifth. The standard entries
// after kMode need no name here, as FakeProc has no case for them.
enum : uint16_t {
  P_Name,
  P_Number,
  P_Short,
  P_Flag,
  P_Text,
  P_Label,
  P_CommEvent,
  P_ReadOnly,
  P_Fire,
  P_Alert,
  P_HelpKey,
  P_Dialog,
  P_Tick,
  P_LastInput,
  P_Mode,
};
const PropertyEntry kProperties[] = {
    {nullptr, StdEntry(IPROP_STD_NAME)},
    {&kNumber, 0},
    {&kShort, 0},
    {&kFlag, 0},
    {&kText, 0},
    {&kLabel, 0},
    {&kCommEvent, 0},
    {&kReadOnly, 0},
    {&kFire, 0},
    {&kAlert, 0},
    {&kHelpKey, 0},
    {&kDialog, 0},
    {&kTick, 0},
    {&kLastInput, 0},
    {&kMode, 0},
    {nullptr, StdEntry(IPROP_STD_FONTNAME)},
    {nullptr, StdEntry(IPROP_STD_FONTSIZE)},
    {nullptr, StdEntry(IPROP_STD_LEFT)},
    {nullptr, 0},
};

const EventRecord kOnComm{"OnComm", 0, 0, nullptr, "", 1};
// Position matters here too: HostFireEvent(control, 0, nullptr) means OnComm because it comes
// first.
const EventEntry kEvents[] = {
    {&kOnComm, 0},
    {nullptr, StdEntry(IEVENT_STD_CLICK)},
    {nullptr, StdEntry(IEVENT_STD_KEYDOWN)},
    {nullptr, StdEntry(IEVENT_STD_KEYPRESS)},
    {nullptr, StdEntry(IEVENT_STD_KEYUP)},
    {nullptr, StdEntry(IEVENT_STD_MOUSEDOWN)},
    {nullptr, StdEntry(IEVENT_STD_MOUSEMOVE)},
    {nullptr, StdEntry(IEVENT_STD_MOUSEUP)},
    {nullptr, 0},
};

// The Text property's bytes, one copy for the library.
std::string g_text;
HINSTANCE g_instance;

const uint32_t kIconPixels[4] = {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000};
const ImageResource kIcons[] = {{1, 2, 2, kIconPixels}};
const DialogItemTemplate kDialogItems[] = {
    {"button", "OK", IDOK, uint32_t(BS_DEFPUSHBUTTON) | WS_TABSTOP | WS_VISIBLE, 10, 10, 40, 14},
};
const DialogTemplateResource kDialogs[] = {
    {"FakeDlg", "Fake", WS_POPUP | WS_CAPTION, 0, 0, 100, 40, "Helv", 8, kDialogItems, 1},
};
const ResourceTable kResources{kIcons, 1, nullptr, 0, kDialogs, 1, nullptr, 0};

// Appends one entry such as "down 5 7 1 shift;" or "keydown 65;". A c of 0 or more selects the
// form with three numbers; otherwise b is ignored.
void Note(FakeRecord* r, const char* what, int a, int b = -1, int c = -1) {
  char line[64];
  bool shift = GetKeyState(VK_SHIFT) < 0;
  if (c >= 0)
    snprintf(line, sizeof line, "%s %d %d %d%s;", what, a, b, c, shift ? " shift" : "");
  else
    snprintf(line, sizeof line, "%s %d%s;", what, a, shift ? " shift" : "");
  // The strict comparison leaves room for the NUL: 500 characters plus 11 still fit in 512, 501
  // plus 11 do not. An entry that doesn't fit is dropped whole.
  if (strlen(r->input) + strlen(line) < sizeof r->input) strcat(r->input, line);
}

BOOL DialogProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) return 1;
  if (msg == WM_COMMAND && (wp == IDOK || wp == IDCANCEL)) {
    EndDialog(d, wp);
    return 1;
  }
  return 0;
}

void Paint(HWND w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT square{0, 0, 16, 16};
  FillRect(dc, &square, red);
  DeleteObject(red);
  SetTextColor(dc, RGB(0, 255, 0));
  SetBkColor(dc, RGB(0, 0, 255));
  RECT box{8, 16, 32, 32};
  // ETO_OPAQUE fills the box with the blue background behind the green text, so both colours must
  // be set by now.
  ExtTextOut(dc, 8, 16, ETO_OPAQUE, &box, "H\"i", 3, nullptr);
  DrawIcon(dc, 40, 0, LoadIcon(g_instance, 1));
  EndPaint(w, &ps);
}

// Cases that break go on to HostDefaultProc, so the host still gets keys and mouse input for its
// standard events; cases that return are finished here. For HM_SETPROPERTY a nonzero return is the
// error code of the write.
LRESULT FakeProc(HCTL control, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* r = static_cast<FakeRecord*>(HostControlData(control));
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(w);
      return 0;
    case WM_KEYDOWN:
      Note(r, "keydown", wp);
      break;
    case WM_KEYUP:
      Note(r, "keyup", wp);
      break;
    case WM_CHAR:
      Note(r, "char", wp);
      break;
    case WM_LBUTTONDOWN:
      // Capture keeps mouse messages coming here until the button is released, even if the pointer
      // leaves the window.
      SetCapture(w);
      Note(r, "down", LOWORD(lp), HIWORD(lp), wp);
      break;
    case WM_MOUSEMOVE:
      Note(r, "move", LOWORD(lp), HIWORD(lp), wp);
      break;
    case WM_LBUTTONUP:
      Note(r, "up", LOWORD(lp), HIWORD(lp), wp);
      ReleaseCapture();
      break;
    case WM_TIMER:
      // Killing the timer first makes Tick fire once per write. commEvent is set before the event
      // so that the handler sees 99, and r isn't touched afterwards because the handler may
      // destroy the control.
      KillTimer(w, 1);
      r->commEvent = 99;
      HostFireEvent(control, 0, nullptr);
      return 0;
    case 0x0500:
      return LRESULT(wp) * 1000 + LRESULT(lp);
    case 0x0501:
      return LRESULT(strlen(reinterpret_cast<const char*>(lp)));
    case HM_GETPROPERTY:
      switch (wp) {
        // lp points at the result slot. The oldest host gets NUL-terminated text, which ends at
        // the first NUL; others get a counted string, which keeps such bytes. The control's high
        // word is the owner segment.
        case P_Text:
          *reinterpret_cast<uint32_t*>(lp) = HostVersion() == VB100_VERSION
                                                 ? HostMakeString(uint16_t(control >> 16), g_text.c_str())
                                                 : HostMakeCountedString(g_text.data(), uint16_t(g_text.size()));
          return 0;
        case P_LastInput:
          *reinterpret_cast<HSZ*>(lp) = HostMakeString(uint16_t(control >> 16), r->input);
          // HostMakeString has already copied the text, so the buffer can be emptied to collect
          // entries for the next read.
          r->input[0] = 0;
          return 0;
        case P_Mode:
          *reinterpret_cast<int16_t*>(lp) = int16_t(HostMode());
          return 0;
      }
      break;
    case HM_SETPROPERTY:
      switch (wp) {
        case P_Text:
          if (HostVersion() == VB100_VERSION)
            g_text = reinterpret_cast<const char*>(lp);
          else
            g_text.assign(HostCountedText(HLSTR(lp)), HostCountedLength(HLSTR(lp)));
          return 0;
        case P_Fire:
          r->commEvent = int16_t(lp);
          HostFireEvent(control, 0, nullptr);
          return 0;
        case P_Alert:
          MessageBox(w, reinterpret_cast<const char*>(lp), "Fake", MB_OK);
          return 0;
        case P_HelpKey: {
          const char* key = reinterpret_cast<const char*>(lp);
          char data[64] = {};
          // The size covers itself, the 'P', the key and its NUL: "abc" gives 7.
          uint16_t size = uint16_t(strlen(key) + 4);
          memcpy(data, &size, 2);
          data[2] = 'P';
          strncpy(data + 3, key, sizeof data - 4);
          WinHelp(w, "ctrlref.hlp", HELP_MULTIKEY, data);
          return 0;
        }
        case P_Dialog:
          return HostRunDialog(g_instance, "FakeDlg", DialogProc, 0, 0) == IDOK ? 0 : 380;
        case P_Tick:
          // The value written is the timer interval; SetTimer returns 0 on failure, which becomes
          // error 260.
          return SetTimer(w, 1, UINT(lp), nullptr) ? 0 : 260;
      }
      break;
  }
  return HostDefaultProc(control, w, msg, wp, lp);
}

const ControlModelRecord kModel{
    VB_VERSION,  MODEL_fFocusOk,
    FakeProc,    0,
    0,           uint16_t(sizeof(FakeRecord)),
    0,           "Fake",
    "FakeCtl",   nullptr,
    kProperties, kEvents,
    0,           0,
    0,           0,
};
const ControlModelRecord* const kModels[] = {&kModel, nullptr};
const ModelInfo kModelInfo{VB_VERSION, kModels};

}   // namespace

extern "C" {

BOOL VBINITCC(uint16_t version, BOOL runtime) {
  // The guard registers the resources once even if this is called again. g_instance must be set
  // before a control paints its icon or opens the dialog.
  if (!g_instance) g_instance = RegisterModuleResources("fakectl", &kResources);
  return HostRegisterModel(g_instance, &kModel);
}

const ModelInfo* VBGETMODELINFO(uint16_t version) { return &kModelInfo; }

}   // extern "C"
