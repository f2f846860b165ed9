// Windows-1252, the window layer's 8-bit set for text in every font but the
// fixed OEM one: it differs from Latin-1 only in 0x80-0x9F, where its five
// unassigned bytes keep the C1 code points of the same value.
#pragma once

#include <cstdint>

namespace win {

uint32_t Cp1252ToUnicode(uint8_t byte);
// The byte for a code point; -1 when the set has none.
int UnicodeToCp1252(uint32_t code);

}   // namespace win
