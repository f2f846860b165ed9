// A window's menu bar on the display: QMenus built from the window layer's
// menu, kept in step with its items' enabled and check state, and the user's
// opening, pointing and choosing turned into the window's menu messages.
#pragma once

#include <map>

#include <QMenuBar>
#include <QPointer>

#include "platform/win/menu.h"

namespace winqt {

class MenuBarWidget : public QWidget {
  Q_OBJECT
 public:
  MenuBarWidget(HWND w, QWidget* parent);
  // Rebuilds when the items changed, else updates their state.
  void Sync();
  QMenuBar* left() const { return left_; }
  QMenuBar* right() const { return right_; }
  // The popup of the bar with this title (without '&'), for tests.
  QMenu* PopupTitled(const QString& title) const;
  // The keyboard goes to the bar: its first menu opens, and the arrows,
  // Return and Esc work as in any menu, across to Help at the right.
  void OpenFromKeyboard();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct Entry {
    HMENU menu;
    int position;
  };
  void Rebuild();
  void Fill(QMenu* qmenu, HMENU menu);
  QMenu* MakePopup(HMENU popup, const QString& title, QWidget* parent);
  void UpdateStates();
  void ApplyState(QAction* a, UINT flags);
  bool AnyPopupOpen() const;

  HWND hwnd_;
  HMENU built_ = nullptr;
  uint32_t version_ = 0;
  QMenuBar* left_;
  QMenuBar* right_;   // the items from the first MF_HELP on, at the right end
  std::map<QAction*, Entry> actions_;
  std::vector<QPointer<QMenu>> popups_;
  bool rebuildPending_ = false;
};

}   // namespace winqt
