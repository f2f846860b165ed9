// Events and the default control procedure: own events raised by the control,
// the standard events the host derives from window messages, and the default
// handling of the host messages.
#include <cstring>

#include "platform/vbhost/hostimpl.h"

namespace vbhost {
namespace {

// Turns window messages and control calls into container events, and supplies the default property
// handling. HostDefaultProc splits the traffic: property and help messages go to their helpers
// here, other host messages end with 0, and the remaining window messages raise standard events
// before DefWindowProc runs. Events from the control and from messages meet in RaiseEvent, which
// finds the name in the model's event list and calls the single handler kept in this static. A
// handler may destroy the control, so the event loop looks the control up again by handle for each
// event.
EventHandler& Handler() {
  static EventHandler handler;
  return handler;
}

// Window messages that raise standard events, in the order they are raised.
struct MessageEvents {
  UINT message;
  // An unfilled slot is 0, which is also a position in the event name table (Click), so count
  // decides how many slots are read.
  uint16_t events[2];
  int count;
};
constexpr MessageEvents kMessageEvents[] = {
    {WM_KEYDOWN, {IEVENT_STD_KEYDOWN}, 1},
    {WM_CHAR, {IEVENT_STD_KEYPRESS}, 1},
    {WM_KEYUP, {IEVENT_STD_KEYUP}, 1},
    {WM_LBUTTONDOWN, {IEVENT_STD_MOUSEDOWN}, 1},
    {WM_MOUSEMOVE, {IEVENT_STD_MOUSEMOVE}, 1},
    {WM_LBUTTONUP, {IEVENT_STD_MOUSEUP, IEVENT_STD_CLICK}, 2},
    {WM_LBUTTONDBLCLK, {IEVENT_STD_DBLCLICK}, 1},
    {WM_SETFOCUS, {IEVENT_STD_GOTFOCUS}, 1},
    {WM_KILLFOCUS, {IEVENT_STD_LOSTFOCUS}, 1},
};

void RaiseStandardEvents(HCTL control, UINT msg) {
  for (const MessageEvents& me : kMessageEvents) {
    if (me.message != msg) continue;
    for (int i = 0; i < me.count; ++i) {
      Control* c = FindControl(control);
      if (!c) return;   // an earlier handler destroyed the control
      // Standard numbers become positions in the model's own event list. A model that lists Click
      // but not MouseUp gets only Click from WM_LBUTTONUP.
      int n = StandardEventIndex(c->model, me.events[i]);
      if (n >= 0) RaiseEvent(control, n);
    }
    return;
  }
}

PropertyRef PropertyByNumber(Control* c, WPARAM number) {
  if (!c || number >= PropertyCount(c->model)) return PropertyRef{};
  return PropertyAt(c->model, number);
}

LRESULT DefaultGetProperty(HCTL control, WPARAM number, LPARAM lp) {
  Control* c = FindControl(control);
  PropertyRef p = PropertyByNumber(c, number);
  if (p.index < 0 || !lp) return 0;
  if (!p.record) return StandardGetRaw(control, p.standard, reinterpret_cast<int32_t*>(lp));
  // A property without a field leaves the caller's slot untouched and still reports 0.
  if (!HasField(p.record)) return 0;
  int32_t raw = 0;
  if (!ReadField(c, p.record, &raw)) return 0;
  uint32_t type = p.record->flags & PF_datatype;
  if (IsStringType(type)) {
    // The caller frees what it reads, so it gets a copy of the stored string.
    std::string text;
    PeekString(uint32_t(raw), &text);
    raw = int32_t(type == DT_HLSTR ? HostMakeCountedString(text.data(), uint16_t(text.size()))
                                   : HostMakeString(OwnerSegmentOf(control), text.c_str()));
  }
  if (type == DT_SHORT || type == DT_BOOL || type == DT_ENUM) {
    // Only two bytes are written for the 16-bit types, so the upper half of a 32-bit slot keeps
    // what the caller put there.
    int16_t v = int16_t(raw);
    memcpy(reinterpret_cast<void*>(lp), &v, 2);
  } else {
    memcpy(reinterpret_cast<void*>(lp), &raw, 4);
  }
  return 0;
}

LRESULT DefaultSetProperty(HCTL control, WPARAM number, LPARAM lp) {
  Control* c = FindControl(control);
  PropertyRef p = PropertyByNumber(c, number);
  if (p.index < 0) return 0;
  if (!p.record) return StandardSetRaw(control, p.standard, lp);
  // With PF_fSetData, WriteOwn has stored the field before it sends the message.
  if (!HasField(p.record) || (p.record->flags & PF_fSetData)) return 0;
  uint32_t type = p.record->flags & PF_datatype;
  if (!IsStringType(type)) {
    StoreField(c, p.record, int32_t(lp));
    return 0;
  }
  uint32_t h;
  // This test must match the one in WriteOwn: for VB100_VERSION lp is a plain char pointer,
  // otherwise a counted string handle.
  if (type == DT_HLSTR && HostVersion() != VB100_VERSION) {
    std::string bytes;
    PeekString(uint32_t(lp), &bytes);
    h = HostMakeCountedString(bytes.data(), uint16_t(bytes.size()));
  } else {
    const char* text = reinterpret_cast<const char*>(lp);
    h = HostMakeString(OwnerSegmentOf(control), text ? text : "");
  }
  if (!h) return 7;
  // The old handle is read before the field is overwritten and freed only after the new one is in
  // place.
  int32_t old = 0;
  ReadField(c, p.record, &old);
  StoreField(c, p.record, int32_t(h));
  FreeAnyString(uint32_t(old));
  return 0;
}

// Help for the host's own properties comes from the host's help file.
LRESULT DefaultHelp(HCTL control, HWND w, WPARAM wp) {
  constexpr int kHelpProperty = 1;
  Control* c = FindControl(control);
  // The low byte of wp is the kind of help and the bits above it the property number: 0x0301 asks
  // about property 3.
  if (!c || (wp & 0xFF) != kHelpProperty) return 0;
  PropertyRef p = PropertyByNumber(c, wp >> 8);
  if (p.index < 0 || p.record) return 0;
  if (const char* name = StandardPropertyName(p.standard)) WinHelp(w, "quorrel.hlp", HELP_KEY, name);
  return 0;
}

}   // namespace

void SetEventHandler(EventHandler handler) { Handler() = std::move(handler); }

void RaiseEvent(HCTL control, int n) {
  Control* c = FindControl(control);
  if (!c) return;
  const char* name = EventName(c->model, n);
  if (!name) return;
  // A copy: the handler may replace itself, or destroy the control.
  EventHandler handler = Handler();
  // An own event's name points into the model's record, so the handler gets its own copy.
  std::string eventName = name;
  if (handler) handler(control, eventName);
}

}   // namespace vbhost

using namespace vbhost;

extern "C" {

ERR HostFireEvent(HCTL control, uint16_t event, void* args) {
  // The event argument is a position in the model's event list, not a standard number.
  RaiseEvent(control, event);
  return 0;
}

LRESULT HostDefaultProc(HCTL control, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case HM_GETPROPERTY:
      return DefaultGetProperty(control, wp, lp);
    case HM_SETPROPERTY:
      return DefaultSetProperty(control, wp, lp);
    case HM_HELP:
      return DefaultHelp(control, w, wp);
  }
  constexpr UINT kFirstHostMessage = 0x1000, kLastHostMessage = 0x10FF;
  if (msg >= kFirstHostMessage && msg <= kLastHostMessage) return 0;
  RaiseStandardEvents(control, msg);
  // A handler may have destroyed the window while the events were raised.
  return IsWindow(w) ? DefWindowProc(w, msg, wp, lp) : 0;
}

}   // extern "C"
