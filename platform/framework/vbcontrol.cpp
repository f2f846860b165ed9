// Custom controls: control files loaded by name with a use count, the
// templates' initial values, and the property wrapper with its last error.
#include "platform/framework/vbcontrol.h"

#include <map>

#include <strings.h>

namespace {

// One loaded control file. Between calls each entry in the map has a loaded instance and at least
// one use; a count of 0 exists only while LoadVBXFile or UnloadVBXFile is at work.
struct LoadedFile {
  HINSTANCE instance = nullptr;
  int uses = 0;
};

// The map is made on the first call, so it is ready even for code that runs during static
// initialisation.
std::map<std::string, LoadedFile>& Loaded() {
  static std::map<std::string, LoadedFile> m;
  return m;
}

// Keyed by the instance's id. Only the pointer and the count are kept, so a registered list must
// live as long as it can be looked up.
std::map<uint32_t, std::pair<const DialogInitResource*, int>>& Inits() {
  static std::map<uint32_t, std::pair<const DialogInitResource*, int>> m;
  return m;
}

// Must stay at or below 32, the range that CreateFromText takes as failure.
constexpr UINT kFileNotFound = 2;

// "QUORREL.DLL", "quorrel.dll" and "libquorrel.so" are one file.
std::string FileKey(const char* name) {
  // The folder is dropped too, so files of the same name in two folders share one key and one use
  // count.
  std::string n = name;
  if (size_t slash = n.find_last_of("/\\"); slash != std::string::npos) n = n.substr(slash + 1);
  // The cast matters because tolower is undefined for negative values, which a plain char may
  // hold.
  for (char& c : n) c = char(tolower((unsigned char)c));
  if (n.size() > 4 && n.ends_with(".dll")) n.resize(n.size() - 4);
  // Cuts at the first ".so", so a version after it goes as well: "libquorrel.so.1" becomes
  // "quorrel". The lib prefix is removed only for such names, and "lib.so" stays "lib" so that the
  // key is not empty.
  if (size_t so = n.find(".so"); so != std::string::npos && so > 0) {
    n.resize(so);
    if (n.starts_with("lib") && n.size() > 3) n = n.substr(3);
  }
  return n;
}   // the failure code of a file that cannot be loaded

}   // namespace

// Loads the file on its first use and only counts after that. Each success must be matched by one
// UnloadVBXFile with a name that gives the same key.
UINT LoadVBXFile(const char* fileName) {
  if (!fileName || !*fileName) return kFileNotFound;
  std::string key = FileKey(fileName);
  // Adds an entry with no uses when the key is new, which is what the test below recognises.
  LoadedFile& f = Loaded()[key];
  if (f.uses == 0) {
    std::string why;
    f.instance = vbhost::LoadControlLibrary(fileName, &why);
    if (!f.instance) {
      // Without this, UnloadVBXFile would find an entry for a file that was never loaded. The
      // reference f is dead from here on.
      Loaded().erase(key);
      return kFileNotFound;
    }
  }
  ++f.uses;
  return IdFromHandle(f.instance);
}

// Gives back one use; the file itself goes with the last one. True also when other uses remain,
// false for an unknown name or when the host refuses to unload.
bool UnloadVBXFile(const char* fileName) {
  if (!fileName) return false;
  auto it = Loaded().find(FileKey(fileName));
  if (it == Loaded().end()) return false;
  if (--it->second.uses > 0) return true;
  bool ok = vbhost::UnloadControlLibrary(it->second.instance);
  if (!ok) {   // a control of the file still exists: it stays loaded for it
    // Puts back the use just taken, so that the entry still matches the loaded file and a later
    // call can try again.
    it->second.uses = 1;
    return false;
  }
  Loaded().erase(it);
  return true;
}

// A second registration for the same instance replaces the first.
void RegisterDialogInit(HINSTANCE inst, const DialogInitResource* list, int count) {
  Inits()[IdFromHandle(inst)] = {list, count};
}

// Returns a pointer into the registered list, the first entry with that id. Null covers both an
// instance without a list and a template without initial values.
const DialogInitResource* FindDialogInit(HINSTANCE inst, int templateId) {
  auto it = Inits().find(IdFromHandle(inst));
  if (it == Inits().end()) return nullptr;
  for (int i = 0; i < it->second.second; i++)
    if (it->second.first[i].templateId == templateId) return &it->second.first[i];
  return nullptr;
}

