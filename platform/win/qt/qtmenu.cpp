#include "platform/win/qt/qtmenu.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "platform/win/qt/codepage.h"
#include "platform/win/qt/qtprobe.h"

namespace winqt {

namespace {

// Alt alone is ours (HighlightFromKeyboard, on the window's own key messages):
// the style's own Alt navigation would take the keyboard from the window for
// good. The title the keyboard is on is drawn as the title of an open menu.
class BarStyle : public QProxyStyle {
 public:
  explicit BarStyle(const MenuBarWidget* owner) : owner_(owner) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == QStyle::SH_MenuBar_AltKeyNavigation) return 0;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const auto* bar = qobject_cast<const QMenuBar*>(widget);
    QAction* lit = owner_ ? owner_->highlighted() : nullptr;
    if (element == CE_MenuBarItem && item && bar && lit && bar->actions().contains(lit) &&
        option->rect == bar->actionGeometry(lit)) {
      QStyleOptionMenuItem shown = *item;
      shown.state |= State_Selected | State_Sunken;
      QProxyStyle::drawControl(element, &shown, painter, widget);
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

 private:
  const MenuBarWidget* owner_;   // the bar's owner, which outlives it
};

// The access key of a title ("&File": f), or none.
QChar AccessKey(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return text[i + 1].toLower();
    ++i;
  }
  return {};
}

QString Text(const std::string& s) { return DecodeBytes(CodePage::Ansi1252, s.data(), int(s.size())); }

}   // namespace

MenuBarWidget::MenuBarWidget(HWND w, QWidget* parent) : QWidget(parent), hwnd_(w) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  left_ = new QMenuBar(this);
  right_ = new QMenuBar(this);
  for (QMenuBar* b : {left_, right_}) {
    b->setNativeMenuBar(false);
    b->setFocusPolicy(Qt::NoFocus);
    auto* style = new BarStyle(this);
    style->setParent(b);
    b->setStyle(style);
  }
  row->addWidget(left_, 1);
  row->addWidget(right_, 0);
  Sync();
}

bool MenuBarWidget::AnyPopupOpen() const {
  for (const auto& p : popups_)
    if (p && p->isVisible()) return true;
  return false;
}

void MenuBarWidget::Sync() {
  HMENU bar = ::GetMenu(hwnd_);
  if (bar != built_ || win::MenuLayoutVersion(bar) != version_) {
    // Never under the user's pointer: a menu that is open is rebuilt once it closes.
    if (AnyPopupOpen()) {
      // The aboutToHide handler in MakePopup sees this flag and calls Sync again.
      rebuildPending_ = true;
      UpdateStates();
      return;
    }
    Rebuild();
    return;
  }
  UpdateStates();
}

void MenuBarWidget::Rebuild() {
  rebuildPending_ = false;
  // The entries hold positions in the old layout, so they go before the new items are read.
  actions_.clear();
  popups_.clear();
  left_->clear();
  right_->clear();
  built_ = ::GetMenu(hwnd_);
  version_ = win::MenuLayoutVersion(built_);
  bool help = false;
  std::vector<win::MenuItemInfo> items = win::MenuItems(built_);
  for (size_t i = 0; i < items.size(); i++) {
    const win::MenuItemInfo& it = items[i];
    // Stays set for the rest of the loop: with File, Help (flagged) and Extra, both Help and Extra
    // go to the right bar.
    if (it.flags & MF_HELP) help = true;
    QMenuBar* into = help ? right_ : left_;
    if (it.popup) {
      QMenu* m = MakePopup(it.popup, Text(it.text), into);
      QAction* a = into->addMenu(m);
      // The position counts the menu's items, separators included, so it can differ from the
      // action's place in its bar.
      actions_[a] = Entry{built_, int(i)};
      ApplyState(a, it.flags);
    } else if (!(it.flags & MF_SEPARATOR)) {
      QAction* a = into->addAction(Text(it.text));
      actions_[a] = Entry{built_, int(i)};
      ApplyState(a, it.flags);
      // Copied because the item list is gone by the time the action is triggered.
      UINT id = it.id;
      connect(a, &QAction::triggered, this, [this, id] { ::PostMessage(hwnd_, WM_COMMAND, WPARAM(id), 0); });
    }
  }
  right_->setVisible(!right_->actions().isEmpty());
  setVisible(built_ != nullptr);
}

