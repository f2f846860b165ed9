// The control core's own interface: the model tables, property dispatch, library
// load and the pieces of the control procedure that live in separate files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ctl.h"
#include "export.h"

// Control messages: the same operations as COMINPUT and COMOUTPUT.
enum : UINT { CM_INPUT = 0x0F00, CM_OUTPUT = 0x0F01 };

constexpr int kEventCount = 13;
extern const PropertyEntry kPropertyList[PROP_COUNT + 1];   // ended by {nullptr, 0}
extern const EventEntry kEventList[kEventCount + 1];
extern const ControlModelRecord kControlModel;

// Library load: instance and resources, the icon and its size, the transfer
// message. Runs once; later calls do nothing.
void LoadLibraryState();

// HM_GETPROPERTY and HM_SETPROPERTY.
LRESULT ReadProperty(Ctl c, WPARAM prop, LPARAM result);
LRESULT WriteProperty(Ctl c, WPARAM prop, LPARAM value);

// The About popup for HM_PROPERTYPOPUP of (About): the window, or 0.
HWND CreateAboutPopup();

// A string result of any length: like MakeResultString, but 0 when a counted
// string could not hold it (counted strings are at most 65535 bytes).
uint32_t MakeResultText(HCTL control, const uint8_t* bytes, size_t length);
// The whole text of a Disp or Text argument, which from a 0x0100 host is
// NUL-terminated and may be longer than one counted string.
struct TextSpan {
  const uint8_t* data;
  size_t length;
};
TextSpan DisplayArgument(LPARAM lp);
