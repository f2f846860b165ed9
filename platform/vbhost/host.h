// The container side of the custom-control host: loading a control library,
// creating controls of its classes, reading and writing their properties by name
// and receiving their events. Used by tstcon and by the application's control
// wrapper.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vbhost/vbapi.h"

namespace vbhost {

// A property value as a container sees it.
struct Value {
  enum Kind { Number, Real, String } kind = Number;
  int32_t number = 0;
  double real = 0;
  std::string text;   // bytes; may hold NULs
  static Value Num(int32_t n) {
    Value v;
    v.kind = Number;
    v.number = n;
    return v;
  }
  static Value Str(std::string s) {
    Value v;
    v.kind = String;
    v.text = std::move(s);
    return v;
  }
  static Value Flt(double d) {
    Value v;
    v.kind = Real;
    v.real = d;
    return v;
  }
};

constexpr ERR kNoSuchProperty = 422;   // no property of that name, or a value of the wrong kind

// The interface version this host reports (0x0300 unless changed, e.g. 0x0100).
void SetHostVersion(uint16_t version);

// Loads a control library ("quorrel.dll" or a path), runs its initialisation and
// registers its models. Returns the library's instance, or null with a reason.
HINSTANCE LoadControlLibrary(const std::string& nameOrPath, std::string* error);
const ControlModelRecord* FindModel(const std::string& className);
// Undoes LoadControlLibrary: forgets the library's models and releases it.
// False (nothing done) while a control of one of its models exists.
bool UnloadControlLibrary(HINSTANCE lib);

// Creates a control of a class as a child of parent (a top-level window of its own
// when parent is null). design: design mode (HostMode 1) instead of run mode.
// Declared defaults are applied as a host applies them to a new control when
// applyDefaults is set.
// ctrlId: the child window's dialog id.
HCTL CreateControl(const std::string& className, HWND parent, bool design, int x, int y, int width, int height,
                   bool applyDefaults = false, int ctrlId = 0);
void DestroyControl(HCTL control);
bool ControlExists(HCTL control);
// How often the control called HostMarkChanged.
int ChangeCount(HCTL control);

// Property access by name (case-insensitive) with the access bits' routing.
ERR GetProperty(HCTL control, const std::string& name, Value* out);
ERR SetProperty(HCTL control, const std::string& name, const Value& v);
// A value stored with the form that holds the control, applied as loading the
// form applies it: also to properties that are read-only at run time. Values are
// in the control's own units (twips for extents).
ERR LoadProperty(HCTL control, const std::string& name, const Value& v);
// The kind of value a property takes, and whether it is an extent in twips:
// 1 horizontal (a position or width), 2 vertical; 0 otherwise.
ERR PropertyKind(HCTL control, const std::string& name, Value::Kind* kind, int* extent);
// Index of a property by name, -1 when none.
int PropertyIndex(HCTL control, const std::string& name);
// GetProperty and SetProperty for the property at an index of the control's list,
// for a caller that looks the name up once; an index outside it gives kNoSuchProperty.
ERR GetPropertyAt(HCTL control, int index, Value* out);
ERR SetPropertyAt(HCTL control, int index, const Value& v);

// Events: every HostFireEvent of a control (own events by name, standard ones by
// their standard name), delivered before HostFireEvent returns.
using EventHandler = std::function<void(HCTL control, const std::string& eventName)>;
void SetEventHandler(EventHandler handler);

}   // namespace vbhost
