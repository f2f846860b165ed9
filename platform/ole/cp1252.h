// The system's bytes as UTF-8 text and back. Bytes map through Windows-1252;
// its five unassigned bytes map to the C1 code points of the same value, and NUL
// to U+2400 (a bus string cannot hold NUL), so every byte survives the trip.
#pragma once

#include <string>
#include <string_view>

namespace ole {

std::string BytesToUtf8(std::string_view bytes);
// false when the text holds a character no byte stands for (*bad gets it, as
// U+XXXX) or is not valid UTF-8.
bool Utf8ToBytes(std::string_view utf8, std::string* bytes, std::string* bad = nullptr);

}   // namespace ole
