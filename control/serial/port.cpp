// Port settings, opening and closing, and the handshake lines: the port
// properties become the driver's device control block.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/base/line_messages.h"
#include "control/base/values.h"
#include "control/serial/arrivals.h"
#include "control/serial/serial.h"
#include "platform/win/winloop.h"

namespace {

struct SettingEntry {
  const char* text;
  uint16_t value;
};

// Searched in order, first match wins; each entry is matched over its own length.
// Rates above these go by their number (ParseHighRate).
constexpr SettingEntry kRates[] = {
    {"230400", CBR_256000}, {"115200", CBR_128000}, {"57600", CBR_56000}, {"38400", CBR_38400}, {"19200", 19200},
    {"14400", 14400},       {"9600", 9600},         {"4800", 4800},       {"2400", 2400},       {"1200", 1200},
    {"600", 600},           {"300", 300},           {"110", 110},
};
// The texts are lower case because ParseSettings lowers its input before matching, so "N" and "n"
// both find NOPARITY. An entry with a capital letter would never match.
constexpr SettingEntry kParities[] = {
    {"n", NOPARITY}, {"o", ODDPARITY}, {"e", EVENPARITY}, {"m", MARKPARITY}, {"s", SPACEPARITY},
};
constexpr SettingEntry kDataBits[] = {{"8", 8}, {"7", 7}, {"6", 6}, {"5", 5}, {"4", 4}};
// "1.5" has to stand before "1": matching is by prefix, so with "1" first the text "1.5" would
// match it and leave ".5" behind, which ParseSettings rejects.
constexpr SettingEntry kStopBits[] = {{"1.5", ONE5STOPBITS}, {"1", ONESTOPBIT}, {"2", TWOSTOPBITS}};

struct SettingField {
  const SettingEntry* entries;
  size_t count;
};
template <size_t N>
constexpr SettingField Field(const SettingEntry (&t)[N]) {
  return {t, N};
}
// rate, parity, data bits, stop bits: the order of the text
constexpr SettingField kFields[4] = {Field(kRates), Field(kParities), Field(kDataBits), Field(kStopBits)};

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }
const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

uint16_t* SettingSlot(ControlRecord* r, int field) {
  switch (field) {
    case 0:
      return &r->baudCode;
    case 1:
      return reinterpret_cast<uint16_t*>(&r->parityCode);
    case 2:
      return reinterpret_cast<uint16_t*>(&r->dataBits);
    default:
      return reinterpret_cast<uint16_t*>(&r->stopBitsCode);
  }
}

// The reverse of the lookup in ParseSettings. A code that is not in the table gives an empty text,
// which ParseSettings in turn reads as "keep the value".
const char* SettingText(const SettingField& f, uint16_t value) {
  for (size_t i = 0; i < f.count; ++i)
    if (f.entries[i].value == value) return f.entries[i].text;
  return "";
}

// Clamps before narrowing: 70000 becomes 65535 and -5 becomes 0, where a bare cast would wrap
// 65536 round to 0.
uint16_t CapTimeout(int32_t ms) { return uint16_t(std::clamp<int32_t>(ms, 0, 65535)); }

// Rates above the table's classic ones go by their number (CBR_EX), whether
// the table names them or not; the classic range keeps only its own rates.
constexpr uint64_t kLargestClassicRate = 230400;
bool ParseHighRate(const char*& p, int32_t* rate) {
  const char* at = p;
  uint64_t n = 0;
  while (isdigit(static_cast<unsigned char>(*at)) && n <= kMaxLineSpeed) n = n * 10 + uint64_t(*at++ - '0');
  if (n <= kLargestClassicRate || n > kMaxLineSpeed || isdigit(static_cast<unsigned char>(*at))) return false;
  p = at;
  *rate = int32_t(n);
  return true;
}

}   // namespace

ERR ParseSettings(Ctl c, const char* text) {
  std::string lowered = text ? text : "";
  for (char& ch : lowered) ch = char(tolower(static_cast<unsigned char>(ch)));

  bool present[4] = {};
  uint16_t parsed[4] = {};
  int32_t rateEx = 0;
  const char* p = SkipBlanks(lowered.c_str());
  for (int field = 0; field < 4; ++field) {
    if (field > 0) {
      p = SkipBlanks(p);
      if (*p == ',') ++p;
      p = SkipBlanks(p);
    }
    if (*p == ',' || *p == '\0') continue;   // empty field: keeps its value
    if (field == 0 && ParseHighRate(p, &rateEx)) {
      present[0] = true;
      parsed[0] = CBR_EX;
      continue;
    }
    const SettingField& f = kFields[field];
    size_t i = 0;
    while (i < f.count && strncmp(p, f.entries[i].text, strlen(f.entries[i].text)) != 0) ++i;
    if (i == f.count) return ERR_INVALID;
    present[field] = true;
    parsed[field] = f.entries[i].value;
    p += strlen(f.entries[i].text);
  }
  if (*SkipBlanks(p) != '\0') return ERR_INVALID;

  ControlRecord* r = c.rec();
  for (int field = 0; field < 4; ++field)
    if (present[field]) *SettingSlot(r, field) = parsed[field];
  if (present[0]) r->baudRateEx = rateEx;
  return ApplyPortState(c);
}

