// karvex's automation server: the document object and the class factories on
// the session bus, one Terminal object per terminal view, and the Changed
// notices of the views that clients hold.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "app/automation/terminal_object.h"
#include "app/forms/forms.h"
#include "app/res/karvex_res.h"
#include "app/shell/factories.h"
#include "app/shell/oleserver.h"
#include "app/shell/termdoc.h"
#include "app/shell/termform.h"
#include "platform/framework/framework.h"
#include "platform/ole/bus.h"
#include "platform/ole/factory.h"
#include "platform/win/winloop.h"

namespace karvex {

using ole::Variant;
using ole::VarType;

void PublishServerItem();   // item_object.cpp

namespace {

constexpr UINT kWatchMs = 50;     // how often held views are looked at for a change
constexpr int kQuietLooks = 20;   // a second without a change: the watch sleeps until something happens

void WakeWatch();

// The Terminal object of each document view, made on the first request.
std::map<CTerminalForm*, ole::Ref>& ViewObjects() {
  static auto* m = new std::map<CTerminalForm*, ole::Ref>;
  return *m;
}

std::map<const ole::Object*, uint64_t>& Stamps() {
  static auto* m = new std::map<const ole::Object*, uint64_t>;
  return *m;
}

ole::Ref ObjectForView(CTerminalForm* view) {
  ole::Ref& r = ViewObjects()[view];
  if (!r) r = ole::Ref(new CTerminalAutomation(view, false));
  WakeWatch();
  return r;
}

class CDocAutomation : public ole::Object {
 public:
  explicit CDocAutomation(CTermDoc* doc) : ole::Object(Table()), m_pDoc(doc) {}
  CTermDoc* m_pDoc;

  static const ole::DispatchTable& Table() {
    static const ole::DispatchTable t = [] {
      ole::DispatchTable table("Document", "org.tarnwick.Document");
      table.Method("Terminal", VarType::Object, {}, [](ole::Object& o, const ole::Args&) {
        CTerminalForm* view = static_cast<CDocAutomation&>(o).m_pDoc->Terminal();
        return Variant::Obj(view ? ObjectForView(view) : ole::Ref());
      });
      table.Method("Exit", VarType::Empty, {}, [](ole::Object& o, const ole::Args&) {
        // The caller hears back first; then the port closes and the process ends.
        ExitingDocument() = static_cast<CDocAutomation&>(o).m_pDoc;
        ole::bus::ExitAfterReply(0);
        return Variant{};
      });
      // After Terminal and Exit, which keep dispatch ids 1 and 2.
      table.Method("Show", VarType::Bool, {}, [](ole::Object& o, const ole::Args&) {
        return Variant::Bool(static_cast<CDocAutomation&>(o).m_pDoc->Show());
      });
      return table;
    }();
    return t;
  }
  static CTermDoc*& ExitingDocument() {
    static CTermDoc* doc = nullptr;
    return doc;
  }
};

ole::ClassFactory& DocumentFactory() {
  static ole::ClassFactory f(CTermDocFactory::kProgId, ole::ClassFactory::Instancing::Published, [] {
    CTermDoc* doc = TheDocumentFactory().CreateDocument();
    return doc ? ole::Ref(new CDocAutomation(doc)) : ole::Ref();
  });
  return f;
}

ole::ClassFactory& TerminalFactory() {
  static ole::ClassFactory f(CTerminalFactory::kProgId, ole::ClassFactory::Instancing::PerCall, [] {
    CTerminalForm* view = TheTerminalFactory().CreateTerminal();
    return view ? ole::Ref(new CTerminalAutomation(view, true)) : ole::Ref();
  });
  return f;
}

std::string ProgramPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string("karvex");
}

// Held views that changed get a Changed notice (the bridge keeps them to 20 a
// second). A view changes only after something happened (bytes or a call
// arrived, a key, a command): after a second without a change the watch sleeps,
// and the next such thing wakes it, so a program left alone is not woken for it.
UINT g_watchTimer = 0;
int g_quietLooks = 0;

void WatchViews(HWND, UINT, UINT, uint32_t) {
  bool changed = false;
  for (auto& [view, obj] : ViewObjects()) {
    if (ole::bus::PathOf(obj.get()).empty()) continue;
    uint64_t stamp = static_cast<CTerminalAutomation&>(*obj.get()).StateStamp();
    uint64_t& last = Stamps()[obj.get()];
    if (stamp != last) {
      last = stamp;
      changed = true;
      ole::bus::Notify(obj.get(), "Changed");
    }
  }
  g_quietLooks = changed ? 0 : g_quietLooks + 1;
  if (g_quietLooks < kQuietLooks && !ViewObjects().empty()) return;
  KillTimer(nullptr, g_watchTimer);
  g_watchTimer = 0;
  win::CallOnActivity(WakeWatch);
}

void WakeWatch() {
  g_quietLooks = 0;
  if (g_watchTimer) return;
  if (ViewObjects().empty()) {
    win::CallOnActivity(WakeWatch);
    return;
  }
  g_watchTimer = SetTimer(nullptr, 0, kWatchMs, WatchViews);
}

bool OpenBus() {
  std::string error;
  if (!ole::bus::Open(&error)) {
    std::fprintf(stderr, "karvex: automation is not available: %s\n", error.c_str());
    return false;
  }
  ole::bus::SetExitHandler([](int code) {
    if (CTermDoc* doc = CDocAutomation::ExitingDocument()) doc->Exit();
    std::exit(code);
  });
  WakeWatch();
  return true;
}

class CTermOleServer : public COleServer {
 public:
  // The in-process layer needs nothing to start; the bus comes with the factories.
  bool Initialize() override {
    ProvideFormFile();
    return true;
  }
  void ConnectTemplate(CDocTemplate* docTemplate) override { m_pTemplate = docTemplate; }

  void RegisterClassObjects() override {
    // Started for clients: without a bus there is no one to serve.
    if (!OpenBus()) {
      AppMessageBox(IDP_OLE_INIT_FAILED);
      std::exit(1);
    }
    ole::bus::Publish(&DocumentFactory());
    ole::bus::Publish(&TerminalFactory());
    PublishServerItem();
    // The process lives for its clients, and for its bus.
    ole::bus::OnLastRelease([] { PostQuitMessage(0); });
    ole::bus::OnConnectionLost([] { PostQuitMessage(0); });
  }

  void RegisterInPlace() override {
    if (!OpenBus()) return;
    ole::bus::Publish(&DocumentFactory());
    ole::bus::Publish(&TerminalFactory());
    PublishServerItem();
  }

  void UpdateRegistry() override {
    std::string error;
    if (!ole::RegisterServer({&DocumentFactory(), &TerminalFactory()}, ProgramPath(), &error))
      std::fprintf(stderr, "karvex: cannot register the automation server: %s\n", error.c_str());
    // The running program's document is reachable too, as a running object is.
    if (OpenBus()) {
      ole::bus::Publish(&DocumentFactory());
      PublishServerItem();
    }
  }

  void TerminalViewGone(CTerminalForm* view) override {
    auto it = ViewObjects().find(view);
    if (it == ViewObjects().end()) return;
    ole::Ref obj = it->second;
    ViewObjects().erase(it);
    Stamps().erase(obj.get());
    static_cast<CTerminalAutomation&>(*obj.get()).ViewGone();
  }

 private:
  CDocTemplate* m_pTemplate = nullptr;
};

}   // namespace

void InstallAutomation() {
  static CTermOleServer server;
  SetOleServer(&server);
}

}   // namespace karvex
