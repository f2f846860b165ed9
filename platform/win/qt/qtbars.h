// Tool bars and status bars of the window layer on the display: a QToolBar
// with the bar's buttons and images, and a row of sunken panes.
#pragma once

#include <vector>

#include <QLabel>
#include <QToolBar>
#include <QWidget>

#include "platform/win/bars.h"

namespace winqt {

class ToolBarWidget : public QToolBar {
  Q_OBJECT
 public:
  ToolBarWidget(HWND w, QWidget* parent);
  void Sync();

 protected:
  void leaveEvent(QEvent* e) override;

 private:
  void Rebuild(const win::ToolBarState& s);
  HWND hwnd_;
  win::ToolBarState built_;
  std::vector<QAction*> actions_;   // one per button; null for gaps
};

// The panes sit left to right with the widths the bar was given (in the
// bar's font, which they are drawn in); the stretching pane takes what is
// left, and keeps room for a short message. In a bar too narrow for them all
// the panes at the right end that do not fit whole are left out, rather than
// squeezing their texts into each other.
class StatusBarWidget : public QWidget {
  Q_OBJECT
 public:
  StatusBarWidget(HWND w, QWidget* parent);
  void Sync();
  QLabel* pane(int i) const { return i >= 0 && size_t(i) < panes_.size() ? panes_[size_t(i)] : nullptr; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Place();
  HWND hwnd_;
  std::vector<QLabel*> panes_;
  std::vector<int> widths_;   // as given; -1 stretches
};

// The bar widget of a window of one of the bar classes, or null.
QWidget* MakeBarWidget(HWND w, QWidget* parent);
void SyncBarWidget(QWidget* bar);

}   // namespace winqt