const char* FormatSettings(Ctl c) {
  ControlRecord* r = c.rec();
  const std::string rate =
      r->baudCode == CBR_EX ? std::to_string(r->baudRateEx) : std::string(SettingText(kFields[0], r->baudCode));
  snprintf(g_module.settingsText, sizeof g_module.settingsText, "%s,%s,%s,%s", rate.c_str(),
           SettingText(kFields[1], uint16_t(r->parityCode)), SettingText(kFields[2], uint16_t(r->dataBits)),
           SettingText(kFields[3], uint16_t(r->stopBitsCode)));
  return g_module.settingsText;
}

ERR ApplyPortState(Ctl c) {
  ControlRecord* r = c.rec();
  if (!r->PortOpen) return 0;
  const bool parityReplace = r->parityReplaceChar != -1;
  const bool ctsFlow = r->Handshaking == kHandshakeRts || r->Handshaking == kHandshakeRtsXonXoff;
  const bool xonXoff = r->Handshaking == kHandshakeXonXoff || r->Handshaking == kHandshakeRtsXonXoff;
  DCB dcb{};
  dcb.Id = uint8_t(r->CommID);
  dcb.BaudRate = r->baudCode;
  dcb.BaudRateEx = r->baudCode == CBR_EX ? uint32_t(r->baudRateEx) : 0;
  dcb.ByteSize = uint8_t(r->dataBits);
  dcb.Parity = uint8_t(r->parityCode);
  dcb.StopBits = uint8_t(r->stopBitsCode);
  dcb.RlsTimeout = CapTimeout(r->CDTimeout);
  dcb.CtsTimeout = CapTimeout(r->CTSTimeout);
  dcb.DsrTimeout = CapTimeout(r->DSRTimeout);
  dcb.fBinary = 1;
  dcb.fRtsDisable = !r->RTSEnable;
  dcb.fParity = parityReplace;
  dcb.fOutxCtsFlow = ctsFlow;
  dcb.fOutxDsrFlow = r->DSRTimeout != 0;
  dcb.fDtrDisable = !r->DTREnable;
  dcb.fOutX = xonXoff;
  dcb.fInX = xonXoff;
  dcb.fPeChar = parityReplace;
  dcb.fNull = r->NullDiscard != 0;
  dcb.fChEvt = 0;
  dcb.fDtrflow = 0;
  dcb.fRtsflow = r->RTSEnable != 0;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.XonLim = uint16_t(uint16_t(r->InBufferSize) / 4);
  dcb.XoffLim = dcb.XonLim;
  dcb.PeChar = char(r->parityReplaceChar & 0xFF);
  dcb.EofChar = 0x1A;
  dcb.EvtChar = 0;
  dcb.TxDelay = 0;
  return SetCommState(&dcb) < 0 ? ERR_INVALID : 0;
}

