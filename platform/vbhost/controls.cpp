// Models, controls and their windows: registration, creation and destruction,
// the window procedure that hands every message to the model's control
// procedure, and the host operations that answer questions about the host.
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/vbhost/hostimpl.h"

namespace vbhost {
namespace {

struct RegisteredModel {
  const ControlModelRecord* model;
  HINSTANCE instance;
  bool classRegistered = false;
};

struct HostState {
  std::vector<RegisteredModel> models;
  std::map<HCTL, std::unique_ptr<Control>> controls;
  std::unordered_map<HWND, HCTL> byWindow;
  std::vector<Control*> pending;   // controls whose window is being created
  uint32_t nextSerial = 1;
  uint16_t mode = MODE_RUN;
  uint16_t version = VB_VERSION;
};

// FindControl's last answer, cleared when its control goes. Outside the state so
// that a hit does not even reach for the state.
Control* g_lastFound = nullptr;

// Never destroyed: a program may end with exit() while controls live, and their
// records must not be freed under them by an exit-time destructor.
HostState& State() {
  static HostState* s = new HostState;
  return *s;
}

RegisteredModel* FindRegistered(const std::string& className) {
  for (auto& m : State().models)
    if (m.model->npszClassName && strcasecmp(m.model->npszClassName, className.c_str()) == 0) return &m;
  return nullptr;
}

// The owner segment of host strings is the high word of the handle, so each
// control gets a serial number there; the low word only keeps the handle nonzero.
HCTL NextControlId() {
  HostState& s = State();
  if (s.nextSerial > 0xFFFF) return 0;
  return HCTL(s.nextSerial++ << 16) | 1;
}

// Forgets a control whose window is gone and frees what the host kept for it.
void ReleaseControl(HCTL id) {
  HostState& s = State();
  auto it = s.controls.find(id);
  if (it == s.controls.end()) return;
  std::unique_ptr<Control> c = std::move(it->second);
  g_lastFound = nullptr;
  s.controls.erase(it);
  if (c->window) s.byWindow.erase(c->window);
  // Texts the host stored into the record are the host's to free.
  const ControlModelRecord* m = c->model;
  for (int i = 0, n = PropertyCount(m); i < n; ++i) {
    PropertyRef p = PropertyAt(m, i);
    if (!p.record || !(p.record->flags & PF_fSetData) || !IsStringType(p.record->flags & PF_datatype)) continue;
    int32_t h = 0;
    if (ReadField(c.get(), p.record, &h)) FreeAnyString(uint32_t(h));
  }
  FreeStringsOwnedBy(OwnerSegmentOf(id));
  ReleaseStandardValues(c.get());
}

Control* BindPending(HWND w) {
  HostState& s = State();
  if (s.pending.empty() || s.pending.back()->window) return nullptr;
  Control* c = s.pending.back();
  c->window = w;
  s.byWindow[w] = c->id;
  return c;
}

LRESULT ControlWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  Control* c = FindControlByWindow(w);
  if (!c) c = BindPending(w);
  if (!c) return DefWindowProc(w, msg, wp, lp);
  // The control's first message is its creation.
  if (!c->created) {
    if (msg != WM_CREATE) return DefWindowProc(w, msg, wp, lp);
    c->created = true;
  }
  HCTL id = c->id;
  LRESULT r = c->model->ctlproc(id, w, msg, wp, lp);
  if (msg == WM_DESTROY) ReleaseControl(id);
  return r;
}

HWND TopLevelOf(HWND w) {
  while (w && GetParent(w)) w = GetParent(w);
  return w;
}

}   // namespace

// A control's record is fetched on every use, many times a message.
Control* FindControl(HCTL control) {
  if (g_lastFound && g_lastFound->id == control) return g_lastFound;
  HostState& s = State();
  auto it = s.controls.find(control);
  if (it == s.controls.end()) return nullptr;
  return g_lastFound = it->second.get();
}

Control* FindControlByWindow(HWND w) {
  if (!w) return nullptr;
  if (g_lastFound && g_lastFound->window == w) return g_lastFound;   // its window is in byWindow
  auto& m = State().byWindow;
  auto it = m.find(w);
  return it == m.end() ? nullptr : FindControl(it->second);
}

uint16_t OwnerSegmentOf(HCTL control) { return uint16_t(control >> 16); }

void SetHostVersion(uint16_t version) { State().version = version; }

const ControlModelRecord* FindModel(const std::string& className) {
  RegisteredModel* m = FindRegistered(className);
  return m ? m->model : nullptr;
}

bool RegisterModel(HINSTANCE inst, const ControlModelRecord* model) {
  if (!model || !model->npszClassName || !model->ctlproc) return false;
  if (RegisteredModel* m = FindRegistered(model->npszClassName)) return m->model == model;
  State().models.push_back(RegisteredModel{model, inst});
  return true;
}

