#include "platform/win/qt/qtcontrols.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "platform/win/backend.h"
#include "platform/win/qt/codepage.h"
#include "platform/win/qt/qtbackend_p.h"
#include "platform/win/qt/qtfont.h"
#include "platform/win/qt/qtinput.h"
#include "platform/win/resource.h"

namespace winqt {
namespace {

constexpr const char* kHwndProperty = "tarnwickControl";
constexpr LPARAM kAltDown = LPARAM(1) << 29;
constexpr int kDefaultEditLimit = 30000;

enum class Kind { Push, Check, Radio, Group, Label, Edit, Combo, List, None };

std::string Lower(std::string s) {
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

Kind KindOf(HWND w) {
  std::string cls = Lower(::GetClassName(w));
  uint32_t style = ::GetWindowStyle(w);
  if (cls == "button") {
    switch (style & 0x0F) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON:
        return Kind::Push;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
        return Kind::Check;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return Kind::Radio;
      case BS_GROUPBOX:
        return Kind::Group;
      default:
        return Kind::None;   // owner-drawn: the dialog paints it
    }
  }
  if (cls == "static") return (style & 0x0F) == SS_ICON ? Kind::None : Kind::Label;
  if (cls == "edit") return Kind::Edit;
  if (cls == "combobox") return Kind::Combo;
  if (cls == "listbox") return Kind::List;
  return Kind::None;
}

QString Text(HWND w) {
  std::string t = ::GetWindowText(w);
  return DecodeBytes(CodePage::Ansi1252, t.data(), int(t.size()));
}

// A label's or group box's access key is the dialog manager's (it moves the
// focus to the next control). The widget only shows it, underlined like a
// button's: a label shows its marker only when it has a buddy, so it is its
// own (the keys themselves never reach Qt's shortcuts: DialogKeys takes them).
void ShowLabelText(QLabel* l, const QString& text) {
  l->setBuddy(text.contains(QLatin1Char('&')) ? l : nullptr);
  l->setText(text);
}

HWND ParentOf(HWND w) { return ::GetParent(w); }

void NotifyParent(HWND w, UINT code) {
  HWND p = ParentOf(w);
  if (!p) return;
  ::SendMessage(p, WM_COMMAND, WPARAM(::GetDlgCtrlID(w)), MAKELONG(LOWORD(intptr_t(IdFromHandle(w))), uint16_t(code)));
}

std::vector<std::string> Items(HWND w, bool list) {
  int n = int(::SendMessage(w, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0));
  std::vector<std::string> items;
  for (int i = 0; i < n; i++) {
    int len = int(::SendMessage(w, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, WPARAM(i), 0));
    std::string s(size_t(std::max(0, len)) + 1, '\0');
    ::SendMessage(w, list ? LB_GETTEXT : CB_GETLBTEXT, WPARAM(i), LPARAM(s.data()));
    s.resize(size_t(std::max(0, len)));
    items.push_back(std::move(s));
  }
  return items;
}

void SetKeyStateFrom(Qt::KeyboardModifiers mods) {
  win::SetKeyState(VK_SHIFT, mods & Qt::ShiftModifier);
  win::SetKeyState(VK_CONTROL, mods & Qt::ControlModifier);
  win::SetKeyState(VK_MENU, mods & Qt::AltModifier);
}

// Whether the focus last moved by the keyboard (the dialog manager's Tab,
// arrows and access keys) rather than by the mouse or the program. The window
// layer gives Qt the focus for a reason Qt cannot tell, so the style's focus
// frame, which Qt shows only after keyboard moves, is asked for here.
bool g_keyboardMoves = false;

// Keys the dialog manager answers, taken from the widget before Qt uses them.
class DialogKeys : public QObject {
 public:
  DialogKeys(QtBackend* backend, HWND w, Kind kind, QObject* parent)
      : QObject(parent), backend_(backend), hwnd_(w), kind_(kind) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::FocusIn) {
      if (!backend_->applying() && ::IsWindow(hwnd_) && ::GetFocus() != hwnd_) ::SetFocus(hwnd_);
      if (g_keyboardMoves) {
        auto* w = static_cast<QWidget*>(watched);
        w->window()->setAttribute(Qt::WA_KeyboardFocusChange, true);
        w->update();
      }
      return false;
    }
    if (e->type() == QEvent::MouseButtonPress) {
      g_keyboardMoves = false;
      return false;
    }
    if (e->type() == QEvent::KeyRelease) {   // the modifiers' state follows the keyboard
      SetKeyStateFrom(static_cast<QKeyEvent*>(e)->modifiers());
      return false;
    }
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (!Forwarded(*k)) return false;
    if (e->type() == QEvent::ShortcutOverride) {   // ours, not a window shortcut's
      e->accept();
      return true;
    }
    SetKeyStateFrom(k->modifiers());
    g_keyboardMoves = true;
    uint16_t vk = VirtualKey(*k);
    LPARAM lp = 1 | win::KeyCharPosted | ((k->modifiers() & Qt::AltModifier) ? kAltDown : 0) |
                ((k->modifiers() & Qt::ShiftModifier) ? win::KeyShiftDown : 0);
    ::PostMessage(hwnd_, WM_KEYDOWN, vk, lp);
    return true;
  }

