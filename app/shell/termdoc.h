// The terminal document: it holds nothing of its own (the terminal is the
// control in the view), stores and loads nothing and never asks to save.
#pragma once

#include <memory>
#include <vector>

#include "platform/framework/framework.h"

class CTerminalForm;
class CTermCntrItem;

class CTermDoc : public CDocument {
 public:
  CTermDoc();
  ~CTermDoc() override;

  // The main window's active view when it is a terminal view, else null.
  static CTerminalForm* GetTerminalView();

  // Automation members. Terminal: the terminal view, remembered (null when
  // there is none). Exit: closes the port and ends the process at once.
  CTerminalForm* Terminal();
  [[noreturn]] void Exit();
  // Opened for a client in a window of its own (embedded, not in place): the
  // frame takes the embedding menu and accelerators (set 5) and is shown.
  // False when there is no frame to show.
  bool Show();
  CTerminalForm* m_pTerminalView = nullptr;   // the view of the last Terminal request

  // The objects inserted into the document, in order.
  std::vector<std::unique_ptr<CTermCntrItem>> m_items;
  CTermCntrItem* FirstItem() const { return m_items.empty() ? nullptr : m_items.front().get(); }

  // The container's commands: the first object's primary verb, and the
  // update rules of Paste, Paste Link, Links, the verbs and Convert.
  void OnObjectVerb();
  void OnUpdatePasteMenu(CCmdUI* ui);
  void OnUpdatePasteLinkMenu(CCmdUI* ui);
  void OnUpdateEditLinksMenu(CCmdUI* ui);
  void OnUpdateObjectVerbMenu(CCmdUI* ui);
  void OnUpdateObjectConvertMenu(CCmdUI* ui);

  bool OnNewDocument() override;
  void DeleteContents() override;
  void Serialize(CArchive& ar) override;
  bool SaveModified() override;

 private:
  DECLARE_COMMAND_TABLE()
};
