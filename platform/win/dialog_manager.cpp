// The dialog manager: dialogs built from templates (dialog units scaled by the
// dialog's font), the dialog window procedure, modal runs and the keyboard
// interface of a dialog.
//
// Headless, nobody can press a button: a modal dialog is shown to the dialog
// hook, if any, and whatever it leaves open is ended as its default push button
// would end it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/win/answers.h"
#include "platform/win/controls.h"
#include "platform/win/fontdlg.h"
#include "platform/win/winimpl.h"

namespace {

using namespace win::impl;

constexpr const char* kDialogClass = "#32770";
constexpr LPARAM kAltDown = LPARAM(1) << 29;   // a key's context code: Alt held

DialogData* DataOf(HWND h) {
  Window* w = Find(h);
  return w && w->dialog ? w->dialog.get() : nullptr;
}

std::string NameText(const char* name) {
  if (!name) return "";
  if (uintptr_t(name) < 0x10000) return "#" + std::to_string(uintptr_t(name));
  return name;
}

HWND DefaultButton(HWND dlg, int* id) {
  for (HWND c : win::ChildWindows(dlg)) {
    Window* w = Find(c);
    if (w && Lower(w->className) == "button" && (w->style & 0x0F) == BS_DEFPUSHBUTTON) {
      *id = w->ctrlId;
      return c;
    }
  }
  *id = IDOK;
  return GetDlgItem(dlg, IDOK);
}

void Command(HWND dlg, int id, HWND ctl) {
  SendMessage(dlg, WM_COMMAND, WPARAM(id), MAKELONG(LOWORD(intptr_t(IdFromHandle(ctl))), BN_CLICKED));
}

// The controls of c's group: from the nearest WS_GROUP at or before c to the next.
std::vector<HWND> GroupOf(HWND dlg, HWND c) {
  std::vector<HWND> kids = win::ChildWindows(dlg);
  auto at = std::find(kids.begin(), kids.end(), c);
  if (at == kids.end()) return {};
  auto first = at;
  while (first != kids.begin() && !(GetWindowStyle(*first) & WS_GROUP)) --first;
  std::vector<HWND> group{*first};
  for (auto it = first + 1; it != kids.end() && !(GetWindowStyle(*it) & WS_GROUP); ++it) group.push_back(*it);
  return group;
}

void EndAsDefaultButton(HWND dlg) {
  int id;
  HWND button = DefaultButton(dlg, &id);
  Command(dlg, id, button);
  DialogData* d = DataOf(dlg);
  if (d && !d->ended) EndDialog(dlg, id);
}

LRESULT DialogWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (DialogData* d = DataOf(h); d && d->proc) {
    DLGPROC proc = d->proc;
    if (BOOL r = proc(h, msg, wp, lp)) return r;
  }
  DialogData* d = DataOf(h);
  switch (msg) {
    case WM_CLOSE:
      Command(h, IDCANCEL, GetDlgItem(h, IDCANCEL));
      return 0;
    case WM_SETFONT:
      if (d) d->font = HandleFromId<HFONT>(wp);
      return 0;
    case WM_GETFONT:
      return d ? LRESULT(IdFromHandle(d->font)) : 0;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(h, &r);
      FillRect(HandleFromId<HDC>(uint32_t(wp)), &r, GetStockObject(1));
      return 1;
    }
    case WM_INITDIALOG:
      return TRUE;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

// A control that can take the focus: shown (the dialog itself may not be yet)
// and enabled.
bool Usable(HWND c) {
  uint32_t style = GetWindowStyle(c);
  return IsWindow(c) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

LRESULT CodeOf(HWND c) { return SendMessage(c, WM_GETDLGCODE, 0, 0); }

// The checked radio button of c's group, or c.
HWND CheckedInGroup(HWND dlg, HWND c) {
  if (!(CodeOf(c) & DLGC_RADIOBUTTON)) return c;
  for (HWND r : GroupOf(dlg, c))
    if ((CodeOf(r) & DLGC_RADIOBUTTON) && Usable(r) && SendMessage(r, BM_GETCHECK, 0, 0)) return r;
  return c;
}

// The next control that takes the focus with Tab, after from (or the first).
// Entering a radio group lands on its checked button.
HWND NextTabStop(HWND dlg, HWND from, bool back) {
  std::vector<HWND> stops;
  for (HWND c : win::ChildWindows(dlg)) {
    Window* w = Find(c);
    if (w && (w->style & WS_TABSTOP) && Usable(c)) stops.push_back(c);
  }
  if (stops.empty()) return nullptr;
  // From inside a radio group, count from the group's tab stop.
  if (std::find(stops.begin(), stops.end(), from) == stops.end() && from) {
    for (HWND c : GroupOf(dlg, from))
      if (std::find(stops.begin(), stops.end(), c) != stops.end()) from = c;
  }
  auto it = std::find(stops.begin(), stops.end(), from);
  HWND next;
  if (it == stops.end()) {
    next = back ? stops.back() : stops.front();
  } else {
    size_t i = size_t(it - stops.begin());
    next = stops[back ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size()];
  }
  return CheckedInGroup(dlg, next);
}

// Arrow keys move through the controls of one group, and check the radio
// button they land on. They go the way the controls stand on the screen (top
// to bottom, then left to right), which a template need not list them in.
bool MoveInGroup(HWND dlg, HWND from, bool back) {
  std::vector<HWND> group;
  for (HWND c : GroupOf(dlg, from))
    if (Usable(c) && !(CodeOf(c) & DLGC_STATIC)) group.push_back(c);
  auto place = [](HWND c) {
    RECT r{};
    GetWindowRect(c, &r);
    return std::pair<long, long>(r.top, r.left);
  };
  std::stable_sort(group.begin(), group.end(), [&](HWND a, HWND b) { return place(a) < place(b); });
  auto it = std::find(group.begin(), group.end(), from);
  if (group.size() < 2 || it == group.end()) return false;
  size_t i = size_t(it - group.begin());
  HWND to = group[back ? (i + group.size() - 1) % group.size() : (i + 1) % group.size()];
  SetFocus(to);
  if ((CodeOf(to) & DLGC_RADIOBUTTON) && (GetWindowStyle(to) & 0x0F) == BS_AUTORADIOBUTTON)
    SendMessage(to, BM_CLICK, 0, 0);
  return true;
}

char AccessKey(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); i++) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return char(std::tolower(static_cast<unsigned char>(text[i + 1])));
    i++;
  }
  return 0;
}