namespace {

constexpr char kOwnTerm[] = "tarnwick";

// share/tarnwick/terminfo beside the program (build and install trees alike),
// when it holds our terminal type; empty otherwise.
const std::string& TerminfoDir() {
  static const std::string dir = [] {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return std::string();
    std::string path(exe, size_t(n));
    path = path.substr(0, path.find_last_of('/')) + "/../share/tarnwick/terminfo";
    struct stat st;
    return stat((path + "/t/" + kOwnTerm).c_str(), &st) == 0 ? path : std::string();
  }();
  return dir;
}

ERR OpenPort(Ctl c) {
  ControlRecord* r = c.rec();
  char name[16];
  snprintf(name, sizeof name, "COM%d", r->CommPort);
  // A program on a pseudo-terminal starts with the screen's size, so that it never
  // reads another (later sizes reach it through TellScreenSize); under the VT220
  // emulation it also learns the terminal it talks to (a port entry may still set
  // its own TERM by env).
  PtyTerminal terminal;
  terminal.rows = uint16_t(r->Rows);
  terminal.cols = uint16_t(r->Columns);
  const std::string& ours = TerminfoDir();
  if (r->Emulation == kEmulationVt220) {
    terminal.term = ours.empty() ? "vt220" : kOwnTerm;
    terminal.terminfoDir = ours.empty() ? nullptr : ours.c_str();
  }
  const int id = OpenCommAs(name, uint16_t(r->InBufferSize), uint16_t(r->OutBufferSize), terminal);
  // A network line runs the message loop while it connects: the control may be
  // gone, or have opened a port of its own meanwhile.
  if (!c.alive() || (id >= 0 && c.rec()->PortOpen)) {
    if (id >= 0) CloseComm(id);
    return ERR_PORT;
  }
  r = c.rec();
  r->CommID = int16_t(id);
  if (r->CommID < 0) return ERR_PORT;
  r->PortOpen = -1;
  NotePortOpened(c);
  if (r->reconnect) SetCommReconnect(r->CommID, true);
  if (ERR e = ApplyPortState(c)) return e;
  ERR notify = SetupNotification(c);
  SetCommEventMask(c.rec()->CommID, kLineEventMask);
  return notify;
}

// DTR is dropped here, unlike the destroy step, which leaves it to the driver.
ERR ClosePort(Ctl c) {
  ControlRecord* r = c.rec();
  FlushComm(r->CommID, 0);
  FlushComm(r->CommID, 1);
  EscapeCommFunction(r->CommID, CLRDTR);
  CloseComm(r->CommID);
  r->PortOpen = 0;
  r->floodWatch = 0;   // the driver's notifications went with the port
  // A closed port's tick has nothing to do: it sleeps until the next opening
  // starts it again.
  r->tickAsleep = 0;
  if (r->timerId) win::SuspendTimer(c.window, UINT(r->timerId));
  return 0;
}

}   // namespace

void TellScreenSize(Ctl c) {
  const ControlRecord* r = c.rec();
  if (r->PortOpen) SetCommScreenSize(r->CommID, r->Rows, r->Columns);
}

ERR WritePortOpen(Ctl c, int16_t value) {
  const bool open = c.rec()->PortOpen != 0;
  // Asking for the state the port is already in is an error. Both sides are compared as truth
  // values, so 1 on an open port (stored as -1) is refused too.
  if ((value != 0) == open) return ERR_PORT;
  return value ? OpenPort(c) : ClosePort(c);
}

uint32_t ReadLineStatus(Ctl c) {
  ControlRecord* r = c.rec();
  uint32_t bits = r->reconnect ? uint32_t(kLineReconnect) : 0u;
  if (!r->PortOpen) return bits;
  bits |= kLineOpen;
  if (const uint16_t* word = SetCommEventMask(r->CommID, kLineEventMask))
    bits |= reinterpret_cast<const uint8_t*>(word)[COMM_MSR_OFFSET] & (kLineCts | kLineDsr | kLineRing | kLineCarrier);
  COMMDEVICESTATE device{};
  if (GetCommDeviceState(r->CommID, &device) == 0 && !device.present)
    bits |= kLineGone | (device.waiting ? uint32_t(kLineWaiting) : 0u);
  if (device.linesPolled) bits |= kLinePolled;
  return bits;
}

LRESULT SetReconnect(Ctl c, bool on) {
  ControlRecord* r = c.rec();
  r->reconnect = on ? -1 : 0;
  if (r->PortOpen) SetCommReconnect(r->CommID, on);
  return 0;
}

ERR WriteBreak(Ctl c, int16_t value) {
  ControlRecord* r = c.rec();
  if (!r->PortOpen) return 0;
  int failed = value ? SetCommBreak(r->CommID) : ClearCommBreak(r->CommID);
  // A failed break shows up only as events; the property write itself still succeeds.
  if (failed) ReportCommErrors(c, GetCommError(r->CommID, nullptr));
  return 0;
}

ERR WriteDTREnable(Ctl c, int16_t value) {
  c.rec()->DTREnable = value ? -1 : 0;
  ERR e = ApplyPortState(c);
  ControlRecord* r = c.rec();
  // The line is also switched directly, even if ApplyPortState failed; the caller still gets that
  // error.
  if (r->PortOpen) EscapeCommFunction(r->CommID, value ? SETDTR : CLRDTR);
  return e;
}

ERR WriteRTSEnable(Ctl c, int16_t value) {
  ControlRecord* r = c.rec();
  r->RTSEnable = value ? -1 : 0;
  if (!r->PortOpen) return 0;
  ERR e = ApplyPortState(c);
  EscapeCommFunction(r->CommID, value ? SETRTS : CLRRTS);
  return e;
}
