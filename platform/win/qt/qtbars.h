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

class StatusBarWidget : public QWidget {
  Q_OBJECT
 public:
  StatusBarWidget(HWND w, QWidget* parent);
  void Sync();
  QLabel* pane(int i) const { return i >= 0 && size_t(i) < panes_.size() ? panes_[size_t(i)] : nullptr; }

 private:
  HWND hwnd_;
  std::vector<QLabel*> panes_;
};

// The bar widget of a window of one of the bar classes, or null.
QWidget* MakeBarWidget(HWND w, QWidget* parent);
void SyncBarWidget(QWidget* bar);

}   // namespace winqt
