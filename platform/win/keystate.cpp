// The key-state table: GetKeyState reads it, backends keep it current.
#include "platform/win/winimpl.h"

using namespace win::impl;

int16_t GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  uint8_t k = S().keys[vk];
  return int16_t(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

namespace win {

void SetKeyState(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  uint8_t& k = S().keys[vk];
  if (down && !(k & 0x80)) k ^= 1;   // the toggle flips on each press
  k = uint8_t((k & 1) | (down ? 0x80 : 0));
}

}   // namespace win
