/*
 * Mirrors the window layer's tool bars and status bars in Qt widgets: state is pulled from the
 * layer, while clicks and pointing go back to it as messages. MakeBarWidget picks the widget by
 * window class and the constructor runs a first Sync; SyncBarWidget runs the same Sync for later
 * updates. The tool bar rebuilds its actions only when the buttons differ from the set last built,
 * and otherwise refreshes tips and states in place. The status bar takes texts and widths in Sync
 * and leaves geometry to Place, which a resize runs alone.
 */
#include "platform/win/qt/qtbars.h"

#include <strings.h>

#include <algorithm>

#include <QImage>
#include <QResizeEvent>

#include "platform/win/backend.h"
#include "platform/win/menu.h"
#include "platform/win/qt/codepage.h"
#include "platform/win/qt/qtfont.h"
#include "platform/win/resource.h"

namespace winqt {

namespace {

QString Text(const std::string& s) { return DecodeBytes(CodePage::Ansi1252, s.data(), int(s.size())); }

QIcon ImageAt(HBITMAP bmp, int width, int index) {
  const ImageResource* img = win::ImageOfHandle(IdFromHandle(bmp));
  // In a strip 160 pixels wide with 16-pixel images, index 9 ends at 160 and is taken; index 10
  // would end at 176 and gives an empty icon.
  if (!img || width <= 0 || index < 0 || (index + 1) * width > img->width) return QIcon();
  // This QImage only wraps the resource's pixels; the copy below gives the icon its own.
  QImage strip(reinterpret_cast<const uchar*>(img->pixels), img->width, img->height, img->width * 4,
               QImage::Format_ARGB32);
  return QIcon(QPixmap::fromImage(strip.copy(index * width, 0, width, img->height)));
}

// Compares just what Rebuild fixes into the actions. States and tips are left out because Sync
// applies them every time, so enabling a button costs no rebuild.
bool SameButtons(const win::ToolBarState& a, const win::ToolBarState& b) {
  if (a.bitmap != b.bitmap || a.imageWidth != b.imageWidth || a.buttons.size() != b.buttons.size()) return false;
  for (size_t i = 0; i < a.buttons.size(); i++)
    if (a.buttons[i].idCommand != b.buttons[i].idCommand || a.buttons[i].iBitmap != b.buttons[i].iBitmap ||
        a.buttons[i].fsStyle != b.buttons[i].fsStyle)
      return false;
  return true;
}

}   // namespace

ToolBarWidget::ToolBarWidget(HWND w, QWidget* parent) : QToolBar(parent), hwnd_(w) {
  setMovable(false);
  setFloatable(false);
  setFocusPolicy(Qt::NoFocus);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setAutoFillBackground(true);   // over the bar window's own client area
  Sync();
}

void ToolBarWidget::Rebuild(const win::ToolBarState& s) {
  clear();
  actions_.clear();
  int imageHeight = 15;
  if (const ImageResource* img = win::ImageOfHandle(IdFromHandle(s.bitmap))) imageHeight = img->height;
  setIconSize(QSize(s.imageWidth > 0 ? s.imageWidth : 16, imageHeight));
  for (const TBBUTTON& b : s.buttons) {
    if (b.fsStyle & TBSTYLE_SEP) {
      addSeparator();
      // The null keeps actions_ in step with s.buttons, since Sync pairs them by index.
      actions_.push_back(nullptr);
      continue;
    }
    QAction* a = addAction(ImageAt(s.bitmap, s.imageWidth, b.iBitmap), QString());
    a->setData(b.idCommand);
    const int id = b.idCommand;
    connect(a, &QAction::triggered, this, [this, id] { ::SendMessage(hwnd_, TB_CLICK, WPARAM(id), 0); });
    // Pointing at a button shows its prompt, as pointing at a menu item does.
    connect(a, &QAction::hovered, this,
            [this, id] { ::SendMessage(::GetParent(hwnd_), WM_MENUSELECT, WPARAM(id), MAKELONG(0, 0)); });
    actions_.push_back(a);
  }
  // Recorded for the next Sync to compare against.
  built_ = s;
}

void ToolBarWidget::Sync() {
  win::ToolBarState s = win::GetToolBarState(hwnd_);
  if (!SameButtons(s, built_) || actions_.size() != s.buttons.size()) Rebuild(s);
  for (size_t i = 0; i < s.buttons.size() && i < actions_.size(); i++) {
    QAction* a = actions_[i];
    if (!a) continue;
    if (i < s.tips.size()) a->setToolTip(Text(s.tips[i]));
    const uint8_t st = s.buttons[i].fsState;
    a->setEnabled(st & TBSTATE_ENABLED);
    const bool checked = st & TBSTATE_CHECKED;
    // An action is checkable only while the layer has it checked, so clicking an unchecked button
    // cannot latch it. A click on a checked one may toggle it off in Qt, hence setChecked(true) on
    // every sync.
    if (a->isCheckable() != checked) a->setCheckable(checked);
    if (checked) a->setChecked(true);
  }
}

void ToolBarWidget::leaveEvent(QEvent* e) {
  QToolBar::leaveEvent(e);
  ::SendMessage(::GetParent(hwnd_), WM_MENUSELECT, 0, MAKELONG(0xFFFF, 0));
}

constexpr int kBarMargin = 2, kPaneGap = 3;
constexpr int kMessageRoom = 18;   // characters the message pane keeps at least

StatusBarWidget::StatusBarWidget(HWND w, QWidget* parent) : QWidget(parent), hwnd_(w) {
  setAutoFillBackground(true);
  Sync();
}

void StatusBarWidget::Sync() {
  std::vector<win::StatusPane> panes = win::GetStatusPanes(hwnd_);
  // Labels are replaced only when the number of panes changes; otherwise they are reused by index.
  if (panes.size() != panes_.size()) {
    for (QLabel* l : panes_) delete l;
    panes_.clear();
    for (size_t i = 0; i < panes.size(); i++) {
      auto* l = new QLabel(this);
      l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      l->setContentsMargins(3, 0, 3, 0);
      l->show();
      panes_.push_back(l);
    }
  }
  const QFont font = FontFor(HandleFromId<HFONT>(uint32_t(::SendMessage(hwnd_, WM_GETFONT, 0, 0))))->font();
  widths_.assign(panes.size(), -1);
  for (size_t i = 0; i < panes.size(); i++) {
    QLabel* l = panes_[i];
    const win::StatusPane& p = panes[i];
    widths_[i] = p.width;
    if (l->font() != font) l->setFont(font);
    l->setAlignment(p.width < 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    l->setText(Text(p.text));
    // An indicator that is off keeps its place and shows its text greyed.
    l->setEnabled(!(p.style & SBT_DISABLED));
    l->setFrameShadow(p.style & SBT_POPOUT ? QFrame::Raised : QFrame::Sunken);
    l->setFrameShape(p.style & SBT_NOBORDERS ? QFrame::NoFrame : QFrame::Panel);
  }
  // Comes last, because Place measures with the labels' fonts and texts and needs one width per
  // label.
  Place();
}

void StatusBarWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Place();
}

// The message pane keeps room for a short message; the panes after it that do
// not fit whole at the bar's right end are not shown.
void StatusBarWidget::Place() {
  const int h = std::max(0, height() - 2 * kBarMargin);
  int fixed = 0, stretching = 0;
  for (int w : widths_) w < 0 ? ++stretching : fixed += w;
  const int inside = width() - 2 * kBarMargin;
  const int gaps = widths_.empty() ? 0 : kPaneGap * int(widths_.size() - 1);
  // The least width for all stretching panes together, measured in the first pane's font and
  // capped at the bar's inside.
  const int floor =
      stretching
          ? std::min(inside, kMessageRoom * (panes_.empty() ? 0 : panes_.front()->fontMetrics().averageCharWidth()))
          : 0;
  // With a 400-pixel bar and widths -1, 60 and 40, inside is 396, gaps 6 and fixed 100, so the
  // message gets 290 and the last pane ends exactly at 398.
  const int rest = std::max(floor, inside - gaps - fixed);
  int x = kBarMargin, shared = 0;
  bool room = true;
  for (size_t i = 0; i < panes_.size(); i++) {
    int w = widths_[i];
    if (w < 0) {   // the rest, shared among the stretching panes
      // Leftover pixels go one each to the first stretching panes: 101 shared by two gives 51 and
      // 50.
      w = rest / stretching + (shared < rest % stretching ? 1 : 0);
      ++shared;
    }
    // Once a pane does not fit, room stays false, so a narrower pane further right is not shown
    // out of turn.
    room = room && x + w <= kBarMargin + inside;
    QLabel* l = panes_[i];
    l->setGeometry(x, kBarMargin, w, h);
    l->setVisible(room && w > 0);
    // A text cut at the pane's end (a long message) shows whole under the pointer.
    const bool cut = l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width();
    l->setToolTip(cut ? l->text() : QString());
    x += w + kPaneGap;
  }
}

QWidget* MakeBarWidget(HWND w, QWidget* parent) {
  std::string cls = ::GetClassName(w);
  if (strcasecmp(cls.c_str(), kToolBarClass) == 0) return new ToolBarWidget(w, parent);
  if (strcasecmp(cls.c_str(), kStatusBarClass) == 0) return new StatusBarWidget(w, parent);
  return nullptr;
}

// A null pointer or any other kind of widget fails both casts and is ignored.
void SyncBarWidget(QWidget* bar) {
  if (auto* t = qobject_cast<ToolBarWidget*>(bar))
    t->Sync();
  else if (auto* s = qobject_cast<StatusBarWidget*>(bar))
    s->Sync();
}

}   // namespace winqt