// Alt+letter (or the letter alone where the focus takes no typing): the
// control whose text marks that letter. A label or group box gives the focus
// to the control after it; a button is pressed.
bool Mnemonic(HWND dlg, HWND focus, char letter) {
  std::vector<HWND> kids = win::ChildWindows(dlg);
  auto at = std::find(kids.begin(), kids.end(), focus);
  size_t start = at == kids.end() ? 0 : size_t(at - kids.begin()) + 1;
  for (size_t k = 0; k < kids.size(); k++) {
    HWND c = kids[(start + k) % kids.size()];
    if (!Usable(c) || AccessKey(GetWindowText(c)) != letter) continue;
    LRESULT code = CodeOf(c);
    if (code & DLGC_STATIC) {
      auto self = std::find(kids.begin(), kids.end(), c);
      for (auto it = self + 1; it != kids.end(); ++it) {
        if (!Usable(*it) || (CodeOf(*it) & DLGC_STATIC)) continue;
        SetFocus(CheckedInGroup(dlg, *it));
        return true;
      }
      return true;
    }
    SetFocus(c);
    if (code & DLGC_BUTTON) SendMessage(c, BM_CLICK, 0, 0);
    return true;
  }
  return false;
}

// Tab, arrows, Enter, Escape and access keys inside a dialog; true when the
// key was used.
bool DialogKey(HWND dlg, const MSG& m) {
  if (m.message != WM_KEYDOWN && m.message != WM_CHAR) return false;
  Window* target = Find(m.hwnd);
  if (!target || (m.hwnd != dlg && target->parent != dlg)) return false;
  LRESULT code = m.hwnd != dlg ? CodeOf(m.hwnd) : 0;
  if (code & DLGC_WANTALLKEYS) return false;
  bool alt = GetKeyState(VK_MENU) < 0 || (m.lParam & kAltDown);
  if (m.message == WM_CHAR) {
    if (m.wParam == '\t' || m.wParam == '\r' || m.wParam == 27 || alt) return true;
    if (!(code & DLGC_WANTCHARS) && std::isalnum(int(m.wParam)))
      return Mnemonic(dlg, m.hwnd, char(std::tolower(int(m.wParam))));
    return false;
  }
  switch (m.wParam) {
    case VK_TAB:
      if (code & DLGC_WANTTAB) return false;
      if (HWND next = NextTabStop(dlg, GetFocus(), GetKeyState(VK_SHIFT) < 0 || (m.lParam & win::KeyShiftDown)))
        SetFocus(next);
      return true;
    case VK_RETURN: {
      int id;
      HWND b = DefaultButton(dlg, &id);
      // A push button with the focus is the one Enter presses.
      if ((code & (DLGC_UNDEFPUSHBUTTON | DLGC_DEFPUSHBUTTON)) && m.hwnd != dlg) {
        b = m.hwnd;
        id = GetDlgCtrlID(b);
      }
      Command(dlg, id, b);
      return true;
    }
    case VK_ESCAPE:
      Command(dlg, IDCANCEL, GetDlgItem(dlg, IDCANCEL));
      return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      if ((code & DLGC_WANTARROWS) || m.hwnd == dlg) return false;
      return MoveInGroup(dlg, m.hwnd, m.wParam == VK_LEFT || m.wParam == VK_UP);
    default:
      if (alt && std::isalnum(int(m.wParam))) return Mnemonic(dlg, m.hwnd, char(std::tolower(int(m.wParam))));
      return false;
  }
}