 private:
  bool Forwarded(const QKeyEvent& k) const {
    const int key = k.key();
    const bool alt = k.modifiers() & Qt::AltModifier;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
        key == Qt::Key_Escape)
      return !(k.modifiers() & Qt::ControlModifier);
    if (alt && ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))) return true;
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    return arrow && (kind_ == Kind::Push || kind_ == Kind::Check || kind_ == Kind::Radio);
  }
  QtBackend* backend_;
  HWND hwnd_;
  Kind kind_;
};

// A button whose checked state only the window layer changes: a click asks the
// control (BM_CLICK), which checks and tells the dialog.
template <class Button>
Button* LayerButton(HWND w, QWidget* parent) {
  auto* b = new Button(parent);
  if constexpr (std::is_same_v<Button, QRadioButton>) b->setAutoExclusive(false);
  QObject::connect(b, &QAbstractButton::clicked, b, [b, w] {
    b->blockSignals(true);
    b->setChecked(::SendMessage(w, BM_GETCHECK, 0, 0) != 0);
    b->blockSignals(false);
    ::PostMessage(w, BM_CLICK, 0, 0);
  });
  return b;
}

}   // namespace

bool IsRealisedControl(HWND w) { return (::GetWindowStyle(w) & WS_CHILD) && KindOf(w) != Kind::None; }

HWND ControlWindowOf(const QWidget* widget) {
  if (!widget) return nullptr;
  QVariant v = widget->property(kHwndProperty);
  return v.isValid() ? HandleFromId<HWND>(v.toUInt()) : nullptr;
}

QWidget* CreateControlWidget(QtBackend* backend, HWND w, QWidget* parent) {
  Kind kind = KindOf(w);
  QWidget* widget = nullptr;
  switch (kind) {
    case Kind::Push: {
      auto* b = new QPushButton(parent);
      b->setAutoDefault(false);
      QObject::connect(b, &QPushButton::clicked, b, [w] { ::PostMessage(w, BM_CLICK, 0, 0); });
      widget = b;
      break;
    }
    case Kind::Check:
      widget = LayerButton<QCheckBox>(w, parent);
      break;
    case Kind::Radio:
      widget = LayerButton<QRadioButton>(w, parent);
      break;
    case Kind::Group: {
      auto* g = new QGroupBox(parent);
      g->setAttribute(Qt::WA_TransparentForMouseEvents);
      g->setFocusPolicy(Qt::NoFocus);
      widget = g;
      break;
    }
    case Kind::Label: {
      auto* l = new QLabel(parent);
      l->setTextFormat(Qt::PlainText);
      widget = l;
      break;
    }
    case Kind::Edit: {
      auto* e = new QLineEdit(parent);
      QObject::connect(e, &QLineEdit::textEdited, e, [w](const QString& text) {
        ::SetWindowText(w, EncodeAnsi(text).c_str());
        NotifyParent(w, EN_CHANGE);
      });
      widget = e;
      break;
    }
    case Kind::Combo: {
      auto* c = new QComboBox(parent);
      QObject::connect(c, &QComboBox::activated, c, [w](int i) {
        if (int(::SendMessage(w, CB_GETCURSEL, 0, 0)) == i) return;
        ::SendMessage(w, CB_SETCURSEL, WPARAM(i), 0);
        NotifyParent(w, CBN_SELCHANGE);
      });
      widget = c;
      break;
    }
    case Kind::List: {
      auto* l = new QListWidget(parent);
      QObject::connect(l, &QListWidget::currentRowChanged, l, [backend, w](int row) {
        if (backend->applying() || int(::SendMessage(w, LB_GETCURSEL, 0, 0)) == row) return;
        ::SendMessage(w, LB_SETCURSEL, WPARAM(row < 0 ? 0xFFFF : row), 0);
        NotifyParent(w, LBN_SELCHANGE);
      });
      widget = l;
      break;
    }
    case Kind::None:
      return nullptr;
  }
  widget->setProperty(kHwndProperty, QVariant(uint(IdFromHandle(w))));
  if (kind != Kind::Group && kind != Kind::Label) widget->setFocusPolicy(Qt::StrongFocus);
  if (kind == Kind::Label) widget->setFocusPolicy(Qt::NoFocus);
  widget->installEventFilter(new DialogKeys(backend, w, kind, widget));
  if (kind == Kind::Group) widget->lower();   // a frame behind the controls it holds
  SyncControlWidget(widget, w, ~0u);
  return widget;
}

