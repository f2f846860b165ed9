// The control core's own interface: the model tables, property dispatch, library
// load and the pieces of the control procedure that live in separate files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control/base/ctl.h"
#include "control/base/export.h"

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
