// What the host's own files share: the table of live controls, the registered
// models, and the host-side halves of strings, properties and events.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/vbhost/host.h"
#include "platform/vbhost/vbapi.h"

namespace vbhost {

// The host's copy of the standard properties it serves for a control.
struct StandardValues {
  std::string name;
  int32_t index = 0;
  std::string tag;
  int16_t tabStop = -1;
  std::string fontName;
  float fontSize = 0;
  int16_t fontBold = 0, fontItalic = 0, fontStrike = 0, fontUnder = 0;
  HFONT font = nullptr;               // the font last handed to the control
  std::map<uint16_t, Value> others;   // standard properties the host only keeps
};

struct Control {
  HCTL id = 0;
  const ControlModelRecord* model = nullptr;
  int propertyCount = 0;          // entries in the model's property list
  HINSTANCE instance = nullptr;   // the library that registered the model
  HWND window = nullptr;
  bool created = false;              // WM_CREATE has been delivered
  std::unique_ptr<uint8_t[]> data;   // the per-instance record, cbCtlExtra bytes
  StandardValues standard;
  int changes = 0;   // HostMarkChanged calls
};

// A control by handle or window; null once it is gone. Never keep the pointer
// across a call into the control: it may destroy itself.
Control* FindControl(HCTL control);
Control* FindControlByWindow(HWND w);
uint16_t OwnerSegmentOf(HCTL control);

// ---- strings -------------------------------------------------------------------
enum class StringKind { Text, Counted };
// Reads a string handle by its own kind and frees it; false for an unknown handle.
bool TakeString(uint32_t handle, std::string* out);
// Reads a string handle by its own kind without freeing it.
bool PeekString(uint32_t handle, std::string* out);
bool IsStringHandle(uint32_t handle);
void FreeAnyString(uint32_t handle);
void FreeStringsOwnedBy(uint16_t ownerSegment);

// ---- property list -------------------------------------------------------------
struct PropertyRef {
  int index = -1;                           // position in the list
  const PropertyRecord* record = nullptr;   // null: a standard property
  uint16_t standard = 0;                    // its standard number
};
int PropertyCount(const ControlModelRecord* model);
PropertyRef PropertyAt(const ControlModelRecord* model, int index);
const char* StandardPropertyName(uint16_t n);
const char* StandardEventName(uint16_t n);
// Name of event n of the model's event list, null when there is none.
const char* EventName(const ControlModelRecord* model, int n);
// Position of standard event n in the model's event list, -1 when not listed.
int StandardEventIndex(const ControlModelRecord* model, uint16_t n);

// Fields of the record reached by data type.
bool ReadField(Control* c, const PropertyRecord* rec, int32_t* out);
bool StoreField(Control* c, const PropertyRecord* rec, int32_t value);
bool IsStringType(uint32_t type);
bool HasField(const PropertyRecord* rec);

// Standard properties.
void InitStandardValues(Control* c);
void ReleaseStandardValues(Control* c);
// HM_GETPROPERTY / HM_SETPROPERTY for a standard property reaching the default
// procedure: the result slot holds a number or a host string.
ERR StandardGetRaw(HCTL control, uint16_t n, int32_t* result);
ERR StandardSetRaw(HCTL control, uint16_t n, LPARAM value);

// Applies the model's declared defaults to a new control (write route, design rules).
void ApplyDeclaredDefaults(HCTL control);

// Raises event n of the control's event list through the container's handler.
void RaiseEvent(HCTL control, int n);

}   // namespace vbhost
