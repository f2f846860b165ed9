// Command routing. Every class that handles commands has one static table of
// entries beside it: a command handler for an id (or a range of ids) and an
// update handler that says, just before a menu opens or when the program is
// idle, whether the item or button of that id is enabled or checked. A target
// looks in its own table, then in its base class's, then passes the command on
// along its route (view, document, frame, application).
//
//   BEGIN_COMMAND_TABLE(CMyView, CView)
//     Command<&CMyView::OnEditCopy>(ID_EDIT_COPY),
//     Update<&CMyView::OnUpdateEditCopy>(ID_EDIT_COPY),
//   END_COMMAND_TABLE(CMyView, CView)
//
// A command that no target handles is disabled; an update handler decides for
// its id. Check marks are the menu's own state unless an update handler sets them.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

#include "platform/framework/object.h"
#include "platform/win/win.h"

class CCmdTarget;
class CCmdUI;

struct CommandEntry {
  UINT first, last;
  void (*command)(CCmdTarget* target, UINT id);     // null in an update entry
  void (*update)(CCmdTarget* target, CCmdUI* ui);   // null in a command entry
};
struct CommandTable {
  const CommandTable* base;
  const CommandEntry* entries;
  size_t count;
};

namespace cmdtable {
template <class M>
struct MemberOf;
template <class C>
struct MemberOf<void (C::*)()> {
  using type = C;
};
template <class C>
struct MemberOf<void (C::*)(UINT)> {
  using type = C;
};
template <class C>
struct MemberOf<void (C::*)(CCmdUI*)> {
  using type = C;
};
template <auto F>
void CallCommand(CCmdTarget* t, UINT) {
  using C = typename MemberOf<decltype(F)>::type;
  (static_cast<C*>(t)->*F)();
}
template <auto F>
void CallRange(CCmdTarget* t, UINT id) {
  using C = typename MemberOf<decltype(F)>::type;
  (static_cast<C*>(t)->*F)(id);
}
template <auto F>
void CallUpdate(CCmdTarget* t, CCmdUI* ui) {
  using C = typename MemberOf<decltype(F)>::type;
  (static_cast<C*>(t)->*F)(ui);
}
}   // namespace cmdtable

// Table entries: a handler void OnX(), void OnX(UINT id) for a range, and an
// update handler void OnUpdateX(CCmdUI*).
template <auto F>
constexpr CommandEntry Command(UINT id) {
  return {id, id, &cmdtable::CallCommand<F>, nullptr};
}
template <auto F>
constexpr CommandEntry CommandRange(UINT first, UINT last) {
  return {first, last, &cmdtable::CallRange<F>, nullptr};
}
template <auto F>
constexpr CommandEntry Update(UINT id) {
  return {id, id, nullptr, &cmdtable::CallUpdate<F>};
}
template <auto F>
constexpr CommandEntry UpdateRange(UINT first, UINT last) {
  return {first, last, nullptr, &cmdtable::CallUpdate<F>};
}

#define DECLARE_COMMAND_TABLE()                         \
 protected:                                             \
  static const CommandTable commandTable_;              \
  static const CommandEntry commandEntries_[];          \
  const CommandTable* GetCommandTable() const override; \
                                                        \
 private:

// The entries are a member of the class, so handlers may be protected or private.
#define BEGIN_COMMAND_TABLE(Class, Base)                                               \
  const CommandTable* Class::GetCommandTable() const { return &Class::commandTable_; } \
  const CommandEntry Class::commandEntries_[] = {
#define END_COMMAND_TABLE(Class, Base)                                                  \
  }                                                                                     \
  ;                                                                                     \
  const CommandTable Class::commandTable_{&Base::commandTable_, Class::commandEntries_, \
                                          std::size(Class::commandEntries_)};

// The state of one menu item, tool-bar button or status pane, asked of the
// update handlers.
class CCmdUI {
 public:
  UINT m_nID = 0;
  virtual ~CCmdUI() = default;
  virtual void Enable(bool on = true) = 0;
  virtual void SetCheck(int check = 1) = 0;   // 0 off, 1 on
  virtual void SetText(const char* text) { (void)text; }
  // Asks target's route about m_nID and applies the answer; a command without a
  // handler is disabled when disableIfNoHandler.
  void DoUpdate(CCmdTarget* target, bool disableIfNoHandler);
  bool m_bEnableChanged = false;   // set by Enable
};

// What OnCmdMsg is asked.
enum CmdCode { CN_COMMAND = 0, CN_UPDATE_COMMAND_UI = 1, CN_PROBE = 2 };

class CCmdTarget : public CObject {
 public:
  // CN_COMMAND: runs the command's handler. CN_UPDATE_COMMAND_UI: runs the
  // update handler with ui. CN_PROBE: only says whether a command handler exists.
  // True when this target, or one it routes to, has the entry.
  virtual bool OnCmdMsg(UINT id, int code, CCmdUI* ui);

 protected:
  static const CommandTable commandTable_;
  virtual const CommandTable* GetCommandTable() const;
  // Looks in this object's tables only (no routing).
  bool DispatchOwn(UINT id, int code, CCmdUI* ui);
};
