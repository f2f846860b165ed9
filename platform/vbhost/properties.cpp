// Property access by name: the model's property list, routing by access bits
// (the record's field, the control's get and set messages, or both), and the
// host's standard properties, fonts included.
#include <strings.h>

#include <cmath>
#include <cstring>

#include "platform/vbhost/hostimpl.h"

namespace vbhost {
namespace {

// Finds a property in the model's list, by name or by index, and carries a read or write to the
// place that holds it. Entries with a record go through ReadOwn and WriteOwn, which use the
// instance data, messages to the control, or both. Entries without one go to GetStandard and
// SetStandard, which work on the control's StandardValues and its window. StandardGetRaw and
// StandardSetRaw serve the default procedure by converting raw message values and then using the
// same two functions. LoadProperty and ApplyDeclaredDefaults take the write route too, but skip
// the run-time read-only check for own properties.
const char* const kStandardProperties[] = {
    "Name",     "Index",      "hWnd",           "BackColor",     "ForeColor",    "Left",     "Top",
    "Width",    "Height",     "Enabled",        "Visible",       "MousePointer", "Caption",  "FontName",
    "FontBold", "FontItalic", "FontStrikethru", "FontUnderline", "FontSize",     "TabIndex", "Parent",
    "DragMode", "DragIcon",   "BorderStyle",    "TabStop",       "Tag",
};
// A standard number is a position in the table above, so entries must keep their order. Numbers
// from this count upward have no name, and the access routes refuse them.
constexpr uint16_t kStandardPropertyCount = sizeof kStandardProperties / sizeof *kStandardProperties;

const char* const kStandardEvents[] = {
    "Click",    "DblClick", "DragDrop",  "DragOver",  "GotFocus",  "KeyDown",
    "KeyPress", "KeyUp",    "LostFocus", "MouseDown", "MouseMove", "MouseUp",
};
constexpr uint16_t kStandardEventCount = sizeof kStandardEvents / sizeof *kStandardEvents;

enum class StdKind { Number, Boolean, Real, Text };

// Decides which conversion SetStandard demands and how StandardSetRaw decodes a message value. A
// number outside the table also comes out as Number, so callers check StandardPropertyName first.
StdKind StandardKind(uint16_t n) {
  switch (n) {
    case IPROP_STD_NAME:
    case IPROP_STD_CAPTION:
    case IPROP_STD_FONTNAME:
    case IPROP_STD_TAG:
      return StdKind::Text;
    case IPROP_STD_FONTSIZE:
      return StdKind::Real;
    case IPROP_STD_ENABLED:
    case IPROP_STD_VISIBLE:
    case IPROP_STD_FONTBOLD:
    case IPROP_STD_FONTITALIC:
    case IPROP_STD_FONTSTRIKE:
    case IPROP_STD_FONTUNDER:
    case IPROP_STD_TABSTOP:
      return StdKind::Boolean;
    default:
      return StdKind::Number;
  }
}

// Used for the instance record and for message values alike, so both routes agree on the size of a
// type.
int FieldWidth(uint32_t type) {
  switch (type) {
    case DT_SHORT:
    case DT_BOOL:
    case DT_ENUM:
      return 2;
    default:
      return 4;   // 32-bit numbers and string handles
  }
}

bool ToInteger(const Value& v, int32_t* n) {
  if (v.kind == Value::Number) {
    *n = v.number;
    return true;
  }
  // The range is tested before rounding, so the conversion cannot overflow. Halves round away from
  // zero: 2.5 gives 3 and -2.5 gives -3. NaN and infinities are refused.
  if (v.kind == Value::Real && std::isfinite(v.real) && v.real >= INT32_MIN && v.real <= INT32_MAX) {
    *n = int32_t(std::lround(v.real));
    return true;
  }
  return false;
}

bool ToReal(const Value& v, double* d) {
  if (v.kind == Value::String) return false;
  *d = v.kind == Value::Real ? v.real : v.number;
  return std::isfinite(*d);
}

// Matching ignores case and the first match wins. An entry without a name is passed over, and a
// failed search returns a reference whose index is -1.
PropertyRef FindProperty(const ControlModelRecord* model, const std::string& name) {
  for (int i = 0, n = PropertyCount(model); i < n; ++i) {
    PropertyRef p = PropertyAt(model, i);
    const char* pn = p.record ? p.record->name : StandardPropertyName(p.standard);
    if (pn && strcasecmp(pn, name.c_str()) == 0) return p;
  }
  return PropertyRef{};
}

bool Designing() { return HostMode() == MODE_DESIGN; }

// ---- standard properties ----------------------------------------------------------

POINT WindowOrigin(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  POINT p{r.left, r.top};
  // A child's position is relative to its parent's client area, the coordinates SetWindowPos
  // expects for it. A window without a parent keeps screen coordinates.
  if (HWND parent = GetParent(w)) ScreenToClient(parent, &p);
  return p;
}

// The five font properties make one font; the control gets every new font
// through WM_SETFONT and the host deletes the one it replaced.
void RebuildFont(HCTL id) {
  Control* c = FindControl(id);
  if (!c || !c->window) return;
  const StandardValues& s = c->standard;
  LOGFONT lf{};
  float points = s.fontSize > 0 ? s.fontSize : 0;
  // A point is 20 twips, so size 12 becomes 240 twips, which is 16 pixels at 96 pixels per inch.
  // The negative sign asks for a character height instead of a cell height. Size 0 leaves the
  // height to the system's default.
  lf.lfHeight = -HostTwipsToPixelsY(int32_t(std::lround(points * 20.0)));
  lf.lfWeight = s.fontBold ? 700 : 400;
  lf.lfItalic = s.fontItalic ? 1 : 0;
  lf.lfUnderline = s.fontUnder ? 1 : 0;
  lf.lfStrikeOut = s.fontStrike ? 1 : 0;
  // LOGFONT was zeroed and the copy stops one byte short, so a long face name is cut but still
  // terminated.
  strncpy(lf.lfFaceName, s.fontName.c_str(), sizeof lf.lfFaceName - 1);
  LOGFONT oem{};
  // InitStandardValues takes its face name from the stock OEM font. Comparing with that font keeps
  // the OEM character set when only the size or a style changes.
  bool oemFace = GetObjectFont(GetStockObject(OEM_FIXED_FONT), &oem) && strcasecmp(oem.lfFaceName, lf.lfFaceName) == 0;
  lf.lfCharSet = oemFace ? OEM_CHARSET : ANSI_CHARSET;
  HFONT font = CreateFontIndirect(&lf);
  if (!font) return;
  // The order matters: the new font is recorded and sent before the old one is deleted, so the
  // control is not left using a deleted font. The old handle sits in a local because c may be gone
  // once SendMessage returns.
  HFONT old = c->standard.font;
  c->standard.font = font;
  SendMessage(c->window, WM_SETFONT, WPARAM(IdFromHandle(font)), 1);
  if (old) DeleteObject(old);
}

Value GetStandard(Control* c, uint16_t n) {
  const StandardValues& s = c->standard;
  switch (n) {
    case IPROP_STD_NAME:
      return Value::Str(s.name);
    case IPROP_STD_INDEX:
      return Value::Num(s.index);
    case IPROP_STD_HWND:
      return Value::Num(int32_t(IdFromHandle(c->window)));
    case IPROP_STD_LEFT:
      return Value::Num(HostPixelsToTwipsX(int16_t(WindowOrigin(c->window).x)));
    case IPROP_STD_TOP:
      return Value::Num(HostPixelsToTwipsY(int16_t(WindowOrigin(c->window).y)));
    case IPROP_STD_FONTNAME:
      return Value::Str(s.fontName);
    case IPROP_STD_FONTSIZE:
      return Value::Flt(s.fontSize);
    case IPROP_STD_FONTBOLD:
      return Value::Num(s.fontBold);
    case IPROP_STD_FONTITALIC:
      return Value::Num(s.fontItalic);
    case IPROP_STD_FONTSTRIKE:
      return Value::Num(s.fontStrike);
    case IPROP_STD_FONTUNDER:
      return Value::Num(s.fontUnder);
    case IPROP_STD_TABSTOP:
      return Value::Num(s.tabStop);
    case IPROP_STD_TAG:
      return Value::Str(s.tag);
  }
  // The remaining properties are only remembered. One that was never written reads as an empty
  // value of its kind.
  auto it = s.others.find(n);
  if (it != s.others.end()) return it->second;
  switch (StandardKind(n)) {
    case StdKind::Text:
      return Value::Str("");
    case StdKind::Real:
      return Value::Flt(0);
    default:
      return Value::Num(0);
  }
}

ERR SetStandard(HCTL id, uint16_t n, const Value& v) {
  Control* c = FindControl(id);
  if (!c) return ERR_HOST_NOSUCHPROP;
  StdKind kind = StandardKind(n);
  int32_t number = 0;
  double real = 0;
  // The value is converted before anything is changed, so one of the wrong kind leaves the control
  // as it was. Text properties take only strings, and the others refuse strings.
  if (kind == StdKind::Text   ? v.kind != Value::String
      : kind == StdKind::Real ? !ToReal(v, &real)
                              : !ToInteger(v, &number))
    return ERR_HOST_NOSUCHPROP;
  // Booleans are kept as -1 or 0, so writing 1 to FontBold reads back as -1.
  int16_t flag = number ? -1 : 0;
  StandardValues& s = c->standard;
  switch (n) {
    case IPROP_STD_HWND:
      return ERR_HOST_READONLY;
    case IPROP_STD_NAME:
      if (!Designing()) return ERR_HOST_READONLY;
      s.name = v.text;
      return 0;
    case IPROP_STD_INDEX:
      if (!Designing()) return ERR_HOST_READONLY;
      s.index = number;
      return 0;
    case IPROP_STD_LEFT:
    case IPROP_STD_TOP: {
      // Both coordinates are read and one is replaced, so setting Left keeps Top. SWP_NOSIZE makes
      // the zero width and height irrelevant.
      POINT p = WindowOrigin(c->window);
      int16_t px = n == IPROP_STD_LEFT ? HostTwipsToPixelsX(number) : HostTwipsToPixelsY(number);
      (n == IPROP_STD_LEFT ? p.x : p.y) = px;
      SetWindowPos(c->window, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case IPROP_STD_FONTNAME:
      s.fontName = v.text;
      break;
    case IPROP_STD_FONTSIZE:
      s.fontSize = float(real < 0 ? 0 : real);
      break;
    case IPROP_STD_FONTBOLD:
      s.fontBold = flag;
      break;
    case IPROP_STD_FONTITALIC:
      s.fontItalic = flag;
      break;
    case IPROP_STD_FONTSTRIKE:
      s.fontStrike = flag;
      break;
    case IPROP_STD_FONTUNDER:
      s.fontUnder = flag;
      break;
    case IPROP_STD_TABSTOP:
      s.tabStop = flag;
      return 0;
    case IPROP_STD_TAG:
      s.tag = v.text;
      return 0;
    default:
      // Stored under its own kind, so a later read returns the converted value: a Real 2.6 written
      // to a Number property reads as 3.
      s.others[n] = kind == StdKind::Text   ? v
                    : kind == StdKind::Real ? Value::Flt(real)
                                            : Value::Num(kind == StdKind::Boolean ? flag : number);
      return 0;
  }
  // Only the font properties leave the switch with break; the other cases have already returned.
  RebuildFont(id);
  return 0;
}

// ---- own properties ---------------------------------------------------------------

ERR ReadOwn(HCTL id, const PropertyRef& p, Value* out) {
  uint32_t flags = p.record->flags, type = flags & PF_datatype;
  // Design mode may read properties that are barred at run time.
  if (!Designing() && (flags & PF_fNoRuntimeR)) return ERR_HOST_WRITEONLY;
  Control* c = FindControl(id);
  // The field wins when both read bits are set; the control is asked only when PF_fGetData is
  // absent.
  if (flags & PF_fGetData) {
    int32_t raw = 0;
    if (!ReadField(c, p.record, &raw)) return ERR_HOST_NOSUCHPROP;
    if (IsStringType(type)) {
      std::string text;
      PeekString(uint32_t(raw), &text);
      *out = Value::Str(text);
    } else {
      *out = Value::Num(raw);
    }
    return 0;
  }
  if (!(flags & PF_fGetMsg)) return ERR_HOST_WRITEONLY;
  // The control writes 16 or 32 bits, or a string handle, into the slot.
  int32_t slot[2] = {0, 0};
  ERR e = SendMessage(c->window, HM_GETPROPERTY, WPARAM(p.index), reinterpret_cast<LPARAM>(slot));
  // A nonzero reply is the control's error code, and the slot is then not interpreted.
  if (e) return e;
  // A string handle in the slot now belongs to the host, and TakeString frees it. 16-bit values
  // are sign-extended: a control that writes 0xFFFF leaves 65535 in the cleared slot, which must
  // read as -1.
  if (IsStringType(type)) {
    std::string text;
    TakeString(uint32_t(slot[0]), &text);
    *out = Value::Str(std::move(text));
  } else {
    *out = Value::Num(FieldWidth(type) == 2 ? int16_t(slot[0] & 0xFFFF) : slot[0]);
  }
  return 0;
}

// Checks come first, then the field is stored, then the control is told. With both write bits set
// the control finds the new value already in its record when the message arrives. An error reply
// is passed on, but the stored field is not restored.
ERR WriteOwn(HCTL id, const PropertyRef& p, const Value& v, bool applyingDefault) {
  uint32_t flags = p.record->flags, type = flags & PF_datatype;
  bool isString = IsStringType(type);
  int32_t number = 0;
  if (isString ? v.kind != Value::String : !ToInteger(v, &number)) return ERR_HOST_NOSUCHPROP;
  // applyingDefault is also set by LoadProperty, so values stored with a form reach properties
  // that are read-only at run time.
  if (!applyingDefault && !Designing() && (flags & PF_fNoRuntimeW)) return ERR_HOST_READONLY;
  if (!(flags & (PF_fSetData | PF_fSetMsg))) return ERR_HOST_READONLY;
  // A counted string holds at most 65535 bytes; cutting it short would lose data.
  if (type == DT_HLSTR && v.text.size() > 0xFFFF) return 7;
  Control* c = FindControl(id);

  if (flags & PF_fSetData) {
    if (isString) {
      uint32_t h = type == DT_HLSTR ? HostMakeCountedString(v.text.data(), uint16_t(v.text.size()))
                                    : HostMakeString(OwnerSegmentOf(id), v.text.c_str());
      if (!h) return 7;
      int32_t old = 0;
      ReadField(c, p.record, &old);
      // The old string is freed only after the new handle is stored. If the field does not fit the
      // record, the new string is freed and the old one stays.
      if (!StoreField(c, p.record, int32_t(h))) {
        FreeAnyString(h);
        return ERR_HOST_NOSUCHPROP;
      }
      FreeAnyString(uint32_t(old));
    } else if (!StoreField(c, p.record, number)) {
      return ERR_HOST_NOSUCHPROP;
    }
  }
  if (!(flags & PF_fSetMsg)) return 0;

  std::string text = v.text;   // the control may keep pointers only for the call
  HLSTR counted = 0;
  LPARAM lp;
  if (type == DT_HSZ) {
    lp = reinterpret_cast<LPARAM>(text.c_str());
  } else if (type == DT_HLSTR) {
    // A host reporting VB100_VERSION passes a plain pointer even for counted strings.
    // DefaultSetProperty makes the same choice when it reads lp, so the two must change together.
    if (HostVersion() == VB100_VERSION) {
      lp = reinterpret_cast<LPARAM>(text.c_str());
    } else {
      counted = HostMakeCountedString(text.data(), uint16_t(text.size()));
      if (!counted) return 7;
      lp = LPARAM(counted);
    }
  } else {
    lp = FieldWidth(type) == 2 ? LPARAM(int16_t(number)) : LPARAM(number);
  }
  ERR e = SendMessage(c->window, HM_SETPROPERTY, WPARAM(p.index), lp);
  // The handle is lent for the call only; a control that wants to keep the text must copy it, as
  // DefaultSetProperty does.
  if (counted) HostFreeCountedString(counted);
  return e;
}

// A property found by name or by index, read or written with the access bits' routing.
ERR ReadRouted(HCTL id, Control* c, const PropertyRef& p, Value* out) {
  if (p.index < 0) return ERR_HOST_NOSUCHPROP;
  if (!p.record) {
    // A list can hold a standard number beyond the name table; such an entry is treated as absent.
    if (!StandardPropertyName(p.standard)) return ERR_HOST_NOSUCHPROP;
    *out = GetStandard(c, p.standard);
    return 0;
  }
  return ReadOwn(id, p, out);
}

ERR WriteRouted(HCTL id, const PropertyRef& p, const Value& v) {
  if (p.index < 0) return ERR_HOST_NOSUCHPROP;
  if (!p.record) return StandardPropertyName(p.standard) ? SetStandard(id, p.standard, v) : ERR_HOST_NOSUCHPROP;
  return WriteOwn(id, p, v, false);
}

// Entry index of the control's property list; none outside the list.
PropertyRef Listed(const Control* c, int index) {
  // PropertyAt does no range check, so the index is tested here against the count kept with the
  // control, without walking the list again.
  return index >= 0 && index < c->propertyCount ? PropertyAt(c->model, index) : PropertyRef{};
}

}   // namespace

// ---- the lists ------------------------------------------------------------------------

int PropertyCount(const ControlModelRecord* model) {
  int n = 0;
  // The list ends at the first entry with neither record nor standard number. A missing model or
  // list counts as empty.
  if (model && model->npproplist)
    while (model->npproplist[n].record || model->npproplist[n].standard) ++n;
  return n;
}

PropertyRef PropertyAt(const ControlModelRecord* model, int index) {
  // The caller must pass a model with a list and an index below PropertyCount.
  const PropertyEntry& e = model->npproplist[index];
  PropertyRef p;
  p.index = index;
  p.record = e.record;
  // Standard entries count down from 0xFFFF: 0xFFFF is number 0 and 0xFFFE is number 1. This keeps
  // number 0 distinct from the zero entry that ends the list.
  p.standard = e.record ? 0 : uint16_t(0xFFFF - e.standard);
  return p;
}

const char* StandardPropertyName(uint16_t n) { return n < kStandardPropertyCount ? kStandardProperties[n] : nullptr; }

const char* StandardEventName(uint16_t n) { return n < kStandardEventCount ? kStandardEvents[n] : nullptr; }

const char* EventName(const ControlModelRecord* model, int n) {
  if (!model || !model->npeventlist || n < 0) return nullptr;
  // The list is walked instead of indexed because n comes from the control and may lie beyond the
  // end marker.
  for (int i = 0;; ++i) {
    const EventEntry& e = model->npeventlist[i];
    if (!e.record && !e.standard) return nullptr;
    if (i == n) return e.record ? e.record->name : StandardEventName(uint16_t(0xFFFF - e.standard));
  }
}

int StandardEventIndex(const ControlModelRecord* model, uint16_t n) {
  if (!model || !model->npeventlist) return -1;
  for (int i = 0;; ++i) {
    const EventEntry& e = model->npeventlist[i];
    if (!e.record && !e.standard) return -1;
    // Own events are skipped but still counted, so the result is a position that RaiseEvent
    // accepts.
    if (!e.record && e.standard == StdEntry(n)) return i;
  }
}

// ---- fields -------------------------------------------------------------------------

bool IsStringType(uint32_t type) { return type == DT_HSZ || type == DT_HLSTR; }

bool HasField(const PropertyRecord* rec) {
  // Offset 0 is ambiguous: it may be the record's first field or no field at all. There the data
  // bits decide.
  return rec && (rec->offset != 0 || (rec->flags & (PF_fGetData | PF_fSetData)));
}

bool ReadField(Control* c, const PropertyRecord* rec, int32_t* out) {
  int width = FieldWidth(rec->flags & PF_datatype);
  // The whole field must lie inside the instance record. With 10 bytes, a 2-byte field at offset 8
  // fits, while a 4-byte field there would end at 12 and is refused. A null control is refused
  // here too.
  if (!c || rec->offset + width > c->model->cbCtlExtra) return false;
  // The offset may not be aligned for the type, so the value is copied by bytes.
  const uint8_t* at = c->data.get() + rec->offset;
  if (width == 2) {
    int16_t v;
    memcpy(&v, at, 2);
    *out = v;
  } else {
    memcpy(out, at, 4);
  }
  return true;
}

bool StoreField(Control* c, const PropertyRecord* rec, int32_t value) {
  int width = FieldWidth(rec->flags & PF_datatype);
  if (!c || rec->offset + width > c->model->cbCtlExtra) return false;
  uint8_t* at = c->data.get() + rec->offset;
  if (width == 2) {
    // Only the low 16 bits are kept: 70000 is stored as 4464.
    int16_t v = int16_t(value);
    memcpy(at, &v, 2);
  } else {
    memcpy(at, &value, 4);
  }
  return true;
}

// ---- standard values ----------------------------------------------------------------

void InitStandardValues(Control* c) {
  StandardValues& s = c->standard;
  s.name = c->model->npszDefCtlName ? c->model->npszDefCtlName : "";
  // A control starts with the system's fixed-pitch font; describe that one.
  LOGFONT lf{};
  if (GetObjectFont(GetStockObject(OEM_FIXED_FONT), &lf) && lf.lfFaceName[0]) {
    s.fontName = lf.lfFaceName;
    // The reverse of the conversion in RebuildFont: a height of 12 pixels at 96 per inch is 180
    // twips, or 9 points. The sign of lfHeight is dropped first.
    s.fontSize = float(HostPixelsToTwipsY(int16_t(std::abs(lf.lfHeight)))) / 20.0f;
    s.fontBold = lf.lfWeight >= 700 ? -1 : 0;
    s.fontItalic = lf.lfItalic ? -1 : 0;
    s.fontUnder = lf.lfUnderline ? -1 : 0;
    s.fontStrike = lf.lfStrikeOut ? -1 : 0;
  } else {
    s.fontName = "Terminal";
    s.fontSize = 12;
  }
}

void ReleaseStandardValues(Control* c) {
  // RebuildFont deletes each font it replaces, so at most the last one is left here. Clearing the
  // handle keeps a second call from deleting it again.
  if (c->standard.font) DeleteObject(c->standard.font);
  c->standard.font = nullptr;
}

ERR StandardGetRaw(HCTL control, uint16_t n, int32_t* result) {
  Control* c = FindControl(control);
  if (!c || !StandardPropertyName(n)) return ERR_HOST_NOSUCHPROP;
  Value v = GetStandard(c, n);
  if (v.kind == Value::String) {
    // Text goes out as a newly made host string, not as a pointer into the control's values.
    HSZ h = HostMakeString(OwnerSegmentOf(control), v.text.c_str());
    if (!h) return 7;
    *result = int32_t(h);
  } else if (v.kind == Value::Real) {
    // A Real travels as the bits of a 32-bit float, so 12.0 puts 0x41400000 in the slot.
    // StandardSetRaw reads it back the same way.
    float f = float(v.real);
    memcpy(result, &f, 4);
  } else {
    *result = v.number;
  }
  return 0;
}

ERR StandardSetRaw(HCTL control, uint16_t n, LPARAM value) {
  if (!StandardPropertyName(n)) return ERR_HOST_NOSUCHPROP;
  switch (StandardKind(n)) {
    case StdKind::Text: {
      const char* text = reinterpret_cast<const char*>(value);
      // A null pointer sets an empty text. The write still goes through SetStandard, so Name stays
      // read-only outside design mode.
      return SetStandard(control, n, Value::Str(text ? text : ""));
    }
    case StdKind::Real: {
      int32_t bits = int32_t(value);
      float f;
      memcpy(&f, &bits, 4);
      return SetStandard(control, n, Value::Flt(f));
    }
    default:
      return SetStandard(control, n, Value::Num(int32_t(value)));
  }
}

void ApplyDeclaredDefaults(HCTL control) {
  Control* c = FindControl(control);
  if (!c) return;
  const ControlModelRecord* model = c->model;
  for (int i = 0, n = PropertyCount(model); i < n; ++i) {
    PropertyRef p = PropertyAt(model, i);
    // Standard properties and own ones without a declared default keep their initial values.
    if (!p.record || !(p.record->flags & PF_fDefVal)) continue;
    Value v;
    if (IsStringType(p.record->flags & PF_datatype)) {
      const char* text = reinterpret_cast<const char*>(p.record->defaultValue);
      v = Value::Str(text ? text : "");
    } else {
      v = Value::Num(int32_t(p.record->defaultValue));
    }
    WriteOwn(control, p, v, true);
    // Writing a default may send HM_SETPROPERTY, and the control may destroy itself while handling
    // it. Errors from single defaults are ignored, so the remaining ones are still applied.
    if (!FindControl(control)) return;
  }
}

// ---- by name --------------------------------------------------------------------------

ERR LoadProperty(HCTL control, const std::string& name, const Value& v) {
  Control* c = FindControl(control);
  if (!c) return ERR_HOST_NOSUCHPROP;
  PropertyRef p = FindProperty(c->model, name);
  if (p.index < 0) return ERR_HOST_NOSUCHPROP;
  if (p.record) return WriteOwn(control, p, v, true);
  if (!StandardPropertyName(p.standard)) return ERR_HOST_NOSUCHPROP;
  int32_t number = 0;
  // Name and Index are set directly because SetStandard refuses them outside design mode. The rest
  // follow its rules, so hWnd stays read-only here as well.
  switch (p.standard) {
    case IPROP_STD_NAME:
      if (v.kind != Value::String) return ERR_HOST_NOSUCHPROP;
      c->standard.name = v.text;
      return 0;
    case IPROP_STD_INDEX:
      if (!ToInteger(v, &number)) return ERR_HOST_NOSUCHPROP;
      c->standard.index = number;
      return 0;
    default:
      return SetStandard(control, p.standard, v);
  }
}

ERR PropertyKind(HCTL control, const std::string& name, Value::Kind* kind, int* extent) {
  Control* c = FindControl(control);
  if (!c) return ERR_HOST_NOSUCHPROP;
  PropertyRef p = FindProperty(c->model, name);
  if (p.index < 0) return ERR_HOST_NOSUCHPROP;
  Value::Kind k = Value::Number;
  int e = 0;
  if (p.record) {
    uint32_t type = p.record->flags & PF_datatype;
    if (IsStringType(type)) k = Value::String;
    // Own properties show an extent through their data type, standard ones through their number:
    // Width gives Number with extent 1, Height gives Number with extent 2.
    e = type == DT_XPOS ? 1 : type == DT_YPOS ? 2 : 0;
  } else {
    if (!StandardPropertyName(p.standard)) return ERR_HOST_NOSUCHPROP;
    StdKind sk = StandardKind(p.standard);
    k = sk == StdKind::Text ? Value::String : sk == StdKind::Real ? Value::Real : Value::Number;
    if (p.standard == IPROP_STD_LEFT || p.standard == IPROP_STD_WIDTH) e = 1;
    if (p.standard == IPROP_STD_TOP || p.standard == IPROP_STD_HEIGHT) e = 2;
  }
  // Either result pointer may be null when the caller needs only the other.
  if (kind) *kind = k;
  if (extent) *extent = e;
  return 0;
}

int PropertyIndex(HCTL control, const std::string& name) {
  Control* c = FindControl(control);
  // A control that no longer exists gives the same -1 as an unknown name.
  return c ? FindProperty(c->model, name).index : -1;
}

ERR GetProperty(HCTL control, const std::string& name, Value* out) {
  Control* c = FindControl(control);
  // c is passed on because nothing between the lookup and its use calls into the control.
  return c ? ReadRouted(control, c, FindProperty(c->model, name), out) : ERR_HOST_NOSUCHPROP;
}

ERR SetProperty(HCTL control, const std::string& name, const Value& v) {
  Control* c = FindControl(control);
  return c ? WriteRouted(control, FindProperty(c->model, name), v) : ERR_HOST_NOSUCHPROP;
}

// ---- by index -------------------------------------------------------------------------

ERR GetPropertyAt(HCTL control, int index, Value* out) {
  Control* c = FindControl(control);
  return c ? ReadRouted(control, c, Listed(c, index), out) : ERR_HOST_NOSUCHPROP;
}

ERR SetPropertyAt(HCTL control, int index, const Value& v) {
  Control* c = FindControl(control);
  // An index outside the list becomes an empty reference, which WriteRouted turns into the same
  // error as an unknown name.
  return c ? WriteRouted(control, Listed(c, index), v) : ERR_HOST_NOSUCHPROP;
}

}   // namespace vbhost
