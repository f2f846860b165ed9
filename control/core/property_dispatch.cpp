// HM_GETPROPERTY and HM_SETPROPERTY: one switch each over the property number.
// Numbers without a case take the host's default processing; the behaviour behind
// most cases lives with the subsystem that owns the property.
#include <cstring>

#include "control/core/autoproc.h"
#include "control/core/model.h"
#include "control/serial/serial.h"
#include "control/terminal/capture.h"
#include "control/terminal/input.h"
#include "control/terminal/render.h"
#include "control/terminal/screen.h"
#include "control/transfer/transfer.h"

namespace {

const char kAboutText[] = "Click on \"...\" for About Box";

template <class T>
ERR Put(LPARAM result, T value) {
  std::memcpy(reinterpret_cast<void*>(result), &value, sizeof value);
  return 0;
}

ERR PutString(LPARAM result, uint32_t s) {
  if (!s) return ERR_OUT_OF_MEMORY;
  return Put<uint32_t>(result, s);
}

int16_t Short(LPARAM v) { return int16_t(LOWORD(v)); }
int32_t Long(LPARAM v) { return int32_t(uint32_t(uintptr_t(v))); }
int16_t Boolean(LPARAM v) { return Short(v) ? -1 : 0; }

LRESULT Default(Ctl c, UINT msg, WPARAM prop, LPARAM lp) { return HostDefaultProc(c.control, c.window, msg, prop, lp); }

ERR ReadLineState(Ctl c, uint8_t msrBit, LPARAM result) {
  return Put<int16_t>(result, c.rec()->PortOpen ? LineState(c, msrBit) : int16_t(0));
}

ERR ReadCount(Ctl c, bool transmit, LPARAM result) {
  int16_t count = 0;
  if (c.rec()->PortOpen) {
    if (ERR e = ReadQueueCount(c, transmit, &count)) return e;
  }
  return Put<int16_t>(result, count);
}

ERR ReadFieldText(Ctl c, const char* field, LPARAM result) {
  char text[kXferNameSize];
  std::memcpy(text, field, kXferNameSize - 1);
  text[kXferNameSize - 1] = 0;
  return PutString(result, MakeHostText(c.control, text));
}

// Cursor writes are 1-based; 0 counts as 1.
ERR WriteCursor(Ctl c, int16_t value, bool column) {
  ControlRecord* r = c.rec();
  int32_t pos = value ? int32_t(value) - 1 : 0;
  if (pos < 0 || pos > (column ? r->Columns : r->Rows) - 1) return ERR_INVALID;
  (column ? r->cursorCol : r->cursorRow) = int16_t(pos);
  PlaceCaret(c);
  return 0;
}

ERR WriteColour(Ctl c, int16_t value, bool background) {
  if (value < 0 || value > 15) return ERR_INVALID;
  ControlRecord* r = c.rec();
  int a = r->currentAttr;
  a = background ? value * 16 + (a & 0x0F) : (a & 0xF0) + value;
  r->currentAttr = int16_t(a);
  r->normalAttr = int16_t(a);
  r->reverseAttr = int16_t((a & 0x0F) * 16 + (a & 0xF0) / 16);
  return 0;
}

// Shows a Disp or Text argument in pieces WriteDisplay can take.
void Show(Ctl c, LPARAM value) {
  TextSpan text = DisplayArgument(value);
  while (text.length > 0 && c.alive()) {
    uint16_t n = uint16_t(text.length < 0xFFFF ? text.length : 0xFFFF);
    WriteDisplay(c, text.data, n);
    text.data += n;
    text.length -= n;
  }
}

}   // namespace