// ---- the wrapper --------------------------------------------------------------------------

namespace {

// The one handler the host has goes to the handler of each control that set one.
std::map<HCTL, CVBControl::EventHandler>& EventHandlers() {
  static std::map<HCTL, CVBControl::EventHandler> handlers;
  return handlers;
}

}   // namespace

CVBControl::~CVBControl() { Destroy(); }

// Needs an existing control, because handlers are kept by its handle; before Create the call has
// no effect. An empty handler removes the one set before.
void CVBControl::SetEventHandler(EventHandler handler) {
  if (!m_hCtl) return;
  // The host takes a single handler, so one dispatcher is installed for the whole process. It
  // finds the control's own handler by handle and drops events of controls that have none.
  static bool installed = false;
  if (!installed) {
    installed = true;
    vbhost::SetEventHandler([](HCTL control, const std::string& name) {
      auto it = EventHandlers().find(control);
      if (it == EventHandlers().end()) return;
      EventHandler h = it->second;   // the handler may replace itself
      h(name);
    });
  }
  if (handler)
    EventHandlers()[m_hCtl] = std::move(handler);
  else
    EventHandlers().erase(m_hCtl);
}

// Refuses when the object already holds a control. m_strLibrary is left alone, so a control made
// directly through here does not unload a file when it is destroyed.
bool CVBControl::Create(const char* className, HWND parent, const RECT& rect, int id) {
  if (m_hCtl || !className) return false;
  m_hCtl = vbhost::CreateControl(className, parent, false, rect.left, rect.top, rect.right - rect.left,
                                 rect.bottom - rect.top, true, id);
  return m_hCtl != 0;
}

// Takes "library;class" and ignores anything after a second semicolon: "a.vbx;Button;x" loads
// a.vbx and creates a Button.
bool CVBControl::CreateFromText(const char* text, HWND parent, const RECT& rect, int id) {
  std::string t = text ? text : "";
  size_t semi = t.find(';');
  if (semi == std::string::npos || semi == 0) return false;
  std::string library = t.substr(0, semi);
  std::string rest = t.substr(semi + 1);
  std::string className = rest.substr(0, rest.find(';'));
  // The class name is tested before the load, so a text without one does not take a use of the
  // file.
  if (className.empty() || LoadVBXFile(library.c_str()) <= 32) return false;
  m_strLibrary = library;
  if (Create(className.c_str(), parent, rect, id)) return true;
  // Gives back the use taken above, since no control came of it.
  UnloadVBXFile(m_strLibrary.c_str());
  m_strLibrary.clear();
  return false;
}

void CVBControl::Destroy() {
  // The handler goes first, so that events sent while the control is being destroyed no longer
  // reach it.
  if (m_hCtl) EventHandlers().erase(m_hCtl);
  // The control may be gone already while its handle is still kept here. It has to go before the
  // file is unloaded, because a file with a living control refuses.
  if (m_hCtl && vbhost::ControlExists(m_hCtl)) vbhost::DestroyControl(m_hCtl);
  m_hCtl = 0;
  if (!m_strLibrary.empty()) UnloadVBXFile(m_strLibrary.c_str());
  m_strLibrary.clear();
}

HWND CVBControl::GetSafeHwnd() const { return m_hCtl ? HostControlWindow(m_hCtl) : nullptr; }

bool CVBControl::IsAlive() const { return m_hCtl && vbhost::ControlExists(m_hCtl); }

// Clears the last error and says whether name is a property taking kind.
bool CVBControl::Check(const char* name, vbhost::Value::Kind kind, bool* extentX, bool* extentY) {
  m_nError = 0;
  vbhost::Value::Kind have;
  int extent = 0;
  // The order counts: have is set only once PropertyKind has returned 0. Kinds must match exactly,
  // so a number asked for as a string is reported as no such property.
  if (!IsAlive() || !name || vbhost::PropertyKind(m_hCtl, name, &have, &extent) != 0 || have != kind) {
    m_nError = kNoSuchProperty;
    return false;
  }
  // Extent 1 marks a horizontal measure and 2 a vertical one; any other value means a plain number
  // without conversion.
  if (extentX) *extentX = extent == 1;
  if (extentY) *extentY = extent == 2;
  return true;
}