QMenu* MenuBarWidget::MakePopup(HMENU popup, const QString& title, QWidget* parent) {
  auto* m = new QMenu(title, parent);
  popups_.push_back(m);
  if (qobject_cast<QMenuBar*>(parent)) m->installEventFilter(this);   // Left and Right across the two bars
  Fill(m, popup);
  connect(m, &QMenu::aboutToShow, this, [this, popup] {
    // The owner sets the items' state now; the menu shows what it decided.
    int pos = 0;
    if (HMENU parentMenu = built_) {
      std::vector<win::MenuItemInfo> top = win::MenuItems(parentMenu);
      for (size_t i = 0; i < top.size(); i++)
        if (top[i].popup == popup) pos = int(i);
    }
    ::SendMessage(hwnd_, WM_INITMENUPOPUP, WPARAM(IdFromHandle(popup)), MAKELONG(uint16_t(pos), 0));
    UpdateStates();
  });
  connect(m, &QMenu::aboutToHide, this, [this] {
    ::SendMessage(hwnd_, WM_MENUSELECT, 0, MAKELONG(0xFFFF, 0));
    if (rebuildPending_)
      QMetaObject::invokeMethod(
          this, [this] { Sync(); }, Qt::QueuedConnection);
    // A bar left holding the keyboard after its menu closed would swallow the
    // next keys: they belong to the window that has the focus.
    QMetaObject::invokeMethod(
        this,
        [this] {
          QWidget* f = QApplication::focusWidget();
          if (f != left_ && f != right_) return;
          if (QWidget* client = ::GetFocus() ? ClientWidgetOf(::GetFocus()) : nullptr)
            client->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
  });
  connect(m, &QMenu::hovered, this, [this](QAction* a) {
    auto it = actions_.find(a);
    if (it == actions_.end()) return;
    UINT state = ::GetMenuState(it->second.menu, UINT(it->second.position), MF_BYPOSITION);
    UINT id = ::GetMenuItemID(it->second.menu, it->second.position);
    if (state & MF_POPUP) id = UINT(it->second.position);
    ::SendMessage(hwnd_, WM_MENUSELECT, WPARAM(id),
                  MAKELONG(uint16_t(state & 0xFFFF), uint16_t(IdFromHandle(it->second.menu))));
  });
  return m;
}

void MenuBarWidget::Fill(QMenu* qmenu, HMENU menu) {
  std::vector<win::MenuItemInfo> items = win::MenuItems(menu);
  for (size_t i = 0; i < items.size(); i++) {
    const win::MenuItemInfo& it = items[i];
    if (it.flags & MF_SEPARATOR) {
      qmenu->addSeparator();
    } else if (it.popup) {
      QMenu* sub = MakePopup(it.popup, Text(it.text), qmenu);
      QAction* a = qmenu->addMenu(sub);
      actions_[a] = Entry{menu, int(i)};
      ApplyState(a, it.flags);
    } else {
      QAction* a = qmenu->addAction(Text(it.text));
      actions_[a] = Entry{menu, int(i)};
      ApplyState(a, it.flags);
      UINT id = it.id;
      connect(a, &QAction::triggered, this, [this, id] { ::PostMessage(hwnd_, WM_COMMAND, WPARAM(id), 0); });
    }
  }
}

void MenuBarWidget::ApplyState(QAction* a, UINT flags) {
  a->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
  const bool checked = flags & MF_CHECKED;
  // An action is checkable only while checked, and this must come first because Qt ignores
  // setChecked on one that is not checkable.
  if (a->isCheckable() != checked) a->setCheckable(checked);
  if (checked) a->setChecked(true);
}

void MenuBarWidget::UpdateStates() {
  for (auto& [a, e] : actions_) {
    UINT state = ::GetMenuState(e.menu, UINT(e.position), MF_BYPOSITION);
    // The layout may have changed under an open popup; where no item answers, the action keeps its
    // last state.
    if (state != kMenuStateError) ApplyState(a, state);
  }
}

std::vector<QAction*> MenuBarWidget::Titles() const {
  std::vector<QAction*> all;
  for (QMenuBar* b : {left_, right_})
    for (QAction* a : b->actions())
      if (a->isVisible() && !a->isSeparator()) all.push_back(a);
  return all;
}

QMenuBar* MenuBarWidget::BarOf(QAction* title) const { return left_->actions().contains(title) ? left_ : right_; }

void MenuBarWidget::HighlightFromKeyboard() {
  std::vector<QAction*> titles = Titles();
  if (titles.empty() || AnyPopupOpen() || !isVisible()) return;
  if (!highlighted_) qApp->installEventFilter(this);
  Highlight(titles.front());
}

void MenuBarWidget::Highlight(QAction* title) {
  QAction* was = highlighted_;
  highlighted_ = title;
  for (QAction* a : {was, title})
    if (a) BarOf(a)->update(BarOf(a)->actionGeometry(a));
  // The window hears of it as of a menu pointed at: the message pane has no prompt for a menu.
  auto it = actions_.find(title);
  if (it != actions_.end())
    ::SendMessage(hwnd_, WM_MENUSELECT, WPARAM(it->second.position),
                  MAKELONG(uint16_t(MF_POPUP), uint16_t(IdFromHandle(it->second.menu))));
}

void MenuBarWidget::LeaveKeyboard() {
  if (!highlighted_) return;
  QAction* was = highlighted_;
  highlighted_ = nullptr;
  if (swallowed_.empty()) qApp->removeEventFilter(this);
  BarOf(was)->update(BarOf(was)->actionGeometry(was));
  ::SendMessage(hwnd_, WM_MENUSELECT, 0, MAKELONG(0xFFFF, 0));
}

// The menu opens with its first item chosen, as a menu opened with the keyboard does.
void MenuBarWidget::OpenHighlighted() {
  QPointer<QAction> title = highlighted_;
  LeaveKeyboard();
  if (!title) return;
  QMenuBar* bar = BarOf(title);
  bar->setActiveAction(title);
  QMetaObject::invokeMethod(
      this,
      [title] {
        QMenu* m = title ? title->menu() : nullptr;
        if (!m || !m->isVisible() || m->activeAction()) return;
        for (QAction* a : m->actions())
          if (a->isVisible() && a->isEnabled() && !a->isSeparator()) {
            m->setActiveAction(a);
            break;
          }
      },
      Qt::QueuedConnection);
}

bool MenuBarWidget::KeyboardEvent(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::ShortcutOverride:
      // The key is the bar's: no shortcut of the window or of Qt's takes it.
      e->accept();
      return true;
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(e);
      swallowed_.insert(k->key());
      std::vector<QAction*> titles = Titles();
      const auto at = std::find(titles.begin(), titles.end(), highlighted_.data());
      const int n = int(titles.size()), i = at == titles.end() ? 0 : int(at - titles.begin());
      switch (k->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
          if (n > 0) Highlight(titles[size_t((i + (k->key() == Qt::Key_Right ? 1 : n - 1)) % n)]);
          return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_Space:
          OpenHighlighted();
          return true;
        case Qt::Key_Escape:
          LeaveKeyboard();
          return true;
        case Qt::Key_Alt:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
          return true;   // Alt's release leaves; the others do nothing
        default:
          break;
      }
      // A title's access key opens its menu; another key does nothing.
      const QString typed = k->text().toLower();
      for (QAction* t : titles)
        if (typed.size() == 1 && AccessKey(t->text()) == typed[0] && t->isEnabled()) {
          Highlight(t);
          OpenHighlighted();
          return true;
        }
      QApplication::beep();
      return true;
    }
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(e);
      const bool ours = k->isAutoRepeat() || swallowed_.erase(k->key()) > 0;
      if (k->key() == Qt::Key_Alt && !k->isAutoRepeat()) LeaveKeyboard();
      return ours;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // A click on the bar opens what it opens; anywhere else it is the click's.
      LeaveKeyboard();
      return false;
    case QEvent::WindowDeactivate:
      if (watched == window()) LeaveKeyboard();
      return false;
    case QEvent::ApplicationStateChange:
      if (QGuiApplication::applicationState() != Qt::ApplicationActive) LeaveKeyboard();
      return false;
    default:
      return false;
  }
}