HWND CreateFromTemplate(HINSTANCE inst, const DialogTemplateResource* t, HWND owner, DLGPROC proc, LPARAM param,
                        bool modal) {
  HFONT font = GetStockObject(SYSTEM_FONT);
  if (t->fontName && *t->fontName) {
    LOGFONT lf{};
    lf.lfHeight = -(t->fontPointSize * 96 / 72);
    lf.lfWeight = 400;
    std::strncpy(lf.lfFaceName, t->fontName, sizeof lf.lfFaceName - 1);
    if (HFONT f = CreateFontIndirect(&lf)) font = f;
  }
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE e = win::CurrentBackend()->TextExtent(font, kAlphabet, 52);
  int baseX = std::max(1, int((e.cx / 26 + 1) / 2)), baseY = std::max(1, int(e.cy));
  auto px = [&](int du) { return du * baseX / 4; };
  auto py = [&](int du) { return du * baseY / 8; };

  uint32_t style = t->style & ~WS_VISIBLE;
  Window probe;   // the frame around a client of the template's size
  probe.style = style;
  RECT in = ClientInsets(probe);
  int x = px(t->x), y = py(t->y);
  if (!(style & WS_CHILD)) {
    if (Window* o = Find(owner)) {
      POINT org = ClientOriginOnScreen(*o);
      x += org.x;
      y += org.y;
    }
  }
  int width = px(t->cx) + in.left + in.right, height = py(t->cy) + in.top + in.bottom;
  HWND dlg =
      CreateWindow(kDialogClass, t->caption ? t->caption : "", style, x, y, width, height, owner, 0, inst, nullptr);
  if (!dlg) return nullptr;
  auto data = std::make_unique<DialogData>();
  data->proc = proc;
  data->modal = modal;
  data->baseX = baseX;
  data->baseY = baseY;
  data->font = font;
  data->templateName = t->name ? t->name : "";
  Find(dlg)->dialog = std::move(data);
  SendMessage(dlg, WM_SETFONT, WPARAM(IdFromHandle(font)), 0);

  for (int i = 0; i < t->itemCount && Find(dlg); i++) {
    const DialogItemTemplate& it = t->items[i];
    if (!it.className) continue;
    HWND c = CreateWindow(it.className, it.text ? it.text : "", it.style | WS_CHILD | WS_VISIBLE, px(it.x), py(it.y),
                          px(it.cx), py(it.cy), dlg, uintptr_t(it.id), inst, nullptr);
    if (c) SendMessage(c, WM_SETFONT, WPARAM(IdFromHandle(font)), 0);
  }
  if (!Find(dlg)) return nullptr;
  HWND first = NextTabStop(dlg, nullptr, false);
  if (SendMessage(dlg, WM_INITDIALOG, LOWORD(intptr_t(IdFromHandle(first))), param) && first && IsWindow(first))
    SetFocus(first);
  if (!Find(dlg)) return nullptr;
  if (t->style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
  return dlg;
}

}   // namespace

