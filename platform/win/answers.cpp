// Answers for boxes and dialogs when nobody is at the screen: the log line on
// standard error, the test's script of answers, and the default button.
#include "platform/win/answers.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/win/bars.h"
#include "platform/win/winhooks.h"
#include "platform/win/winimpl.h"

namespace win {
namespace {

// The one script of the process. Lines stay in the vector once used; next is the index of the
// first unused one.
struct Script {
  bool loaded = false;
  bool unattended = false;
  std::vector<std::string> lines;
  size_t next = 0;
};

Script& Sc() {
  static Script s;
  return s;
}

void LoadFromEnvironment() {
  Script& s = Sc();
  if (s.loaded) return;
  // Set before anything can fail, so an unset variable or an unreadable file is not tried again at
  // every box.
  s.loaded = true;
  const char* path = std::getenv("TARNWICK_ANSWERS");
  if (!path || !*path) return;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read the answers in %s\n", path);
    return;
  }
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    s.lines.push_back(line.substr(first));
  }
}

// The buttons a box of this type has.
bool HasButton(UINT type, int id) {
  switch (type & 0x0F) {
    case MB_OK:
      return id == IDOK;
    case MB_OKCANCEL:
      return id == IDOK || id == IDCANCEL;
    case 2:
      return id == IDABORT || id == IDRETRY || id == IDIGNORE;
    case MB_YESNOCANCEL:
      return id == IDYES || id == IDNO || id == IDCANCEL;
    case MB_YESNO:
      return id == IDYES || id == IDNO;
    case 5:
      return id == IDRETRY || id == IDCANCEL;
    // An unknown type counts as a box with only OK, the same choice DefaultMessageBoxButton makes.
    default:
      return id == IDOK;
  }
}

int ButtonByName(const std::string& name) {
  static const struct {
    const char* name;
    int id;
  } kNames[] = {
      {"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
      {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO},
  };
  for (const auto& n : kNames)
    if (strcasecmp(n.name, name.c_str()) == 0) return n.id;
  // Zero stands for an unknown name; AnswerMessageBox relies on no button having that id.
  return 0;
}

// As a mouse click would: a button clicks itself (an automatic check box or
// radio button changes its state) and tells the dialog.
void Click(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  if (c && impl::Lower(::GetClassName(c)) == "button") {
    SendMessage(c, BM_CLICK, 0, 0);
    return;
  }
  // With no button of that id the dialog still gets the command, so cancel works on a dialog that
  // has no Cancel button.
  SendMessage(dialog, WM_COMMAND, WPARAM(id), MAKELONG(uint16_t(IdFromHandle(c)), BN_CLICKED));
}

void Complain(const std::string& line, const char* why) {
  std::fprintf(stderr, "answer %s: %s\n", QuoteBytes(line).c_str(), why);
}

}   // namespace

// The backend is looked at on each call, so installing a display backend changes the answer at
// once unless the flag is set.
bool Unattended() { return Sc().unattended || CurrentBackend() == HeadlessBackend(); }

void SetUnattended(bool unattended) { Sc().unattended = unattended; }

void SetAnswers(std::vector<std::string> lines) {
  Script& s = Sc();
  // Marks the script as loaded so that the environment's file cannot later add its lines to these.
  s.loaded = true;
  s.lines = std::move(lines);
  s.next = 0;
}

// Looks at the next line and uses it up only when its first word is the kind asked for, ignoring
// case. If the next line is "dialog ok", a message box gets an empty string and the line waits;
// the lines behind it wait too until a dialog takes it.
std::string TakeAnswer(const std::string& kind) {
  LoadFromEnvironment();
  Script& s = Sc();
  if (s.next >= s.lines.size()) return "";
  const std::string& line = s.lines[s.next];
  std::vector<std::string> words = SplitAnswer(line);
  if (words.empty() || strcasecmp(words[0].c_str(), kind.c_str()) != 0) return "";
  ++s.next;
  return line;
}

std::vector<std::string> SplitAnswer(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    if (i >= line.size()) break;
    std::string w;
    if (line[i] == '"') {
      for (i++; i < line.size() && line[i] != '"'; i++) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          char e = line[++i];
          if (e == 'n')
            w += '\n';
          else if (e == 'r')
            w += '\r';
          else if (e == 't')
            w += '\t';
          else if (e == 'x' && i + 2 < line.size()) {
            w += char(std::strtol(line.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
          } else
            w += e;
        } else {
          w += line[i];
        }
      }
      i++;   // the closing quote
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
    }
    words.push_back(std::move(w));
  }
  return words;
}

