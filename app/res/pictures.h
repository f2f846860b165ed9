// The program's pictures, drawn at compile time from character grids: the
// toolbar strip of bitmap 2 and the program's icon.
#pragma once

#include "platform/win/resource.h"

namespace karvex {

constexpr int kToolbarImageWidth = 16, kToolbarImageHeight = 15, kToolbarImages = 8;

extern const ImageResource kToolbarBitmap;   // eight images side by side, in button order
extern const ImageResource kProgramIcon;     // 32 x 32
constexpr int kInPlaceToolbarImages = 5;
extern const ImageResource kInPlaceToolbarBitmap;   // bitmap 4: five images of bitmap 2

}   // namespace karvex
