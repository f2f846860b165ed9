// Named values of the control's enumerated properties, the timer the port engine
// runs, and the fixed answers the emulations send. Compare against these, never
// against bare numbers.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// Emulation
enum : int16_t {
  kEmulationNone = 0,   // invisible: the control shows its icon at design time only
  kEmulationTty = 1,
  kEmulationAnsi = 2,
  kEmulationVt52 = 3,
  kEmulationVt100 = 4,
  kEmulationVt220 = 5,   // beyond the four of the original set: full-screen programs, UTF-8
};

// ColorFilter
enum : int16_t { kFilterFullColor = 0, kFilterGrayscale = 1, kFilterBlackWhite = 2 };

// Handshaking
enum : int16_t { kHandshakeNone = 0, kHandshakeXonXoff = 1, kHandshakeRts = 2, kHandshakeRtsXonXoff = 3 };

// AutoProcess
enum : int16_t { kAutoProcessNone = 0, kAutoProcessSerial = 1, kAutoProcessKeyboard = 2, kAutoProcessBoth = 3 };

// Notification
enum : int16_t { kNotifyManual = 0, kNotifyDriver = 1 };

// KeyTranslation
enum : int16_t { kKeyTranslationNone = 0, kKeyTranslationManual = 1, kKeyTranslationVt100 = 2 };

// CaptureMode
enum : int16_t { kCaptureStandard = 0, kCaptureBinary = 1, kCaptureVisible = 2 };

// AutoScroll
enum : int16_t {
  kScrollNone = 0,
  kScrollVertical = 1,
  kScrollHorizontal = 2,
  kScrollBoth = 3,
  kScrollVerticalOnKey = 4,
};

// Backspace
enum : int16_t { kBackspaceDestructive = 0, kBackspaceNonDestructive = 1 };

// CursorType
enum : int16_t { kCursorBlock = 0, kCursorBar = 1 };

// The control's window timers. The comm timer: the polling timer (period
// Interval) in manual notification, the safety timer in driver notification,
// which posts the notification the driver may have missed.
constexpr UINT kCommTimerId = 1;
constexpr uint16_t kSafetyTimerMs = 300;
// A one-shot timer of the automatic loop's: a flood that stopped for a waiting
// timer or paint goes on right after it (WM_TIMER with this id).
constexpr UINT kResumeTimerId = 2;

// The end-of-file byte, which raises an EOF OnComm when received.
constexpr uint8_t kEof = 0x1A;

// The answer to an identify request (ESC Z) in the VT100 and VT52 emulations.
inline constexpr uint8_t kIdentify[] = {0x1B, '[', '/', 'Z'};