LRESULT ReadProperty(Ctl c, WPARAM prop, LPARAM result) {
  ControlRecord* r = c.rec();
  switch (prop) {
    case PROP_CDHolding:
      return ReadLineState(c, MSR_RLSD, result);
    case PROP_CTSHolding:
      return ReadLineState(c, MSR_CTS, result);
    case PROP_DSRHolding:
      return ReadLineState(c, MSR_DSR, result);
    case PROP_InBufferCount:
      return ReadCount(c, false, result);
    case PROP_OutBufferCount:
      return ReadCount(c, true, result);
    case PROP_Input: {
      uint32_t s = 0;
      ERR e = ReadInput(c, &s);
      if (e) {
        // The host takes no result with an error: the empty string made first is freed here.
        if (s) HostVersion() == VB100_VERSION ? HostFreeString(s) : HostFreeCountedString(s);
        return e;
      }
      return Put<uint32_t>(result, s);
    }
    case PROP_LineInput: {
      HSZ s = 0;
      ERR e = ReadLine(c, &s);
      if (e) {
        if (s) HostFreeString(s);
        return e;
      }
      return Put<uint32_t>(result, s);
    }
    case PROP_Output:
    case PROP_Download:
    case PROP_Upload:
      return ERR_ACCESS;
    case PROP_ParityReplace: {
      char text[2] = {char(r->parityReplaceChar), 0};
      if (r->parityReplaceChar == -1) text[0] = 0;
      return PutString(result, MakeHostText(c.control, text));
    }
    case PROP_Settings:
      return PutString(result, MakeHostText(c.control, FormatSettings(c)));
    case PROP_About:
      return PutString(result, MakeHostText(c.control, kAboutText));
    case PROP_CursorRow:
      return Put<int16_t>(result, int16_t(r->cursorRow + 1));
    case PROP_CursorColumn:
      return Put<int16_t>(result, int16_t(r->cursorCol + 1));
    case PROP_ForeColor:
      return Put<int16_t>(result, int16_t(r->currentAttr & 0x0F));
    case PROP_BackColor:
      return Put<int16_t>(result, int16_t((r->currentAttr >> 4) & 0x0F));
    case PROP_Text:
    case PROP_ScrollText:
    case PROP_SelText: {
      uint32_t s = 0;
      ERR e = prop == PROP_Text         ? ReadText(c, &s)
              : prop == PROP_ScrollText ? ReadScrollText(c, &s)
                                        : ReadSelText(c, &s);
      if (!e) Put<uint32_t>(result, s);
      return e;
    }
    case PROP_SelLength:
    case PROP_SelStart: {
      int32_t v = 0;
      ERR e = prop == PROP_SelLength ? ReadSelLength(c, &v) : ReadSelStart(c, &v);
      if (!e) Put<int32_t>(result, v);
      return e;
    }
    case PROP_XferStatus:
      return Put<int16_t>(result, r->XferStatus);
    case PROP_XferSourceFilename:
      return ReadFieldText(c, r->XferSourceFilename, result);
    case PROP_XferDestFilename:
      return ReadFieldText(c, r->XferDestFilename, result);
    default:
      return Default(c, HM_GETPROPERTY, prop, result);
  }
}