namespace win::impl {

void ResetDialogs() {
  SetFontDialog(nullptr);
  SetFontDialogHook(nullptr);
}

void RegisterBuiltInClasses() {
  auto add = [](const char* name, WNDPROC proc) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClass(&wc);
    S().classes[Lower(name)].builtIn = true;
  };
  add(kDialogClass, DialogWindowProc);
  add("button", ButtonProc);
  add("static", StaticProc);
  add("edit", EditProc);
  add("combobox", ComboBoxProc);
  add("listbox", ListBoxProc);
  add("scrollbar", ScrollBarProc);
  RegisterBarClasses();
}

}   // namespace win::impl

BOOL IsDialogMessage(HWND dialog, MSG* m) {
  if (!m || !DataOf(dialog)) return FALSE;
  return DialogKey(dialog, *m) ? TRUE : FALSE;
}

int DialogBoxParam(HINSTANCE inst, const char* templateName, HWND owner, DLGPROC proc, LPARAM param) {
  const DialogTemplateResource* t = FindDialogTemplate(inst, templateName);
  if (!t) return -1;
  HWND focus = GetFocus();
  bool disabledOwner = owner && IsWindow(owner) && IsWindowEnabled(owner);
  if (disabledOwner) EnableWindow(owner, FALSE);
  HWND dlg = CreateFromTemplate(inst, t, owner, proc, param, true);
  int result = -1;
  if (dlg) {
    if (DialogData* d = DataOf(dlg); d && !d->ended) ShowWindow(dlg, SW_SHOW);
    bool headless = win::CurrentBackend() == win::HeadlessBackend();
    bool unattended = headless || win::Unattended();
    std::string name = NameText(templateName);
    if (S().dialogHook) {
      S().dialogHook(dlg, name.c_str());
    } else if (headless) {
      win::AnswerDialog(dlg, name.c_str());
    } else if (unattended) {
      // A display nobody looks at: the dialog is known by its caption.
      win::AnswerDialog(dlg, GetWindowText(dlg).c_str());
    }
    DialogData* d = DataOf(dlg);
    if (d && !d->ended) {
      if (S().dialogHook || unattended) {
        EndAsDefaultButton(dlg);
      } else {
        MSG m;
        while ((d = DataOf(dlg)) && !d->ended) {
          if (!GetMessage(&m, nullptr, 0, 0)) {
            PostQuitMessage(int(m.wParam));   // the outer loop must see it too
            break;
          }
          if (DialogKey(dlg, m)) continue;
          TranslateMessage(&m);
          DispatchMessage(&m);
        }
      }
    }
    if ((d = DataOf(dlg)) && d->ended) result = d->result;
    DestroyWindow(dlg);
  }
  if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (focus && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
  return result;
}

BOOL EndDialog(HWND dialog, int result) {
  DialogData* d = DataOf(dialog);
  if (!d) return FALSE;
  d->ended = true;
  d->result = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

HWND CreateDialogParam(HINSTANCE inst, const char* templateName, HWND parent, DLGPROC proc, LPARAM param) {
  const DialogTemplateResource* t = FindDialogTemplate(inst, templateName);
  return t ? CreateFromTemplate(inst, t, parent, proc, param, false) : nullptr;
}

BOOL MapDialogRect(HWND dialog, RECT* r) {
  DialogData* d = DataOf(dialog);
  if (!d || !r) return FALSE;
  r->left = r->left * d->baseX / 4;
  r->right = r->right * d->baseX / 4;
  r->top = r->top * d->baseY / 8;
  r->bottom = r->bottom * d->baseY / 8;
  return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessage(c, msg, wp, lp) : 0;
}

void SetDlgItemText(HWND dialog, int id, const char* text) {
  if (HWND c = GetDlgItem(dialog, id)) SetWindowText(c, text);
}

std::string GetDlgItemText(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? GetWindowText(c) : std::string();
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessage(c, BM_SETCHECK, WPARAM(check), 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) { return UINT(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0)); }

void win::SetDialogHook(DialogHook hook) { S().dialogHook = std::move(hook); }
