// tstcon: a container for one custom control, driven by commands on standard
// input, one per line.
//
//   tstcon [--show] [--design] [--host-version 0x0100] LIBRARY CLASS
//
// Every command ends with exactly one reply line: "ok", "= VALUE" or "! N" (the
// error number of a property access). A line that is no valid command gets
// "? REASON" instead; it starts with a character no reply starts with, so a
// script cannot take it for the control's answer. Lines printed on the way
// (events, message boxes, help lookups, dialogs, drawing) come before the
// reply, in the order they happened. Empty lines and lines starting with '#'
// are skipped without a reply.
#include <poll.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vbhost/host.h"
#include "platform/vbhost/tstcon_lang.h"
#include "platform/vbhost/vbapi.h"
#include "platform/win/answers.h"
#include "platform/win/win.h"
#include "platform/win/winhooks.h"
#ifdef TARNWICK_HAVE_QT
#include "platform/win/qt/qtbackend.h"
#endif

namespace tstcon {
namespace {

// The form and the control are both created at this size; with --show, FitForm then adjusts the
// form.
constexpr int kDefaultWidth = 640, kDefaultHeight = 400;
// Posted without a window after input or a close, so that GetMessage returns and Run looks at
// input_ and quit_ again. Dispatch then drops it.
constexpr UINT kInputArrived = WM_USER + 0x300;   // thread message: wakes the loop
constexpr UINT kWaitTimer = 1;
const char* const kFormClass = "TstconForm";

// While an on-command runs, its lines are collected here instead.
std::vector<std::string>* g_capture = nullptr;

// The flush after each line matters because stdout to a pipe is block-buffered: a script waiting
// for its reply would otherwise hang.
void Print(const std::string& line) {
  if (g_capture) {
    g_capture->push_back(line);
    return;
  }
  fwrite(line.data(), 1, line.size(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

std::string Hex(COLORREF c) {
  // Eight bytes hold '#', six hex digits and the terminating NUL. COLORREF keeps red in its lowest
  // byte, so 0x0000FF becomes #ff0000.
  char s[8];
  snprintf(s, sizeof s, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return s;
}

std::string FormatValue(const vbhost::Value& v) {
  switch (v.kind) {
    case vbhost::Value::String:
      return Quote(v.text);
    case vbhost::Value::Real: {
      char s[32];
      // Seven significant digits suit single precision: a float 0.1 prints as 0.1, not
      // 0.1000000015, and 9.75 stays 9.75.
      snprintf(s, sizeof s, "%.7g", v.real);
      return s;
    }
    default:
      // Any other kind is printed from its integer member, which is why a flag set to true reads
      // back as -1.
      return std::to_string(v.number);
  }
}

struct Options {
  bool show = false;
  bool design = false;
  uint16_t version = VB_VERSION;
  std::string library, className;
};

// Switches and the two positional arguments may come in any order. A false return makes main print
// the usage text.
bool ParseArguments(int argc, char** argv, Options* o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--show") {
      o->show = true;
    } else if (a == "--design") {
      o->design = true;
    } else if (a == "--host-version" && i + 1 < argc) {
      std::optional<int32_t> v = ParseInteger(argv[++i]);
      // The limits keep the cast to 16 bits from losing anything: 0x0100 passes as 256, while 0
      // and 0x10000 are refused.
      if (!v || *v <= 0 || *v > 0xFFFF) return false;
      o->version = uint16_t(*v);
    } else if (a.rfind("--", 0) == 0) {
      // A --host-version standing last, with no value after it, also ends up here.
      return false;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return false;
  o->library = positional[0];
  o->className = positional[1];
  return true;
}

// Owns the form, the control in it and the input not yet run. Call Start, Run and Stop in that
// order; Stop also follows a failed Start. The form and the event handler keep a pointer to the
// object, so it must stay at one address while they are in use.
class Container {
 public:
  explicit Container(const Options& o) : options_(o) {}
  bool Start(std::string* error);
  void Run();
  void Stop();

 private:
  using Args = std::vector<Token>;
  using Command = void (Container::*)(const Args&);
  struct CommandEntry {
    const char* name;
    Command run;
  };
  static const CommandEntry kCommands[];

  static LRESULT FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
  void InstallHooks();
  void OnInput();
  bool TakeLine(std::string* line);
  void RunCommand(const std::string& line);
  void Dispatch(const MSG& m);
  HWND ControlWindow() const { return HostControlWindow(control_); }
  bool NeedWindow();
  void FitForm();

  void Get(const Args& a);
  void Set(const Args& a);
  void Msg(const Args& a);
  void Key(const Args& a);
  void Char(const Args& a);
  void Mouse(const Args& a);
  void Wait(const Args& a);
  void Paint(const Args& a);
  void On(const Args& a);
  void Quit(const Args& a);
  void RunOnCommands(const std::string& event);

  Options options_;
  HWND form_ = nullptr;
  HCTL control_ = 0;
  // Handle of the watch on standard input; 0 means there is none, either before Start sets it or
  // after end of input.
  int watch_ = 0;
  // Bytes read but not yet taken as lines. The tail may be an incomplete line waiting for the next
  // read.
  std::string input_;
  bool eof_ = false;
  bool quit_ = false;
  bool waitDone_ = false;
  // Kept between mouse commands, so that a move between a down and an up carries MK_LBUTTON.
  bool buttonDown_ = false;
  bool fitting_ = false;   // the form and the control are being fitted to each other
  // on EVENT COMMAND: the commands each event runs, in the order they were given.
  std::vector<std::pair<std::string, std::string>> onCommands_;
  // Set while on-commands run; events raised meanwhile are printed but start no further commands.
  bool inOnCommand_ = false;
};

const Container::CommandEntry Container::kCommands[] = {
    {"get", &Container::Get},   {"set", &Container::Set},     {"msg", &Container::Msg},   {"key", &Container::Key},
    {"char", &Container::Char}, {"mouse", &Container::Mouse}, {"wait", &Container::Wait}, {"paint", &Container::Paint},
    {"on", &Container::On},     {"quit", &Container::Quit},
};

// ---- start and stop -----------------------------------------------------------------

void Container::InstallHooks() {
  bool show = options_.show;
  // The line is printed before the box opens, so a script sees it even while a user has yet to
  // answer. Without --show no box appears and the default button is returned at once.
  win::SetMessageBoxHook([show](HWND owner, const char* text, const char* caption, UINT type) {
    Print("msgbox " + Quote(caption ? caption : "") + " " + Quote(text ? text : ""));
    return show ? win::CurrentBackend()->MessageBox(owner, text, caption, type) : win::DefaultMessageBoxButton(type);
  });
  win::SetHelpHook([](const char* file, UINT command, const void* data) {
    std::string line = "help " + Quote(file ? file : "");
    const char* bytes = static_cast<const char*>(data);
    switch (command) {
      case HELP_MULTIKEY:   // {uint16 size; char letter; keyword}
        // The letter sits at offset 2, right after the 16-bit size, and the keyword follows at
        // offset 3. Letter P and keyword VIXCOMMCommPort give: P "VIXCOMMCommPort".
        line += bytes ? std::string(" ") + bytes[2] + " " + Quote(bytes + 3) : " ? \"\"";
        break;
      case HELP_KEY:
        line += " K " + Quote(bytes ? bytes : "");
        break;
      case HELP_CONTEXT:
        // For this command the data argument is itself the context number, not an address, so it
        // must not be dereferenced.
        line += " context " + std::to_string(reinterpret_cast<uintptr_t>(data));
        break;
      case HELP_INDEX:
        line += " index";
        break;
      case HELP_QUIT:
        line += " quit";
        break;
      default:
        line += " command " + std::to_string(command);
        break;
    }
    Print(line);
  });
  win::SetDialogHook([](HWND, const char* name) { Print("dialog " + Quote(name ? name : "")); });
  vbhost::SetEventHandler([this](HCTL control, const std::string& name) {
    std::string line = "event " + name;
    vbhost::Value v;
    // The property is read while the event is being handled, so it shows the value belonging to
    // this event. If it cannot be read, the line goes out without the suffix.
    if (name == "OnComm" && vbhost::GetProperty(control, "CommEvent", &v) == 0) line += " CommEvent=" + FormatValue(v);
    Print(line);
    RunOnCommands(name);
  });
}

// The host version and the hooks are set before the library is loaded, so that they already apply
// to whatever it does while loading. On failure, whatever was created stays for Stop to release.
bool Container::Start(std::string* error) {
  vbhost::SetHostVersion(options_.version);
  InstallHooks();
  if (!vbhost::LoadControlLibrary(options_.library, error)) return false;
  if (!vbhost::FindModel(options_.className)) {
    *error = options_.library + " has no control class " + options_.className;
    return false;
  }
  WNDCLASS wc{};
  wc.lpfnWndProc = FormProc;
  // Reserves room in each window for the Container pointer that is stored below and read by
  // FormProc.
  wc.cbWndExtra = sizeof(intptr_t);
  wc.lpszClassName = kFormClass;
  RegisterClass(&wc);
  form_ = CreateWindow(kFormClass, options_.className.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, kDefaultWidth, kDefaultHeight,
                       nullptr, 0, nullptr, nullptr);
  if (!form_) {
    *error = "cannot create the form window";
    return false;
  }
  // Windows zeroes the extra bytes, so messages sent during CreateWindow find a null pointer in
  // FormProc and get default handling.
  SetWindowLongPtr(form_, 0, reinterpret_cast<intptr_t>(this));
  control_ = vbhost::CreateControl(options_.className, form_, options_.design, 0, 0, kDefaultWidth, kDefaultHeight);
  if (!control_) {
    *error = "cannot create a control of class " + options_.className;
    return false;
  }
  if (options_.show) {
    FitForm();
    ShowWindow(form_, SW_SHOW);
    SetFocus(ControlWindow());
  }
  // Registered as the last step, so a failed Start leaves no watch on standard input. Descriptor 0
  // is standard input.
  watch_ = win::WatchDescriptor(0, POLLIN, [this](int, short) { OnInput(); });
  return true;
}

// May run after a Start that stopped halfway, so the watch and the form are tested first. The
// control is destroyed before the form that contains it, and IsWindow covers a form that is
// already gone.
void Container::Stop() {
  if (watch_) win::UnwatchDescriptor(watch_);
  watch_ = 0;
  vbhost::DestroyControl(control_);
  if (form_ && IsWindow(form_)) DestroyWindow(form_);
  form_ = nullptr;
}

// With a display the form follows the control, which sizes itself.
void Container::FitForm() {
  RECT r{};
  // Returns at once without --show, and also when the control's window no longer exists and its
  // rectangle cannot be read.
  if (!options_.show || !form_ || !GetWindowRect(ControlWindow(), &r)) return;
  // The old value is restored at the end rather than false, because the WM_SIZE branch calls this
  // with the flag already set and still needs it afterwards. The flag stops the resize below from
  // sending the form's WM_SIZE back to the control.
  const bool outer = fitting_;
  fitting_ = true;
  // The control must fit inside the borders, so the frame counts on both sides: a 640 wide control
  // with a frame of 4 needs 640 + 2 * 4 = 648.
  int width = r.right - r.left + 2 * GetSystemMetrics(SM_CXFRAME);
  int height = r.bottom - r.top + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
  SetWindowPos(form_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  fitting_ = outer;
}

LRESULT Container::FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<Container*>(GetWindowLongPtr(w, 0));
  if (self && msg == WM_TIMER && wp == kWaitTimer) {
    // Window timers repeat until killed; this one is meant to end a single wait.
    KillTimer(w, kWaitTimer);
    self->waitDone_ = true;
    return 0;
  }
  if (self && msg == WM_SETFOCUS && IsWindow(self->ControlWindow())) {   // the keyboard is the control's
    SetFocus(self->ControlWindow());
    return 0;
  }
  // The user sized the window on the display: the control takes the new size
  // (and a control that sizes itself to its screen takes its own back, which
  // the form follows).
  if (self && msg == WM_SIZE && self->options_.show && !self->fitting_ && IsWindow(self->ControlWindow())) {
    // Resizing the control and refitting the form can each cause another WM_SIZE here; the flag
    // keeps that from recursing.
    self->fitting_ = true;
    SetWindowPos(self->ControlWindow(), nullptr, 0, 0, LOWORD(lp), HIWORD(lp),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    self->FitForm();
    self->fitting_ = false;
    return 0;
  }
  if (self && msg == WM_CLOSE) {   // the user closed the window on the display
    self->quit_ = true;
    // Setting quit_ does not wake GetMessage; the posted message does, and Run then sees the flag.
    // The default handling is skipped, so the form stays alive until Stop destroys it.
    PostMessage(nullptr, kInputArrived, 0, 0);
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

// ---- the loop -------------------------------------------------------------------------

void Container::OnInput() {
  char buf[4096];
  // One read for each notification: a second could block when no more data is there and stall the
  // message loop.
  ssize_t n = read(0, buf, sizeof buf);
  if (n > 0) {
    input_.append(buf, size_t(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // At end of file the descriptor stays readable, so a watch left in place would fire over and
    // over. Errors other than EINTR and EAGAIN are treated as the end too.
    eof_ = true;
    win::UnwatchDescriptor(watch_);
    watch_ = 0;
  }
  // The lines are not run here, since this may be called from inside a wait or a control's own
  // loop; Run is only woken.
  PostMessage(nullptr, kInputArrived, 0, 0);
}

// Takes the next complete line out of input_. With "a\nb" buffered it yields "a" and leaves "b",
// which is handed out only once its newline or the end of input arrives.
bool Container::TakeLine(std::string* line) {
  size_t nl = input_.find('\n');
  if (nl == std::string::npos) {
    if (!eof_ || input_.empty()) return false;
    nl = input_.size();   // a last line without its newline
  }
  *line = input_.substr(0, nl);
  // Removes the newline along with the line, except for a final line that has none.
  input_.erase(0, nl < input_.size() ? nl + 1 : nl);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

void Container::Dispatch(const MSG& m) {
  // A thread message belongs to no window; its work was done when GetMessage returned.
  if (!m.hwnd && m.message == kInputArrived) return;
  TranslateMessage(&m);
  DispatchMessage(&m);
}

// Commands run only from here, never from inside a nested loop, so their
// replies keep the order of the input.
void Container::Run() {
  // Buffered lines are used up before blocking, because one read can bring many lines but posts a
  // single wake-up, and a wait may already have swallowed that one.
  for (;;) {
    std::string line;
    while (!quit_ && TakeLine(&line)) RunCommand(line);
    if (quit_ || (eof_ && input_.empty())) return;
    MSG m;
    // GetMessage returns 0 for WM_QUIT, which ends the program like quit.
    if (!GetMessage(&m, nullptr, 0, 0)) return;
    Dispatch(m);
  }
}

// Serves both input lines from Run and stored commands from RunOnCommands. It prints the reason
// itself when a line cannot be tokenized or names no command.
void Container::RunCommand(const std::string& line) {
  std::vector<Token> tokens;
  std::string error;
  if (!Tokenize(line, &tokens, &error)) {
    Print("? " + error);
    return;
  }
  // Only an unquoted '#' starts a comment; a quoted first token goes on to be reported as an
  // unknown command.
  if (tokens.empty() || (!tokens[0].quoted && tokens[0].text[0] == '#')) return;
  for (const CommandEntry& c : kCommands) {
    if (tokens[0].quoted || tokens[0].text != c.name) continue;
    (this->*c.run)(Args(tokens.begin() + 1, tokens.end()));
    // The command may have made the control change its size, so the form is fitted again.
    FitForm();
    return;
  }
  Print("? unknown command " + tokens[0].text);
}

// Prints the reply itself when it returns false, so callers just return; a second Print would
// break the one-reply rule.
bool Container::NeedWindow() {
  if (ControlWindow()) return true;
  Print("? the control is gone");
  return false;
}

// ---- commands ---------------------------------------------------------------------------

void Container::Get(const Args& a) {
  if (a.size() != 1) return Print("? usage: get NAME");
  vbhost::Value v;
  // A nonzero result is the error number for the "! N" reply, for example 422 for an unknown name.
  ERR e = vbhost::GetProperty(control_, a[0].text, &v);
  Print(e ? "! " + std::to_string(e) : "= " + FormatValue(v));
}

void Container::Set(const Args& a) {
  if (a.size() != 2) return Print("? usage: set NAME VALUE");
  const Token& t = a[1];
  vbhost::Value v;
  // The order of the tests decides the type. Quoted text is a string even if it reads "true" or
  // "12"; the integer test precedes the real one, so 42 is sent as a number and only something
  // like 1.6 as a real.
  if (t.quoted) {
    v = vbhost::Value::Str(t.text);
  } else if (t.text == "true" || t.text == "false") {
    // Basic's True is -1, with all bits set.
    v = vbhost::Value::Num(t.text == "true" ? -1 : 0);
  } else if (std::optional<int32_t> n = ParseInteger(t.text)) {
    v = vbhost::Value::Num(*n);
  } else if (std::optional<double> d = ParseReal(t.text)) {
    v = vbhost::Value::Flt(*d);
  } else {
    return Print("? bad value " + t.text);
  }
  ERR e = vbhost::SetProperty(control_, a[0].text, v);
  Print(e ? "! " + std::to_string(e) : "ok");
}

// The long parameter is a number, or a string passed as a pointer to its bytes
// (NUL-terminated) for the duration of the call.
void Container::Msg(const Args& a) {
  if (a.size() != 3) return Print("? usage: msg MSG WPARAM LPARAM");
  std::optional<int32_t> msg = ParseInteger(a[0].text), wp = ParseInteger(a[1].text);
  // A quoted argument gets a stand-by 0 here just to pass the check below; the pointer is worked
  // out later.
  std::optional<int32_t> lpNumber = a[2].quoted ? std::optional<int32_t>(0) : ParseInteger(a[2].text);
  if (a[0].quoted || a[1].quoted || !msg || !wp || !lpNumber) return Print("? usage: msg MSG WPARAM LPARAM");
  if (!NeedWindow()) return;
  // This copy outlives the SendMessage call, which returns only after the control has handled the
  // message, so the pointer is valid throughout.
  std::string bytes = a[2].text;
  LPARAM lp = a[2].quoted ? reinterpret_cast<LPARAM>(bytes.c_str()) : LPARAM(*lpNumber);
  LRESULT r = SendMessage(ControlWindow(), UINT(*msg), WPARAM(*wp), lp);
  Print("= " + std::to_string(r));
}

void Container::Key(const Args& a) {
  std::optional<uint16_t> vk = a.empty() ? std::nullopt : ParseKey(a[0].text);
  bool shift = a.size() == 2 && a[1].text == "shift";
  if (!vk || a[0].quoted || a.size() > 2 || (a.size() == 2 && !shift)) return Print("? usage: key VK [shift]");
  if (!NeedWindow()) return;
  HWND w = ControlWindow();
  if (shift) win::SetKeyState(VK_SHIFT, true);
  // Sent directly, the message bypasses TranslateMessage, so no WM_CHAR follows; characters need
  // the char command.
  SendMessage(w, WM_KEYDOWN, *vk, MAKELONG(1, 0));
  // Handling the key-down may have destroyed the control. The 0xC000 in the high word sets bits 30
  // and 31 of the parameter, which mark the key as previously down and now released.
  if (IsWindow(w)) SendMessage(w, WM_KEYUP, *vk, MAKELONG(1, 0xC000));
  // Shift is released even if the control is gone; otherwise it would stay down for later
  // commands.
  if (shift) win::SetKeyState(VK_SHIFT, false);
  Print("ok");
}

// CODE is a number, or a one-byte string.
void Container::Char(const Args& a) {
  std::optional<int32_t> code;
  // The byte is taken as unsigned, so "\xff" becomes 255; as a signed char it would be -1 and fail
  // the range check.
  if (a.size() == 1 && a[0].quoted && a[0].text.size() == 1)
    code = uint8_t(a[0].text[0]);
  else if (a.size() == 1 && !a[0].quoted)
    code = ParseInteger(a[0].text);
  if (!code || *code < 0 || *code > 0xFFFF) return Print("? usage: char CODE");
  if (!NeedWindow()) return;
  SendMessage(ControlWindow(), WM_CHAR, WPARAM(*code), MAKELONG(1, 0));
  Print("ok");
}

void Container::Mouse(const Args& a) {
  static const struct {
    const char* name;
    UINT msg;
  } kActions[] = {{"down", WM_LBUTTONDOWN}, {"move", WM_MOUSEMOVE}, {"up", WM_LBUTTONUP}};
  UINT msg = 0;
  if (!a.empty())
    for (auto& k : kActions)
      if (a[0].text == k.name) msg = k.msg;
  std::optional<int32_t> x = a.size() >= 3 ? ParseInteger(a[1].text) : std::nullopt;
  std::optional<int32_t> y = a.size() >= 3 ? ParseInteger(a[2].text) : std::nullopt;
  bool shift = a.size() == 4 && a[3].text == "shift";
  if (!msg || !x || !y || a.size() > 4 || (a.size() == 4 && !shift))
    return Print("? usage: mouse down|move|up X Y [shift]");
  if (!NeedWindow()) return;

  // Updated before the flags are built: a down message already carries MK_LBUTTON and an up
  // message no longer does, as Windows reports them.
  if (msg == WM_LBUTTONDOWN) buttonDown_ = true;
  if (msg == WM_LBUTTONUP) buttonDown_ = false;
  WPARAM flags = (buttonDown_ ? MK_LBUTTON : 0) | (shift ? MK_SHIFT : 0);
  // The window holding the capture gets the mouse, in its own coordinates.
  HWND target = ControlWindow();
  POINT p{*x, *y};
  // The point is converted through screen coordinates. If the capturing window starts 10 pixels
  // right of the control, x = 30 becomes 20.
  if (HWND capture = GetCapture(); capture && IsWindow(capture) && capture != target) {
    ClientToScreen(target, &p);
    ScreenToClient(capture, &p);
    target = capture;
  }
  // Keeps the key state in step with the flags, for a control that asks for the button state
  // instead of reading the message.
  win::SetKeyState(VK_LBUTTON, buttonDown_);
  if (shift) win::SetKeyState(VK_SHIFT, true);
  // The casts keep the low 16 bits, so -1 travels as 0xFFFF and a receiver reading a signed word
  // gets -1 back.
  SendMessage(target, msg, flags, MAKELONG(uint16_t(p.x), uint16_t(p.y)));
  if (shift) win::SetKeyState(VK_SHIFT, false);
  Print("ok");
}

void Container::Wait(const Args& a) {
  std::optional<int32_t> ms = a.size() == 1 ? ParseInteger(a[0].text) : std::nullopt;
  if (!ms || *ms < 0) return Print("? usage: wait MS");
  MSG m;
  // A zero wait handles what is already queued and never blocks.
  if (*ms == 0) {
    while (!quit_ && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Unlike GetMessage, PeekMessage hands out WM_QUIT as an ordinary message, so it has to be
      // recognised here.
      if (m.message == WM_QUIT)
        quit_ = true;
      else
        Dispatch(m);
    }
    return Print("ok");
  }
  waitDone_ = false;
  if (!SetTimer(form_, kWaitTimer, UINT(*ms), nullptr)) return Print("? no timer for the wait");
  // FormProc ends this loop when the timer fires. Input arriving meanwhile is only collected in
  // input_, and Run takes those lines after the reply.
  while (!waitDone_) {
    if (!GetMessage(&m, nullptr, 0, 0)) {
      quit_ = true;
      break;
    }
    Dispatch(m);
  }
  // Needed when WM_QUIT ended the loop early, with the timer still running.
  KillTimer(form_, kWaitTimer);
  Print("ok");
}

void Container::Paint(const Args& a) {
  if (!a.empty()) return Print("? usage: paint");
  if (!NeedWindow()) return;
  HWND w = ControlWindow();
  // UpdateWindow paints only if part of the window is invalid, so the whole of it is invalidated
  // first. Clearing the recorded operations before the update leaves just those of this paint.
  InvalidateRect(w, nullptr, 1);
  win::ClearOps(w);
  UpdateWindow(w);
  // The paint handler could have destroyed the window, in which case only the reply is printed.
  if (win::Surface* s = IsWindow(w) ? win::WindowSurface(w) : nullptr) {
    for (const win::DrawOp& op : s->ops) {
      const RECT& r = op.rect;
      // Width and height from the corners: left 8 and right 32 give 24.
      std::string size = std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top);
      switch (op.kind) {
        case win::DrawOp::Text:
          Print("text " + std::to_string(op.x) + " " + std::to_string(op.y) + " " + size + " " + Quote(op.chars) +
                " fg=" + Hex(op.fg) + " bg=" + Hex(op.bg));
          break;
        case win::DrawOp::Fill:
          Print("fill " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + size + " " + Hex(op.bg));
          break;
        case win::DrawOp::Icon:
          Print("icon " + std::to_string(op.x) + " " + std::to_string(op.y));
          break;
        case win::DrawOp::Bitmap:
          Print("bitmap " + std::to_string(op.x) + " " + std::to_string(op.y));
          break;
        case win::DrawOp::Pixels:
          Print("picture " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + size);
          break;
        case win::DrawOp::Scroll:
          Print("scroll " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + size + " " +
                std::to_string(op.dx) + " " + std::to_string(op.dy));
          break;
      }
    }
  }
  Print("ok");
}

// on EVENT [COMMAND...]: the rest of the line is a command run inside the
// event's handler; without one, the event's commands are cleared.
void Container::On(const Args& a) {
  if (a.empty() || a[0].quoted) return Print("? usage: on EVENT [COMMAND]");
  const std::string event = a[0].text;
  if (a.size() == 1) {
    // Event names are compared without regard to case, both here and when the event fires.
    std::erase_if(onCommands_, [&](const auto& c) { return strcasecmp(c.first.c_str(), event.c_str()) == 0; });
    return Print("ok");
  }
  std::string command;
  // Tokens are joined into a line that RunCommand will tokenize again, so quoted ones are quoted
  // afresh. Without that, set Label "a b" would come back as four tokens instead of three.
  for (size_t i = 1; i < a.size(); ++i) command += (i > 1 ? " " : "") + (a[i].quoted ? Quote(a[i].text) : a[i].text);
  if (!a[1].quoted && (a[1].text == "on" || a[1].text == "wait" || a[1].text == "quit"))
    return Print("? on: " + a[1].text + " cannot run inside an event");
  onCommands_.emplace_back(event, command);
  Print("ok");
}

// The commands run one after another; their lines follow the event's line, each
// marked "on: ". Events they raise themselves are printed but run no commands.
void Container::RunOnCommands(const std::string& event) {
  // The event's own line is already printed at this point; only its commands are skipped.
  if (inOnCommand_) return;
  inOnCommand_ = true;
  // The loop walks a copy, so it does not depend on onCommands_ staying unchanged while commands
  // run.
  for (const auto& [name, command] : std::vector(onCommands_)) {
    if (strcasecmp(name.c_str(), event.c_str()) != 0) continue;
    std::vector<std::string> lines;
    std::vector<std::string>* outer = g_capture;
    // Catches everything the command prints, including lines of events it raises, so that each can
    // be given the mark.
    g_capture = &lines;
    RunCommand(command);
    // Restored before the marked lines are printed; with the capture still on, Print would append
    // to the very vector being looped over.
    g_capture = outer;
    for (const std::string& l : lines) Print("on: " + l);
  }
  inOnCommand_ = false;
}

void Container::Quit(const Args& a) { quit_ = true; }

}   // namespace
}   // namespace tstcon

// Returns 2 for bad arguments, a missing display or a failed Start, with the reason on stderr, and
// 0 once Run has ended.
int main(int argc, char** argv) {
  tstcon::Options options;
  if (!tstcon::ParseArguments(argc, argv, &options)) {
    fprintf(stderr, "usage: tstcon [--show] [--design] [--host-version 0x0100] LIBRARY CLASS\n");
    return 2;
  }
  if (options.show) {
#ifdef TARNWICK_HAVE_QT
    // The display backend has to be in place before Start creates the form.
    if (!winqt::Install(argc, argv)) {
      fprintf(stderr, "tstcon: cannot open the display for --show\n");
      return 2;
    }
#else
    fprintf(stderr, "tstcon: built without a display backend; --show is not available\n");
    return 2;
#endif
  }
  tstcon::Container container(options);
  std::string error;
  if (!container.Start(&error)) {
    fprintf(stderr, "tstcon: %s\n", error.c_str());
    container.Stop();
    return 2;
  }
  container.Run();
  container.Stop();
#ifdef TARNWICK_HAVE_QT
  // Comes after Stop, because the windows shown on this backend must be destroyed first.
  if (options.show) winqt::Uninstall();
#endif
  return 0;
}