void SyncControlWidget(QWidget* widget, HWND w, unsigned changes) {
  if (!widget || !::IsWindow(w)) return;
  Kind kind = KindOf(w);
  uint32_t style = ::GetWindowStyle(w);
  if (changes & (win::ChangeCreated | win::ChangeContent)) {
    LRESULT f = ::SendMessage(w, WM_GETFONT, 0, 0);
    if (f) widget->setFont(FontFor(HandleFromId<HFONT>(uint32_t(f)))->font());
  }
  if (changes & (win::ChangeCreated | win::ChangeTitle | win::ChangeContent)) {
    QString text = Text(w);
    switch (kind) {
      case Kind::Push: {
        auto* b = static_cast<QPushButton*>(widget);
        b->setText(text);
        b->setDefault((style & 0x0F) == BS_DEFPUSHBUTTON);
        break;
      }
      case Kind::Check:
      case Kind::Radio: {
        auto* b = static_cast<QAbstractButton*>(widget);
        b->setText(text);
        b->setCheckable(true);
        b->blockSignals(true);
        b->setChecked(::SendMessage(w, BM_GETCHECK, 0, 0) != 0);
        b->blockSignals(false);
        break;
      }
      case Kind::Group:
        static_cast<QGroupBox*>(widget)->setTitle(text);
        break;
      case Kind::Label: {
        auto* l = static_cast<QLabel*>(widget);
        ShowLabelText(l, text);
        uint32_t align = style & 0x0F;
        l->setAlignment((align == SS_RIGHT    ? Qt::AlignRight
                         : align == SS_CENTER ? Qt::AlignHCenter
                                              : Qt::AlignLeft) |
                        Qt::AlignTop);
        break;
      }
      case Kind::Edit: {
        auto* e = static_cast<QLineEdit*>(widget);
        if (e->text() != text) e->setText(text);
        int limit = int(::SendMessage(w, EM_GETLIMITTEXT, 0, 0));
        e->setMaxLength(limit > 0 ? limit : kDefaultEditLimit);
        e->setEchoMode((style & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
        e->setReadOnly(style & ES_READONLY);
        break;
      }
      case Kind::Combo: {
        auto* c = static_cast<QComboBox*>(widget);
        std::vector<std::string> items = Items(w, false);
        QStringList shown;
        for (const std::string& s : items) shown << DecodeBytes(CodePage::Ansi1252, s.data(), int(s.size()));
        QStringList have;
        for (int i = 0; i < c->count(); i++) have << c->itemText(i);
        c->blockSignals(true);
        if (have != shown) {
          c->clear();
          c->addItems(shown);
          // The closed box keeps the template's width; the open list shows whole entries.
          c->view()->setMinimumWidth(c->view()->sizeHintForColumn(0) + 24);
        }
        c->setCurrentIndex(int(::SendMessage(w, CB_GETCURSEL, 0, 0)));
        c->blockSignals(false);
        break;
      }
      case Kind::List: {
        auto* l = static_cast<QListWidget*>(widget);
        std::vector<std::string> items = Items(w, true);
        l->blockSignals(true);
        l->clear();
        for (const std::string& s : items) l->addItem(DecodeBytes(CodePage::Ansi1252, s.data(), int(s.size())));
        l->setCurrentRow(int(::SendMessage(w, LB_GETCURSEL, 0, 0)));
        l->blockSignals(false);
        break;
      }
      case Kind::None:
        break;
    }
  }
  if (changes & (win::ChangeCreated | win::ChangeGeometry | win::ChangeVisible)) {
    RECT r{};
    ::GetWindowRect(w, &r);
    POINT at{r.left, r.top};
    if (HWND p = ParentOf(w)) ::ScreenToClient(p, &at);
    int height = r.bottom - r.top;
    // A combo box's template height includes its open list. Closed it is one
    // line of its font and a frame, as templates laid out for the original
    // platform expect: the desktop style's taller box would cover the control
    // placed under it.
    if (kind == Kind::Combo)
      height = std::min({height, widget->sizeHint().height(), widget->fontMetrics().height() + 6});
    widget->setGeometry(at.x, at.y, r.right - r.left, height);
    widget->setEnabled(!(style & WS_DISABLED));
    widget->setVisible(style & WS_VISIBLE);
  }
  // A choice wider than the closed box (a port with its device and product
  // name, say) is shown whole when the pointer rests on the box.
  if (kind == Kind::Combo) {
    auto* c = static_cast<QComboBox*>(widget);
    QString shown = c->currentText();
    bool cut = c->fontMetrics().horizontalAdvance(shown) > c->width() - c->height();
    c->setToolTip(cut ? shown : QString());
  }
}

}   // namespace winqt