LRESULT WriteProperty(Ctl c, WPARAM prop, LPARAM value) {
  ControlRecord* r = c.rec();
  const int16_t v16 = Short(value);
  const int32_t v32 = Long(value);
  switch (prop) {
    case PROP_CDTimeout:
    case PROP_CTSTimeout:
    case PROP_DSRTimeout:
    case PROP_Interval:
    case PROP_InTimeOut:
      if (v32 < 0) return ERR_INVALID;
      break;
    case PROP_InBufferSize:
    case PROP_InputLen:
    case PROP_OutBufferSize:
    case PROP_RThreshold:
    case PROP_SThreshold:
      if (v16 < 0) return ERR_INVALID;
      break;
    default:
      break;
  }

  switch (prop) {
    case PROP_Break:
      return WriteBreak(c, v16);
    case PROP_CDHolding:
    case PROP_CTSHolding:
    case PROP_DSRHolding:
    case PROP_About:
    case PROP_XferTransferred:
    case PROP_XferFileSize:
      return 0;
    case PROP_CDTimeout:
      r->CDTimeout = v32;
      return ApplyPortState(c);
    case PROP_CTSTimeout:
      r->CTSTimeout = v32;
      return ApplyPortState(c);
    case PROP_DSRTimeout:
      r->DSRTimeout = v32;
      return ApplyPortState(c);
    case PROP_CommPort:
      if (v16 < 1 || v16 > g_module.maxCommPort) return ERR_INVALID;
      if (r->PortOpen) return ERR_ACCESS;
      r->CommPort = v16;
      return 0;
    case PROP_DTREnable:
      return WriteDTREnable(c, v16);
    case PROP_Handshaking:
      if (uint16_t(v16) > 3) return ERR_INVALID;
      r->Handshaking = v16;
      return ApplyPortState(c);
    case PROP_InBufferSize:
    case PROP_OutBufferSize:
      if (r->PortOpen) return ERR_ACCESS;
      (prop == PROP_InBufferSize ? r->InBufferSize : r->OutBufferSize) = v16;
      return 0;
    case PROP_InBufferCount:
      return WriteQueueCount(c, false, v16);
    case PROP_OutBufferCount:
      return WriteQueueCount(c, true, v16);
    case PROP_InputLen:
      r->InputLen = v16;
      return 0;
    case PROP_Interval:
      r->Interval = v32;
      return SetupNotification(c);
    case PROP_SThreshold:
      r->SThreshold = v16;
      return SetupNotification(c);
    case PROP_InTimeOut:
      r->InTimeOut = v32;
      return ApplyPortState(c);
    case PROP_NullDiscard:
      r->NullDiscard = Boolean(value);
      return ApplyPortState(c);
    case PROP_Output:
      return WriteOutput(c, value);
    case PROP_ParityReplace: {
      Bytes text = TextArgument(value);
      // Stored as an unsigned byte, so that a character 0xFF is not taken for "none".
      r->parityReplaceChar = text.length ? int16_t(text.data[0]) : int16_t(-1);
      return ApplyPortState(c);
    }
    case PROP_PortOpen:
      return WritePortOpen(c, v16);
    case PROP_RThreshold:
      r->RThreshold = v16;
      SetupNotification(c);
      return 0;
    case PROP_AutoProcess:
      r->AutoProcess = v16;
      SetupNotification(c);
      return 0;
    case PROP_RTSEnable:
      return WriteRTSEnable(c, v16);
    case PROP_Settings: {
      const char* text = reinterpret_cast<const char*>(value);
      return ParseSettings(c, text ? text : "");
    }
    case PROP_Columns:
      ResizeScreen(c, v16, r->Rows);
      return 0;
    case PROP_Rows:
      ResizeScreen(c, r->Columns, v16);
      return 0;
    case PROP_CursorRow:
      return WriteCursor(c, v16, false);
    case PROP_CursorColumn:
      return WriteCursor(c, v16, true);
    case PROP_ForeColor:
      return WriteColour(c, v16, false);
    case PROP_BackColor:
      return WriteColour(c, v16, true);
    case PROP_Disp:
      Show(c, value);
      return 0;
    case PROP_Text: {
      const uint8_t formFeed = 0x0C;
      TtyOutput(c, &formFeed, 1);
      Show(c, value);
      return 0;
    }
    case PROP_Width:
      return WriteExtent(c, false, v32);
    case PROP_Height:
      return WriteExtent(c, true, v32);
    case PROP_Emulation:
      return WriteEmulation(c, v16);
    case PROP_AutoSize:
      return WriteAutoSize(c, v16);
    case PROP_AutoScroll:
      return WriteAutoScroll(c, v16);
    case PROP_CaptureFilename:
      return WriteCaptureFilename(c);
    case PROP_ScrollRows:
      if (v16 < 0 || int32_t(v16) * r->Columns > 32767) return ERR_INVALID;
      ResizeScrollback(c, v16);
      return 0;
    case PROP_ColorFilter:
      return WriteColorFilter(c, v16);
    case PROP_Download:
    case PROP_Upload:
    case PROP_XferStatus:
    case PROP_XferProtocol:
    case PROP_XferStatusDialog:
    case PROP_XferDestFilename: {
      bool handled = true;
      ERR e = WriteTransferProperty(c, prop, value, &handled);
      return handled ? e : Default(c, HM_SETPROPERTY, prop, value);
    }
    case PROP_XferSourceFilename:
    case PROP_SelText:
      return ERR_ACCESS;
    case PROP_SelLength:
      return WriteSelLength(c, v16);
    case PROP_SelStart:
      return WriteSelStart(c, v16);
    case PROP_Notification:
      if (!r->PortOpen) r->Notification = v16 ? 1 : 0;
      return 0;
    case PROP_FastScroll:
      r->FastScroll = v16;
      return 0;
    case PROP_SmoothScroll:
      r->SmoothScroll = v16;
      return 0;
    case PROP_CursorType:
      r->CursorType = v16;
      return 0;
    default:
      return Default(c, HM_SETPROPERTY, prop, value);
  }
}
