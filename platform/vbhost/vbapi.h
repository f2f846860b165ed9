// The custom-control interface: what a control library describes itself with
// (model, property and event records), the host operations it calls, the host
// messages it receives, and the exports a host looks up in a control library.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// 32-bit host handles.
using HCTL = uint32_t;    // a control
using HSZ = uint32_t;     // a NUL-terminated host string
using HLSTR = uint32_t;   // a counted host string (NUL bytes kept)
using ERR = int32_t;      // 0 or a property error number

constexpr uint16_t VB_VERSION = 0x0300;
constexpr uint16_t VB100_VERSION = 0x0100;

// ---- host messages ------------------------------------------------------------
enum : UINT {
  HM_LOADED = 0x1001,
  HM_GETPROPERTY = 0x1003,
  HM_SETPROPERTY = 0x1005,
  HM_PROPERTYPOPUP = 0x1009,
  HM_METHOD = 0x1011,
  HM_HELP = 0x1022,
};

// ---- property records ------------------------------------------------------------
enum : uint32_t {
  DT_HSZ = 1,
  DT_SHORT = 2,
  DT_LONG = 3,
  DT_BOOL = 4,
  DT_ENUM = 6,
  DT_XPOS = 8,
  DT_YPOS = 10,
  // A string property whose writes carry a counted host string (NUL bytes kept),
  // or NUL-terminated text from a 0x0100 host: Output, Disp and Text.
  DT_HLSTR = 13,
  PF_fSetData = 0x0200,         // the host stores a written value into the field
  PF_fSetMsg = 0x0400,          // the host sends HM_SETPROPERTY on a write
  PF_fNoShow = 0x0800,          // not shown at design time
  PF_fNoRuntimeW = 0x1000,      // read-only at run time
  PF_fGetData = 0x2000,         // the host reads the value from the field
  PF_fGetMsg = 0x4000,          // the host sends HM_GETPROPERTY on a read
  PF_fSaveData = 0x10000,       // saved with the form
  PF_fDefVal = 0x400000,        // the record's default value applies
  PF_fNoRuntimeR = 0x2000000,   // write-only at run time
  PF_datatype = 0xFF,
};

#pragma pack(push, 1)
struct PropertyRecord {
  const char* name;
  uint32_t flags;          // bits 0-7 data type, higher bits access
  uint8_t offset;          // position of the field in the control's record, 0 = none
  uint8_t bitInfo;         // always 0
  intptr_t defaultValue;   // string properties: pointer to the default text
  const char* enumList;    // NUL-terminated texts one after another, ended by an empty text
  uint8_t enumMax;
};

struct EventRecord {
  const char* name;
  uint16_t argCount;
  uint16_t argWords;
  const uint16_t* argTypes;
  const char* argProfile;
  uint32_t flags;
};
#pragma pack(pop)

// A property list entry is a PropertyRecord, or the host's standard property n,
// which the list holds as the complement 0xFFFF - n. With native pointers the list
// is an array of these, ended by {nullptr, 0}.
struct PropertyEntry {
  const PropertyRecord* record;   // null for a standard property
  uint16_t standard;              // 0xFFFF - n when record is null
};
struct EventEntry {
  const EventRecord* record;
  uint16_t standard;
};
constexpr uint16_t StdEntry(uint16_t n) { return uint16_t(0xFFFF - n); }

// Standard property numbers of this host.
enum : uint16_t {
  IPROP_STD_NAME = 0,
  IPROP_STD_INDEX = 1,
  IPROP_STD_HWND = 2,
  IPROP_STD_BACKCOLOR = 3,
  IPROP_STD_FORECOLOR = 4,
  IPROP_STD_LEFT = 5,
  IPROP_STD_TOP = 6,
  IPROP_STD_WIDTH = 7,
  IPROP_STD_HEIGHT = 8,
  IPROP_STD_ENABLED = 9,
  IPROP_STD_VISIBLE = 10,
  IPROP_STD_MOUSEPOINTER = 11,
  IPROP_STD_CAPTION = 12,
  IPROP_STD_FONTNAME = 13,
  IPROP_STD_FONTBOLD = 14,
  IPROP_STD_FONTITALIC = 15,
  IPROP_STD_FONTSTRIKE = 16,
  IPROP_STD_FONTUNDER = 17,
  IPROP_STD_FONTSIZE = 18,
  IPROP_STD_TABINDEX = 19,
  IPROP_STD_PARENT = 20,
  IPROP_STD_DRAGMODE = 21,
  IPROP_STD_DRAGICON = 22,
  IPROP_STD_BORDERSTYLE = 23,
  IPROP_STD_TABSTOP = 24,
  IPROP_STD_TAG = 25,
};
// Standard event numbers of this host.
enum : uint16_t {
  IEVENT_STD_CLICK = 0,
  IEVENT_STD_DBLCLICK = 1,
  IEVENT_STD_DRAGDROP = 2,
  IEVENT_STD_DRAGOVER = 3,
  IEVENT_STD_GOTFOCUS = 4,
  IEVENT_STD_KEYDOWN = 5,
  IEVENT_STD_KEYPRESS = 6,
  IEVENT_STD_KEYUP = 7,
  IEVENT_STD_LOSTFOCUS = 8,
  IEVENT_STD_MOUSEDOWN = 9,
  IEVENT_STD_MOUSEMOVE = 10,
  IEVENT_STD_MOUSEUP = 11,
};