// The bar is two bars, the menus at the left and Help at the right; Right from
// the last menu of one goes on to the first of the other, Left back.
bool MenuBarWidget::eventFilter(QObject* watched, QEvent* e) {
  if (highlighted_) return (watched->isWidgetType() || watched == qApp) && KeyboardEvent(watched, e);
  // The release of a key the bar took comes after it gave the keyboard back
  // (Esc, Return): it is the bar's too. A new press means the release was lost.
  if (!swallowed_.empty() && watched->isWidgetType() &&
      (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (!k->isAutoRepeat() && swallowed_.erase(k->key()) > 0) {
      if (swallowed_.empty()) qApp->removeEventFilter(this);
      if (e->type() == QEvent::KeyRelease) return true;
    }
  }
  auto* menu = qobject_cast<QMenu*>(watched);
  if (!menu || e->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(e)->key();
  if (key != Qt::Key_Right && key != Qt::Key_Left) return false;
  if (key == Qt::Key_Right && menu->activeAction() && menu->activeAction()->menu()) return false;   // a submenu opens
  if (right_->actions().isEmpty()) return false;
  QMenuBar* from = left_->actions().contains(menu->menuAction()) ? left_ : right_;
  QMenuBar* to = from == left_ ? right_ : left_;
  const bool atEnd = key == Qt::Key_Right ? from->actions().back() == menu->menuAction()
                                          : from->actions().front() == menu->menuAction();
  if (!atEnd) return false;
  QAction* next = key == Qt::Key_Right ? to->actions().front() : to->actions().back();
  menu->close();
  QMetaObject::invokeMethod(
      this, [to, next] { to->setActiveAction(next); }, Qt::QueuedConnection);
  return true;
}

// Searches submenus too; a parent is listed before its own submenus, so it wins when titles are
// equal.
QMenu* MenuBarWidget::PopupTitled(const QString& title) const {
  for (const auto& p : popups_)
    if (p && p->title().remove('&') == title) return p;
  return nullptr;
}

}   // namespace winqt
