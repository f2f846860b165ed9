// What every part of the control shares: the control and its window as one
// value, the module-wide values, and the host-string helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "control/base/properties.h"
#include "control/base/record.h"
#include "control/base/values.h"
#include "platform/vbhost/vbapi.h"

// A control as the procedure received it. The record is fetched from the host on
// every use, never kept; after an event or a message pump, alive() tells whether
// the window still belongs to this control.
struct Ctl {
  HCTL control;
  HWND window;
  ControlRecord* rec() const { return Rec(control); }
  bool alive() const { return HostControlFromWindow(window) == control; }
};

inline Ctl MakeCtl(HCTL control) { return Ctl{control, HostControlWindow(control)}; }

// Module-wide values: one copy for the library, shared by all controls.
struct Module {
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;   // shown while Emulation is 0
  int16_t iconWidth = 0, iconHeight = 0;
  int16_t maxCommPort = 99;
  char settingsText[32] = {};   // FormatSettings writes here
  int16_t notifyPosted = 0;
  int16_t driverNotifyOn = 0;
  int16_t savedRThreshold = 0;
  int16_t savedRThresholdValid = 0;
  UINT transferMessageId = 0;
  UINT transferEndedMessageId = 0;   // the window layer's notice that the program ended
  int16_t savedNotification = 0;
  int16_t transferStartResult = 0;
  int16_t progressSeen = 0;
  // The automatic loop, which lives above the serial engine: called when received
  // bytes are to be shown (set when the library loads).
  void (*processReceived)(Ctl c) = nullptr;
};
extern Module g_module;

// Bytes of a string argument: Output, Disp and Text receive a counted host string,
// or NUL-terminated text from a 0x0100 host; the other string properties always
// NUL-terminated text.
struct Bytes {
  const uint8_t* data;
  uint16_t length;
};
Bytes CountedArgument(LPARAM lp);
Bytes TextArgument(LPARAM lp);

// A string result for Text, ScrollText, SelText and Input: counted, or for a 0x0100
// host made from zero-terminated text. 0 when the host could not make it.
uint32_t MakeResultString(HCTL control, const uint8_t* bytes, uint16_t length);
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
// A NUL-terminated host string owned by the control's segment.
HSZ MakeHostText(HCTL control, const char* text);

inline uint16_t OwnerSegment(HCTL control) { return uint16_t(control >> 16); }
