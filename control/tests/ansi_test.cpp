// ParseNumber, the parameter reader of the escape sequences: digits, a backspace
// that takes back one digit, and 16-bit wrapping.
#include <gtest/gtest.h>

#include "control/terminal/emulations.h"

namespace {

struct NumberCase {
  const char* text;
  uint16_t value;
};

const NumberCase kNumbers[] = {
    {"", 0},         {"H", 0},         {"12;5H", 12}, {"007", 7}, {"12\b3", 13},   // the backspace takes back the 2
    {"12\b\b3", 13},                                   // only one level: the second backspace changes nothing
    {"\b5", 5},                                        // a leading backspace is skipped
    {"5\b", 0},      {"65535", 65535}, {"65536", 0},   // wraps at 16 bits
    {"70000", 4464},
};

TEST(ParseNumber, Table) {
  for (const NumberCase& c : kNumbers)
    EXPECT_EQ(ParseNumber(reinterpret_cast<const uint8_t*>(c.text)), c.value) << '"' << c.text << '"';
}

}   // namespace
