/*
 * Answers two separate questions about a Qt key event: which virtual key it is, and which
 * characters it types. Both use small constant tables searched by one lookup, with arithmetic for
 * the runs of letters, digits and function keys. TypedCodes decides the characters, and TypedChars
 * is a byte version on top of it that adds a rule for Alt. Nothing is kept between calls, so their
 * order does not matter.
 */
#include "platform/win/qt/qtinput.h"

#include <QKeyEvent>

#include "platform/win/qt/codepage.h"
#include "platform/win/win.h"

namespace winqt {
namespace {

// One table entry. vk is a virtual-key code in kKeys and kKeypad, but a character code in
// kCtrlChars and kKeyChars.
struct KeyRow {
  int qt;
  uint16_t vk;
};

// Keys whose code does not follow from the key's letter or digit. The shifted
// symbols of a US keyboard report the key they are on.
constexpr KeyRow kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Pause, 0x13},
    {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Meta, 0x5B},
    {Qt::Key_Menu, 0x5D},
    {Qt::Key_NumLock, 0x90},
    {Qt::Key_ScrollLock, 0x91},
    {Qt::Key_ParenRight, '0'},
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Colon, 0xBA},
    {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},
    {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD},
    {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE},
    {Qt::Key_Greater, 0xBE},
    {Qt::Key_Slash, 0xBF},
    {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},
    {Qt::Key_AsciiTilde, 0xC0},
    {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC},
    {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},
};

// The keypad's own codes (with the keypad modifier).
constexpr KeyRow kKeypad[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},  {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},   {Qt::Key_Slash, 0x6F}, {Qt::Key_Enter, VK_RETURN},
};

// Control characters typed with Ctrl besides Ctrl+letter.
constexpr KeyRow kCtrlChars[] = {
    {Qt::Key_At, 0},          {Qt::Key_Space, 0},         {Qt::Key_BracketLeft, 27},
    {Qt::Key_Backslash, 28},  {Qt::Key_BracketRight, 29}, {Qt::Key_AsciiCircum, 30},
    {Qt::Key_Underscore, 31}, {Qt::Key_Return, 10},       {Qt::Key_Enter, 10},
    {Qt::Key_Backspace, 127},
};

// Keys that type a control character of their own.
constexpr KeyRow kKeyChars[] = {
    {Qt::Key_Return, 13}, {Qt::Key_Enter, 13}, {Qt::Key_Backspace, 8},
    {Qt::Key_Escape, 27}, {Qt::Key_Tab, 9},    {Qt::Key_Backtab, 9},
};

// Returns the first match. The result is an int so that -1 can mean no entry: 0 is a real value,
// as Ctrl+Space maps to it in kCtrlChars.
template <size_t N>
int Find(const KeyRow (&table)[N], int key) {
  for (const KeyRow& r : table)
    if (r.qt == key) return r.vk;
  return -1;
}

}   // namespace

uint16_t VirtualKey(const QKeyEvent& e) {
  const int key = e.key();
  const bool keypad = e.modifiers() & Qt::KeypadModifier;
  // Must come before the plain digit test: 5 on the keypad gives 0x65, 5 in the top row 0x35.
  if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return uint16_t(0x60 + key - Qt::Key_0);
  if (keypad) {
    // A keypad key not in this table, such as Home, goes on to the general rules below.
    int vk = Find(kKeypad, key);
    if (vk >= 0) return uint16_t(vk);
  }
  // Qt's values for these keys are the ASCII capitals and digits, and so are the virtual-key
  // codes.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return uint16_t(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return uint16_t(VK_F1 + key - Qt::Key_F1);
  int vk = Find(kKeys, key);
  return vk >= 0 ? uint16_t(vk) : 0;
}

std::u32string TypedCodes(const QKeyEvent& e) {
  const int key = e.key();
  const Qt::KeyboardModifiers mods = e.modifiers();
  if (mods & Qt::MetaModifier) return {};
  if (mods & Qt::ControlModifier) {
    // Ctrl+A gives 1, Ctrl+Z 26. Shift makes no difference, as the key value is the same.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::u32string(1, char32_t(key - Qt::Key_A + 1));
    int c = Find(kCtrlChars, key);
    return c >= 0 ? std::u32string(1, char32_t(c)) : std::u32string();
  }
  // Looked up before the event's text, because the filter below drops control characters and would
  // lose Enter or Tab.
  int c = Find(kKeyChars, key);
  if (c >= 0) return std::u32string(1, char32_t(c));
  std::u32string out;
  // Going through UTF-32 makes a character outside the basic plane one code, not two surrogates.
  for (char32_t code : e.text().toStdU32String())
    if (code >= 0x20 && code != 0x7F) out += code;
  return out;
}

std::string TypedChars(const QKeyEvent& e) {
  // Checked here and not in TypedCodes, which still has to answer while Alt is held.
  if (e.modifiers() & Qt::AltModifier) return {};
  return EncodeAnsi(QString::fromStdU32String(TypedCodes(e)));
}

}   // namespace winqt
