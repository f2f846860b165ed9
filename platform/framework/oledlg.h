// The container side of compound documents: the objects the system can embed
// (desktop entries that say how to start a program inside a given window) and
// the Insert Object dialog that lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"

// A kind of object that can be inserted: a desktop entry in the XDG data
// folders (applications/*.desktop) with a line X-Tarnwick-Embed=COMMAND ... %w.
struct COleObjectClass {
  std::string m_strName;      // Name= of the entry
  std::string m_strCommand;   // X-Tarnwick-Embed= as written
  std::string m_strEntry;     // the entry's file
};

// Every embeddable kind, by name, each name once: an entry in an earlier data
// folder hides one of the same file name in a later one ($XDG_DATA_HOME, then
// $XDG_DATA_DIRS, as the desktop reads them).
std::vector<COleObjectClass> EmbeddableObjectClasses();

// The command line of a kind for window `window`: the words as the desktop
// entry quotes them, %w the window's number, %% a per cent sign, other field
// codes dropped. Empty when the line names no program or never says %w.
std::vector<std::string> EmbedCommandLine(const std::string& command, uint64_t window);

class COleInsertDialog : public CDialog {
 public:
  static constexpr int IDC_OBJECT_TYPES = 1001;
  explicit COleInsertDialog(CWnd* parent = nullptr);
  // Lists the kinds the system has now, then runs the dialog.
  int DoModal() override;
  // The kind chosen, null when none.
  const COleObjectClass* GetSelection() const;

  std::vector<COleObjectClass> m_classes;
  int m_nSelected = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
};
