// A window's menu bar on the display: QMenus built from the window layer's
// menu, kept in step with its items' enabled and check state, and the user's
// opening, pointing and choosing turned into the window's menu messages.
#pragma once

#include <map>
#include <set>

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
  // The keyboard goes to the bar (Alt pressed and let go alone): its first
  // title is highlighted, no menu open. Left and Right move along the bar and
  // across to Help at the right, Return, Down and Up open the highlighted menu,
  // a title's access key opens its menu; Esc, Alt again, a click elsewhere or
  // another window taking the keyboard give the keys back to the window.
  void HighlightFromKeyboard();
  // The title highlighted while the bar holds the keyboard; null when it does not.
  QAction* highlighted() const { return highlighted_; }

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
  // The titles of both bars, left to right.
  std::vector<QAction*> Titles() const;
  QMenuBar* BarOf(QAction* title) const;
  void Highlight(QAction* title);
  void LeaveKeyboard();
  void OpenHighlighted();
  // Keys and clicks while the bar holds the keyboard; true when taken.
  bool KeyboardEvent(QObject* watched, QEvent* e);

  HWND hwnd_;
  HMENU built_ = nullptr;
  uint32_t version_ = 0;
  QMenuBar* left_;
  QMenuBar* right_;   // the items from the first MF_HELP on, at the right end
  std::map<QAction*, Entry> actions_;
  std::vector<QPointer<QMenu>> popups_;
  bool rebuildPending_ = false;
  QPointer<QAction> highlighted_;
  std::set<int> swallowed_;   // keys pressed while the bar held the keyboard: their releases are ours too
};

}   // namespace winqt