// A read of a property of that kind: false, with the last error set, when the
// name, the index or what the control answers does not fit.
bool CVBControl::Read(const char* name, vbhost::Value::Kind kind, int index, vbhost::Value* value, bool* extentX,
                      bool* extentY) {
  if (!Check(name, kind, extentX, extentY)) return false;
  // Properties have no elements here, so only index 0 is accepted.
  if (index != 0) {
    m_nError = kNoSuchProperty;
    return false;
  }
  if (ERR e = vbhost::GetProperty(m_hCtl, name, value)) {
    m_nError = int16_t(e);
    return false;
  }
  // The control's answer is checked too, since it may differ from the kind declared for the
  // property.
  if (value->kind != kind) {
    m_nError = kNoSuchProperty;
    return false;
  }
  return true;
}

// Returns 0 on failure as well, so only the last error tells that from a real 0. Measures are held
// in twips and handed out in pixels.
int32_t CVBControl::GetNumProperty(const char* name, int index) {
  bool x = false, y = false;
  vbhost::Value v;
  if (!Read(name, vbhost::Value::Number, index, &v, &x, &y)) return 0;
  if (x) return HostTwipsToPixelsX(v.number);
  if (y) return HostTwipsToPixelsY(v.number);
  return v.number;
}

bool CVBControl::SetNumProperty(const char* name, int32_t value, int index) {
  bool x = false, y = false;
  if (!Check(name, vbhost::Value::Number, &x, &y)) return false;
  if (index != 0) {
    m_nError = kNoSuchProperty;
    return false;
  }
  // A measure is cut to 16 bits before it is converted, so 70000 pixels would count as 4464; a
  // plain number passes whole.
  int32_t v = x ? HostPixelsToTwipsX(int16_t(value)) : y ? HostPixelsToTwipsY(int16_t(value)) : value;
  ERR e = vbhost::SetProperty(m_hCtl, name, vbhost::Value::Num(v));
  m_nError = int16_t(e);
  return e == 0;
}

std::string CVBControl::GetStrProperty(const char* name, int index) {
  vbhost::Value v;
  if (!Read(name, vbhost::Value::String, index, &v, nullptr, nullptr)) return "";
  return v.text;
}

bool CVBControl::SetStrProperty(const char* name, const std::string& value, int index) {
  if (!Check(name, vbhost::Value::String, nullptr, nullptr)) return false;
  if (index != 0) {
    m_nError = kNoSuchProperty;
    return false;
  }
  ERR e = vbhost::SetProperty(m_hCtl, name, vbhost::Value::Str(value));
  m_nError = int16_t(e);
  return e == 0;
}

float CVBControl::GetFloatProperty(const char* name, int index) {
  vbhost::Value v;
  if (!Read(name, vbhost::Value::Real, index, &v, nullptr, nullptr)) return 0;
  return float(v.real);
}

bool CVBControl::SetFloatProperty(const char* name, float value, int index) {
  if (!Check(name, vbhost::Value::Real, nullptr, nullptr)) return false;
  if (index != 0) {
    m_nError = kNoSuchProperty;
    return false;
  }
  ERR e = vbhost::SetProperty(m_hCtl, name, vbhost::Value::Flt(value));
  m_nError = int16_t(e);
  return e == 0;
}

// Hands over the template's values in list order. The control is checked before each one because
// setting a property may end it.
void CVBControl::ApplyInitValues(const VBInitValue* values, int count) {
  for (int i = 0; values && i < count && IsAlive(); i++) {
    const VBInitValue& v = values[i];
    if (!v.property) continue;
    vbhost::Value value;
    switch (v.kind) {
      case VBInitValue::Number:
      case VBInitValue::Boolean:
        value = vbhost::Value::Num(v.number);
        break;
      case VBInitValue::Real:
        value = vbhost::Value::Flt(v.real);
        break;
      case VBInitValue::String:
        value = vbhost::Value::Str(v.text ? v.text : "");
        break;
    }
    // Nothing is converted from pixels on this path, unlike in SetNumProperty, so measures in the
    // list must already be in the control's units.
    vbhost::LoadProperty(m_hCtl, v.property, value);   // a refusal keeps the control's own value
  }
  // Refused values must not show up as the last error of a later caller.
  m_nError = 0;
}