using CTLPROC = LRESULT (*)(HCTL control, HWND window, UINT msg, WPARAM wp, LPARAM lp);

struct ControlModelRecord {
  uint16_t usVersion;
  uint32_t fl;   // model flags
  CTLPROC ctlproc;
  uint16_t fsClassStyle;
  uint32_t flWndStyle;
  uint16_t cbCtlExtra;     // size of the per-instance record
  uint16_t idBmpPalette;   // toolbox picture
  const char* npszDefCtlName;
  const char* npszClassName;
  const char* npszParentClassName;
  const PropertyEntry* npproplist;
  const EventEntry* npeventlist;
  uint8_t nDefProp;
  uint8_t nDefEvent;
  uint8_t nValueProp;
  uint16_t usCtlVersion;
};
enum : uint32_t { MODEL_fArrows = 0x01, MODEL_fFocusOk = 0x02, MODEL_fLoadMsg = 0x20 };

struct ModelInfo {
  uint16_t usVersion;
  const ControlModelRecord* const* models;   // ended by nullptr
};

// Exports of a control library (C linkage).
using VBINITCC_FN = BOOL (*)(uint16_t version, BOOL runtime);
using VBGETMODELINFO_FN = const ModelInfo* (*)(uint16_t version);

// Errors the host itself raises on property access.
enum : ERR { ERR_HOST_READONLY = 383, ERR_HOST_WRITEONLY = 394, ERR_HOST_NOSUCHPROP = 422 };

// String handles (HSZ and HLSTR) share one table in the host: a string result of
// HM_GETPROPERTY may be either kind, and the host reads it by its own kind.

// ---- host operations -----------------------------------------------------------------
// The numbers in brackets are the operations' numbers in the interface.
extern "C" {
BOOL HostRegisterModel(HINSTANCE inst, const ControlModelRecord* model);                     // [0]
void* HostControlData(HCTL control);                                                         // [1]
LRESULT HostDefaultProc(HCTL control, HWND w, UINT msg, WPARAM wp, LPARAM lp);               // [2]
ERR HostFireEvent(HCTL control, uint16_t event, void* args);                                 // [3]
HSZ HostMakeString(uint16_t ownerSegment, const char* text);                                 // [6]
void HostFreeString(HSZ s);                                                                  // [7]
char* HostStringText(HSZ s);                                                                 // [8]
HWND HostControlWindow(HCTL control);                                                        // [11]
uint16_t HostMode();                                                                         // [18] 1 design, 2 run
HLSTR HostMakeCountedString(const char* bytes, uint16_t length);                             // [20]
void HostFreeCountedString(HLSTR s);                                                         // [22]
char* HostCountedText(HLSTR s);                                                              // [23]
uint16_t HostCountedLength(HLSTR s);                                                         // [24]
HCTL HostControlFromWindow(HWND w);                                                          // [25]
int32_t HostPixelsToTwipsX(int16_t px);                                                      // [26]
int32_t HostPixelsToTwipsY(int16_t px);                                                      // [27]
int16_t HostTwipsToPixelsX(int32_t twips);                                                   // [28]
int16_t HostTwipsToPixelsY(int32_t twips);                                                   // [29]
int HostRunDialog(HINSTANCE inst, const char* templateName, DLGPROC proc, LPARAM, LPARAM);   // [39]
uint16_t HostVersion();                                                                      // [47]
void HostMarkChanged(HCTL control);                                                          // [50]
}
constexpr uint16_t MODE_DESIGN = 1, MODE_RUN = 2;