HINSTANCE LoadControlLibrary(const std::string& nameOrPath, std::string* error) {
  auto fail = [&](const std::string& why) -> HINSTANCE {
    if (error) *error = why;
    return nullptr;
  };
  if (nameOrPath.find('/') != std::string::npos && access(nameOrPath.c_str(), F_OK) != 0)
    return fail("control library " + nameOrPath + " does not exist");
  dlerror();
  HINSTANCE lib = LoadLibrary(nameOrPath.c_str());
  if (IdFromHandle(lib) < 32) {
    const char* why = dlerror();
    return fail("cannot load control library " + nameOrPath + (why ? std::string(": ") + why : ""));
  }
  auto init = reinterpret_cast<VBINITCC_FN>(GetProcAddress(lib, "VBINITCC"));
  auto info = reinterpret_cast<VBGETMODELINFO_FN>(GetProcAddress(lib, "VBGETMODELINFO"));
  if (!init) {
    FreeLibrary(lib);
    return fail(nameOrPath + " is not a control library: it has no entry point VBINITCC");
  }
  if (!init(State().version, State().mode == MODE_RUN)) {
    FreeLibrary(lib);
    return fail("VBINITCC of " + nameOrPath + " failed: the library registered no model");
  }
  if (info) {
    if (const ModelInfo* mi = info(State().version); mi && mi->models)
      for (const ControlModelRecord* const* m = mi->models; *m; ++m) RegisterModel(lib, *m);
  }
  return lib;
}

bool UnloadControlLibrary(HINSTANCE lib) {
  HostState& s = State();
  if (!lib) return false;
  for (const auto& [id, c] : s.controls)
    if (c->instance == lib) return false;
  for (auto it = s.models.begin(); it != s.models.end();) {
    if (it->instance != lib) {
      ++it;
      continue;
    }
    if (it->classRegistered) UnregisterClass(it->model->npszClassName, lib);
    it = s.models.erase(it);
  }
  FreeLibrary(lib);
  return true;
}

HCTL CreateControl(const std::string& className, HWND parent, bool design, int x, int y, int width, int height,
                   bool applyDefaults, int ctrlId) {
  HostState& s = State();
  RegisteredModel* rm = FindRegistered(className);
  if (!rm) return 0;
  const ControlModelRecord* model = rm->model;
  if (!rm->classRegistered) {
    WNDCLASS wc{};
    wc.style = model->fsClassStyle;
    wc.lpfnWndProc = ControlWndProc;
    wc.hInstance = rm->instance;
    wc.lpszClassName = model->npszClassName;
    if (!RegisterClass(&wc)) return 0;
    rm->classRegistered = true;
  }
  HCTL id = NextControlId();
  if (!id) return 0;
  s.mode = design ? MODE_DESIGN : MODE_RUN;

  auto owned = std::make_unique<Control>();
  Control* c = owned.get();
  c->id = id;
  c->model = model;
  c->propertyCount = PropertyCount(model);
  c->instance = rm->instance;
  c->data.reset(new uint8_t[std::max<size_t>(model->cbCtlExtra, 1)]());
  InitStandardValues(c);
  s.controls[id] = std::move(owned);

  uint32_t style = model->flWndStyle | (parent ? WS_CHILD | WS_VISIBLE : 0);
  s.pending.push_back(c);
  HWND w = CreateWindow(model->npszClassName, "", style, x, y, width, height, parent, uintptr_t(ctrlId), rm->instance,
                        nullptr);
  s.pending.pop_back();
  if (!w) {
    ReleaseControl(id);
    return 0;
  }
  if (applyDefaults) ApplyDeclaredDefaults(id);
  if ((model->fl & MODEL_fLoadMsg) && FindControl(id)) SendMessage(w, HM_LOADED, 0, 0);
  return FindControl(id) ? id : 0;
}

void DestroyControl(HCTL control) {
  Control* c = FindControl(control);
  if (!c) return;
  if (c->window && IsWindow(c->window)) DestroyWindow(c->window);
  ReleaseControl(control);   // in case the window never passed WM_DESTROY on
}

bool ControlExists(HCTL control) { return FindControl(control) != nullptr; }

int ChangeCount(HCTL control) {
  Control* c = FindControl(control);
  return c ? c->changes : 0;
}

}   // namespace vbhost

using namespace vbhost;

extern "C" {

BOOL HostRegisterModel(HINSTANCE inst, const ControlModelRecord* model) { return RegisterModel(inst, model); }

// A control asks for its record many times a message: the control found last
// answers without a call.
void* HostControlData(HCTL control) {
  Control* c = g_lastFound && g_lastFound->id == control ? g_lastFound : FindControl(control);
  return c ? c->data.get() : nullptr;
}

HWND HostControlWindow(HCTL control) {
  Control* c = g_lastFound && g_lastFound->id == control ? g_lastFound : FindControl(control);
  return c ? c->window : nullptr;
}

HCTL HostControlFromWindow(HWND w) {
  Control* c = w && g_lastFound && g_lastFound->window == w ? g_lastFound : FindControlByWindow(w);
  return c ? c->id : 0;
}

uint16_t HostMode() { return State().mode; }

uint16_t HostVersion() { return State().version; }

void HostMarkChanged(HCTL control) {
  if (Control* c = FindControl(control)) ++c->changes;
}

// Fixed metrics: 15 twips per pixel in both directions.
int32_t HostPixelsToTwipsX(int16_t px) { return int32_t(px) * 15; }
int32_t HostPixelsToTwipsY(int16_t px) { return int32_t(px) * 15; }

static int16_t TwipsToPixels(int32_t twips) {
  int64_t t = twips;
  int64_t px = t >= 0 ? (t + 7) / 15 : -((-t + 7) / 15);
  return int16_t(std::clamp<int64_t>(px, INT16_MIN, INT16_MAX));
}
int16_t HostTwipsToPixelsX(int32_t twips) { return TwipsToPixels(twips); }
int16_t HostTwipsToPixelsY(int32_t twips) { return TwipsToPixels(twips); }

int HostRunDialog(HINSTANCE inst, const char* templateName, DLGPROC proc, LPARAM param, LPARAM) {
  return DialogBoxParam(inst, templateName, TopLevelOf(GetFocus()), proc, param);
}

}   // extern "C"
