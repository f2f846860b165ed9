/*
 * Finds the kinds of object that can be embedded by reading desktop entries, offers them in the
 * Insert Object dialog, and turns a kind's command into words with the container's window number
 * filled in. DoModal scans the folders anew, OnInitDialog lists the result in the same order, and
 * the data exchange carries the chosen row back, so that GetSelection can use it as an index into
 * m_classes. EmbedCommandLine stands apart from the dialog, because the window number is not part
 * of a listed kind.
 */
#include "platform/framework/oledlg.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/framework/fwres.h"
#include "platform/win/resource.h"

namespace {

// An entry without this key ends with an empty command and is turned down by ReadEntry, which
// keeps ordinary applications out of the list.
constexpr const char* kEmbedKey = "X-Tarnwick-Embed";

// The order is the precedence: the user's folder first, then the system's. An empty variable
// counts as unset.
std::vector<std::string> DataFolders() {
  std::vector<std::string> out;
  const char* home = std::getenv("XDG_DATA_HOME");
  if (home && *home) {
    out.emplace_back(home);
  } else if (const char* h = std::getenv("HOME")) {
    out.push_back(std::string(h) + "/.local/share");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  // For "a::b" the steps are "a" from 0 to 1, an empty piece at 2 that is skipped, then "b" from 3
  // to 4; at becomes 5, past the size of 4, and the loop ends.
  for (size_t at = 0; at <= list.size();) {
    size_t colon = list.find(':', at);
    if (colon == std::string::npos) colon = list.size();
    if (colon > at) out.push_back(list.substr(at, colon - at));
    at = colon + 1;
  }
  return out;
}

// A key's value with the entry format's escapes (\s \n \t \r \\) undone.
std::string Unescape(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    char c = v[++i];
    // An unknown escape loses its backslash and keeps its letter, which also covers the doubled
    // backslash.
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// The [Desktop Entry] group's Name (unlocalised) and embedding line.
bool ReadEntry(const std::filesystem::path& file, COleObjectClass* out) {
  // A file that cannot be opened yields no lines, so name and command stay empty and the result is
  // false.
  std::ifstream f(file);
  std::string line, group;
  bool hidden = false;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      group = line;
      continue;
    }
    // Other groups, such as those for extra actions, have a Name of their own that would replace
    // the entry's.
    if (group != "[Desktop Entry]") continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (key == "Name") out->m_strName = Unescape(value);
    // This undoes the file's escapes; EmbedCommandLine then applies its own quoting, so a
    // backslash meant for it is written twice in the file.
    if (key == kEmbedKey) out->m_strCommand = Unescape(value);
    if (key == "Hidden" && value == "true") hidden = true;
  }
  out->m_strEntry = file.string();
  return !hidden && !out->m_strName.empty() && !out->m_strCommand.empty();
}

}   // namespace

std::vector<COleObjectClass> EmbeddableObjectClasses() {
  std::vector<COleObjectClass> out;
  std::set<std::string> seenFiles, seenNames;
  for (const std::string& folder : DataFolders()) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder + "/applications", ec))
      if (e.path().extension() == ".desktop") files.push_back(e.path());
    // Directory order is unspecified. Sorting fixes which of two files with the same Name wins.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      // The file name is claimed before the entry is read, so a Hidden entry in an earlier folder
      // also suppresses its namesake in a later one.
      if (!seenFiles.insert(file.filename().string()).second) continue;
      COleObjectClass c;
      if (ReadEntry(file, &c) && seenNames.insert(c.m_strName).second) out.push_back(c);
    }
  }
  std::sort(out.begin(), out.end(),
            [](const COleObjectClass& a, const COleObjectClass& b) { return a.m_strName < b.m_strName; });
  return out;
}

// Words as an entry's Exec line quotes them: double quotes group, and inside
// them a backslash keeps the next character.
std::vector<std::string> EmbedCommandLine(const std::string& command, uint64_t window) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false, sawWindow = false;
  auto field = [&](char code) {
    if (code == 'w') {
      word += std::to_string(window);
      sawWindow = true;
    } else if (code == '%') {
      word += '%';
    }
    inWord = true;
  };
  for (size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (quoted) {
      // The closing quote does not end the word: "a b"c gives the single word a bc.
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < command.size()) {
        word += command[++i];
      } else if (c == '%' && i + 1 < command.size()) {
        field(command[++i]);
      } else {
        word += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '"') {
      quoted = inWord = true;
    } else if (c == '%' && i + 1 < command.size()) {
      field(command[++i]);
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  // A field code alone (%f and the like) leaves an empty word: it goes.
  std::erase_if(words, [](const std::string& w) { return w.empty(); });
  // With window 77, prog --into %w gives prog, --into and 77. Without %w, or with a quote left
  // open, the result is empty.
  if (words.empty() || !sawWindow || quoted) return {};
  return words;
}

COleInsertDialog::COleInsertDialog(CWnd* parent) : CDialog("OleInsertObject", parent) {
  m_hInstance = FrameworkInstance();
}

int COleInsertDialog::DoModal() {
  m_classes = EmbeddableObjectClasses();
  // -1 stands for no choice when the list is empty; otherwise the first row starts out selected.
  m_nSelected = m_classes.empty() ? -1 : 0;
  return CDialog::DoModal();
}

bool COleInsertDialog::OnInitDialog() {
  // Row i of the list must be m_classes[i]. The rows go in before the base class runs, so that a
  // selection set there finds its row.
  for (const COleObjectClass& c : m_classes)
    SendDlgItemMessage(m_hWnd, IDC_OBJECT_TYPES, LB_ADDSTRING, 0, LPARAM(c.m_strName.c_str()));
  return CDialog::OnInitDialog();
}

void COleInsertDialog::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_LBIndex(dx, IDC_OBJECT_TYPES, m_nSelected);
}

const COleObjectClass* COleInsertDialog::GetSelection() const {
  // The pointer leads into m_classes: the next DoModal, or the end of the dialog object, makes it
  // invalid.
  return m_nSelected >= 0 && size_t(m_nSelected) < m_classes.size() ? &m_classes[size_t(m_nSelected)] : nullptr;
}
