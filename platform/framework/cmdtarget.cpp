// Command tables: looking up a command or its update handler by id, and the
// update rule for items without an update handler.
#include "platform/framework/cmdtarget.h"

const CommandTable CCmdTarget::commandTable_{nullptr, nullptr, 0};

const CommandTable* CCmdTarget::GetCommandTable() const { return &commandTable_; }

bool CCmdTarget::DispatchOwn(UINT id, int code, CCmdUI* ui) {
  for (const CommandTable* t = GetCommandTable(); t; t = t->base) {
    for (size_t i = 0; i < t->count; i++) {
      const CommandEntry& e = t->entries[i];
      if (id < e.first || id > e.last) continue;
      if (code == CN_UPDATE_COMMAND_UI && e.update) {
        e.update(this, ui);
        return true;
      }
      if (code == CN_COMMAND && e.command) {
        e.command(this, id);
        return true;
      }
      if (code == CN_PROBE && e.command) return true;
    }
  }
  return false;
}

bool CCmdTarget::OnCmdMsg(UINT id, int code, CCmdUI* ui) { return DispatchOwn(id, code, ui); }

void CCmdUI::DoUpdate(CCmdTarget* target, bool disableIfNoHandler) {
  if (!target) return;
  m_bEnableChanged = false;
  if (target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this)) return;
  // No update handler: a command somebody handles is enabled, others are not.
  bool handled = target->OnCmdMsg(m_nID, CN_PROBE, nullptr);
  if (handled) {
    Enable(true);
  } else if (disableIfNoHandler) {
    Enable(false);
  }
}