int DefaultMessageBoxButton(UINT type) {
  // One row for each box type, one column for each default position; a row with fewer than three
  // buttons repeats its last one. MB_YESNO with MB_DEFBUTTON2 has kind 4 and which 1, giving IDNO.
  static const int kButtons[][3] = {
      {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
  };
  UINT kind = type & 0x0F;
  UINT which = (type >> 8) & 0x0F;   // MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200
  if (kind > 5) kind = 0;
  if (which > 2) which = 0;
  return kButtons[kind][which];
}

int AnswerMessageBox(const char* text, const char* caption, UINT type) {
  std::fprintf(stderr, "msgbox %s %s\n", QuoteBytes(caption ? caption : "").c_str(),
               QuoteBytes(text ? text : "").c_str());
  std::fflush(stderr);
  std::string line = TakeAnswer("msgbox");
  if (line.empty()) return DefaultMessageBoxButton(type);
  std::vector<std::string> w = SplitAnswer(line);
  int id = w.size() > 1 ? ButtonByName(w[1]) : 0;
  // The line is already used up here, so a wrong answer does not carry over to the next box.
  // "msgbox yes" for an OK box is reported and answered with IDOK.
  if (!id || !HasButton(type, id)) {
    Complain(line, "the box has no such button; its default answers");
    return DefaultMessageBoxButton(type);
  }
  return id;
}

// Carries out the operations of one script line from left to right, each branch skipping the
// values it used. Without a line for it, the dialog is logged and left untouched. Operation names
// must be in lower case, unlike the kind and the button names.
void AnswerDialog(HWND dialog, const char* caption) {
  std::fprintf(stderr, "dialog %s\n", QuoteBytes(caption ? caption : "").c_str());
  std::fflush(stderr);
  std::string line = TakeAnswer("dialog");
  if (line.empty()) return;
  std::vector<std::string> w = SplitAnswer(line);
  // A click can destroy the dialog, so its handle is checked before every operation and the
  // remaining words are dropped once it is gone.
  for (size_t i = 1; i < w.size() && IsWindow(dialog); i++) {
    const std::string& op = w[i];
    // True when n values follow the operation at i. For "dialog set 10" there are three words and
    // i is 1, so 1 + 2 < 3 fails; the false result falls through to the last branch, which ends
    // the loop.
    auto need = [&](size_t n) {
      if (i + n < w.size()) return true;
      Complain(line, "an operation lacks its values");
      return false;
    };
    if (op == "set" && need(2)) {
      SetDlgItemText(dialog, std::atoi(w[i + 1].c_str()), w[i + 2].c_str());
      i += 2;
    } else if (op == "check" && need(2)) {
      CheckDlgButton(dialog, std::atoi(w[i + 1].c_str()), UINT(std::atoi(w[i + 2].c_str())));
      i += 2;
    } else if (op == "select" && need(2)) {
      int id = std::atoi(w[i + 1].c_str());
      HWND c = GetDlgItem(dialog, id);
      // Whatever is not a list box is treated as a combo box, which has its own message and
      // notification codes.
      bool list = impl::Lower(::GetClassName(c)) == "listbox";
      if (SendMessage(c, list ? LB_SELECTSTRING : CB_SELECTSTRING, WPARAM(-1), LPARAM(w[i + 2].c_str())) < 0)
        Complain(line, "no such entry to select");
      // Selecting by message does not notify the dialog as a user's choice would, so the
      // notification is sent by hand.
      SendMessage(dialog, WM_COMMAND, WPARAM(id),
                  MAKELONG(uint16_t(IdFromHandle(c)), list ? LBN_SELCHANGE : CBN_SELCHANGE));
      i += 2;
    } else if (op == "click" && need(1)) {
      Click(dialog, std::atoi(w[i + 1].c_str()));
      i += 1;
    } else if (op == "ok" || op == "cancel") {
      Click(dialog, op == "ok" ? IDOK : IDCANCEL);
    } else {
      Complain(line, "unknown operation");
      break;
    }
  }
}

}   // namespace win
