// The transfer program driver. The control keeps the names to send or receive,
// starts the transfer program with its window handle on the command line, lends
// it the port and turns its requests into the Xfer properties, each change
// announced as OnComm 100.
#include "control/transfer/transfer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/serial/serial.h"

namespace {

// Values of transferDirection, where 0 means that no transfer runs. TR_DIRECTION hands them to the
// program as they are.
constexpr int16_t kUpload = 1, kDownload = 2;

struct StatusText {
  int16_t status;
  const char* text;
};
constexpr StatusText kStatusTexts[] = {
    {-1, "Transfer Unsuccessful"},
    {0, "Transfer Successful"},
    {1, "Waiting For Next File"},
    {2, "Preparing File"},
    {3, "Starting Transfer"},
    {4, "Transferring"},
    {5, "File Aborted"},
    {6, "Transfer Aborted"},
    {7, "File Transferred"},
    {8, "Carrier Lost"},
    {9, "Timeout"},
};

// A status that the table lacks gives an empty text, so SetMessage gets a string either way.
const char* StatusMessage(int16_t status) {
  for (const StatusText& s : kStatusTexts)
    if (s.status == status) return s.text;
  return "";
}

// The record owns one message string: the old one is freed before the new one takes its place.
void SetMessage(Ctl c, const char* text) {
  ControlRecord* r = c.rec();
  if (r->XferMessage) HostFreeString(r->XferMessage);
  r->XferMessage = MakeHostText(c.control, text);
}

void FireTransferEvent(Ctl c) { FireOnComm(c, COMEV_TRANSFER); }

// Status n: its text, the value, the event. False when the control went away
// during the event.
bool SetStatus(Ctl c, int16_t status) {
  SetMessage(c, StatusMessage(status));
  c.rec()->XferStatus = status;
  FireTransferEvent(c);
  return c.alive();
}

void CopyName(char* field, const char* text) {
  const char* name = text ? text : "";
  const size_t n = strnlen(name, kXferNameSize - 1);
  std::memset(field, 0, kXferNameSize);
  std::memcpy(field, name, n);
}

// ---- the name queue ---------------------------------------------------------------

ERR QueueTransferName(ControlRecord* r, const char* text) {
  // Names lie back to back in one block, each with its terminating zero. "a.txt" and then "b.c"
  // give the lengths 6 (0 + 5 + 1) and 10 (6 + 3 + 1). An empty name takes one byte and still
  // counts.
  const size_t length = std::strlen(text);
  const size_t size = size_t(r->nameQueueLength) + length + 1;
  if (size > 0x7FFF) return ERR_OUT_OF_MEMORY;   // the length is a 16-bit count
  // The old block is given up only once the new one exists, so a failed allocation leaves the
  // queue as it was.
  char* block = static_cast<char*>(std::malloc(size));
  if (!block) return ERR_OUT_OF_MEMORY;
  if (r->nameQueue) {
    std::memcpy(block, r->nameQueue, size_t(r->nameQueueLength));
    std::free(r->nameQueue);
  }
  std::memcpy(block + r->nameQueueLength, text, length + 1);
  r->nameQueue = block;
  r->nameQueueLength = int16_t(size);
  r->nameQueueCount++;
  return 0;
}

void FreeTransferNames(ControlRecord* r) {
  std::free(r->nameQueue);
  r->nameQueue = nullptr;
  r->nameQueueLength = 0;
  r->nameQueueCount = 0;
}

void PopTransferName(ControlRecord* r) {
  // The last name takes the block with it, so that pointer, length and count return to zero
  // together.
  if (r->nameQueueCount <= 1 || !r->nameQueue) {
    FreeTransferNames(r);
    return;
  }
  // With "a.txt" and "b.c" queued, first is 6: the other 10 - 6 = 4 bytes move to the front, the
  // length becomes 4 and the count 1. The block itself is not shrunk.
  const size_t first = std::strlen(r->nameQueue) + 1;
  std::memmove(r->nameQueue, r->nameQueue + first, size_t(r->nameQueueLength) - first);
  r->nameQueueLength = int16_t(r->nameQueueLength - first);
  r->nameQueueCount--;
}

// The pointer leads into the queue and holds only until the queue changes, so callers copy the
// name before they pop it.
const char* FirstTransferName(const ControlRecord* r) {
  return r->nameQueueCount > 0 && r->nameQueue ? r->nameQueue : "";
}

// ---- the port and the notifications around a transfer --------------------------------

void SaveNotification(Ctl c) {
  ControlRecord* r = c.rec();
  g_module.savedNotification = r->Notification;
  r->Notification = kNotifyManual;
  SetupNotification(c);
}

void RestoreNotification(Ctl c) {
  c.rec()->Notification = g_module.savedNotification;
  SetupNotification(c);
}

// The program may have borrowed the port's descriptor: the driver takes it back.
void ReclaimPort(Ctl c) {
  ControlRecord* r = c.rec();
  if (r->PortOpen) ReclaimComm(r->CommID);
}

// Only a control that is transferring lends its open port, and only to a
// program that names it by the control's window and CommID.
int LendPort(HWND window, int key, std::string* pending) {
  HCTL control = HostControlFromWindow(window);
  if (!control) return -1;
  ControlRecord* r = Rec(control);
  if (!r || r->transferDirection == 0 || !r->PortOpen || r->CommID != key) return -1;
  return LendComm(r->CommID, pending);
}

void EnsureRegistered() {
  static bool done = false;
  if (done) return;
  done = true;
  SetDescriptorLender(LendPort);
  PermitMessageFromStarted("HalyardTransfer");
}

// ---- the end of a transfer ------------------------------------------------------------

void EndTransfer(Ctl c, bool success) {
  ControlRecord* r = c.rec();
  r->XferSourceFilename[0] = 0;
  r->XferDestFilename[0] = 0;
  g_module.progressSeen = 0;
  SetMessage(c, success ? "Transfer Successful" : "Transfer Unsuccessful");
  FreeTransferNames(r);
  r->XferStatus = success ? 0 : -1;
  // The port is the control's again before the host hears of the end, so that an
  // event handler can use it or start the next transfer.
  r->transferDirection = 0;
  // With the direction at 0 the program's later exit is ignored by OnTransferProgramEnded.
  r->transferProgram = 0;
  ReclaimPort(c);
  RestoreNotification(c);
  // The event comes last because its handler may remove the control or start another transfer; the
  // record is not touched after it.
  FireTransferEvent(c);
}

// ---- the next file ----------------------------------------------------------------------

LRESULT NextFile(Ctl c, LPARAM lp) {
  auto* record = reinterpret_cast<TransferFileRecord*>(lp);
  ControlRecord* r = c.rec();
  const char* recordSource = record && record->source ? record->source : "";
  const char* recordDest = record && record->destination ? record->destination : "";
  // For an upload the queued name is the source, and the program's own source counts only when
  // that is empty. Without a destination from the program the file keeps its source name: "a.txt"
  // queued and an empty destination give "a.txt" for both.
  if (r->transferDirection == kUpload) {
    const char* queued = FirstTransferName(r);
    CopyName(r->XferSourceFilename, *queued ? queued : recordSource);
    CopyName(r->XferDestFilename, *recordDest ? recordDest : r->XferSourceFilename);
  } else {
    // The count is tested here, not the text: an empty name that was queued still wins over the
    // program's destination, which is then left as it stands in the record.
    const char* queued = r->nameQueueCount > 0 ? FirstTransferName(r) : recordDest;
    CopyName(r->XferDestFilename, queued);
    CopyName(r->XferSourceFilename, recordSource);
  }
  // Only now, since the name copied above was read straight from the queue.
  PopTransferName(r);
  r->skipRequested = 0;
  r->XferFileSize = 0;
  r->XferTransferred = 0;
  // The handler of this event may change XferDestFilename, which WriteDestFilename allows only in
  // status 2. The names therefore go back to the program after the event, not before.
  if (!SetStatus(c, 2)) return 0;
  r = c.rec();
  if (record) {
    if (r->XferSourceFilename[0] && record->source) CopyName(record->source, r->XferSourceFilename);
    if (r->XferDestFilename[0] && record->destination) CopyName(record->destination, r->XferDestFilename);
  }
  return 0;
}

// ---- writes ---------------------------------------------------------------------------------

const char* TextOf(LPARAM value) {
  const char* text = reinterpret_cast<const char*>(value);
  return text ? text : "";
}

void ShowStartError(Ctl c) {
  char text[64];
  std::snprintf(text, sizeof text, "Error starting file transfer\nError Code %d", g_module.transferStartResult);
  MessageBox(GetParent(c.window), text, "VixComm", MB_OK | MB_ICONHAND);
}

ERR WriteTransferName(Ctl c, int16_t direction, LPARAM value) {
  ControlRecord* r = c.rec();
  // One transfer runs in one direction; more names may join it, but not for the other way.
  if (r->transferDirection != 0 && r->transferDirection != direction) return ERR_ACCESS;
  if (ERR e = QueueTransferName(r, TextOf(value))) return e;
  if (r->transferDirection == direction) return 0;   // the program takes it at its next file
  // Set before the program starts, because LendPort refuses the port while the direction is 0.
  r->transferDirection = direction;
  if (StartTransfer(c)) return 0;
  // The failed start fired an event, and its handler may have removed the control.
  if (!c.alive()) return 0;
  r = c.rec();
  r->transferDirection = 0;
  PopTransferName(r);
  // A failed upload is returned to the host as an error; a failed download shows a message box and
  // the write itself succeeds.
  if (direction == kUpload) return ERR_TRANSFER_NOT_STARTED;
  ShowStartError(c);
  return 0;
}

ERR WriteHostRequest(Ctl c, int16_t value) {
  ControlRecord* r = c.rec();
  if (value == 6)
    r->abortRequested = 1;
  else if (value == 5)
    r->skipRequested = 1;
  else
    return ERR_ACCESS;
  return 0;
}

ERR WriteDestFilename(Ctl c, LPARAM value) {
  ControlRecord* r = c.rec();
  if (r->XferStatus != 2) return ERR_ACCESS;
  CopyName(r->XferDestFilename, TextOf(value));
  return 0;
}

}   // namespace

int16_t StartTransfer(Ctl c) {
  EnsureRegistered();
  if (g_module.transferMessageId == 0) g_module.transferMessageId = RegisterWindowMessage("HalyardTransfer");
  if (g_module.transferEndedMessageId == 0)
    g_module.transferEndedMessageId = RegisterWindowMessage("VixCommTransferProgramEnded");
  // The fixed text is 14 characters and an unsigned number at most 10 digits, so 25 bytes with the
  // zero fit. A small id is padded: 52 becomes 0052.
  char commandLine[32];
  std::snprintf(commandLine, sizeof commandLine, "transfer.dll  %04u", unsigned(IdFromHandle(c.window)));

  ControlRecord* r = c.rec();
  r->abortRequested = 0;
  r->skipRequested = 0;
  SetMessage(c, "Waiting For Next File");
  r->XferFileSize = 0;
  r->XferTransferred = 0;
  // Done before the launch, so the control is already on manual notification when the program
  // starts; the failure path below undoes it.
  SaveNotification(c);

  const UINT started = WinExec(commandLine, SW_SHOWNA);
  g_module.transferStartResult = int16_t(started);
  r = c.rec();
  // WinExec reports success with a value above 32; smaller values are error codes, which
  // ShowStartError displays.
  if (started > 32) {
    r->transferProgram = uint16_t(started);
    NotifyProgramEnd(started, c.window, g_module.transferEndedMessageId);
    r->XferStatus = 1;
    g_module.progressSeen = 0;
    FireTransferEvent(c);
    return 1;
  }
  RestoreNotification(c);
  // A failure is not left looking like a transfer that waits for its next file.
  SetMessage(c, "Transfer Unsuccessful");
  c.rec()->XferStatus = -1;
  FireTransferEvent(c);
  return 0;
}

LRESULT HandleTransferRequest(Ctl c, WPARAM wp, LPARAM lp) {
  ControlRecord* r = c.rec();
  if (!r) return 0;
  // A request that comes after the transfer ended (or before any began) changes nothing.
  const bool running = r->transferDirection != 0;
  switch (wp) {
    case TR_STATUS_DIALOG:
      return LRESULT(r->XferStatusDialog);
    case TR_COMM_ID:
      return LRESULT(r->CommID);
    case TR_PARENT:
      return LRESULT(IdFromHandle(GetParent(c.window)));
    case TR_PROTOCOL:
      return LRESULT(r->XferProtocol);
    case TR_ABORT_POLL:
      return LRESULT(r->abortRequested);
    case TR_DIRECTION:
      return LRESULT(r->transferDirection);
    case TR_OUT_BUFFER:
      return LRESULT(r->OutBufferSize);
    case TR_CARRIER_ABORT:
      return LRESULT(r->XferCarrierAbort);
    case TR_SKIP_POLL:
      return LRESULT(r->skipRequested);
    case TR_MESSAGE:
      // Also after the end, where it says why the transfer failed.
      FireTransferEvent(c);
      if (c.alive()) SetMessage(c, TextOf(lp));
      return 0;
    default:
      break;
  }
  if (!running) return 0;
  switch (wp) {
    case TR_DONE:
      EndTransfer(c, true);
      break;
    case TR_FILE_SIZE:
      r->XferFileSize = int32_t(uint32_t(lp));
      SetStatus(c, 2);
      break;
    case TR_PROGRESS:
      r->XferTransferred = int32_t(uint32_t(lp));
      if (!g_module.progressSeen) {
        g_module.progressSeen = 1;
        SetStatus(c, 3);
      } else {
        SetStatus(c, 4);
      }
      break;
    case TR_NEXT_FILE:
      return NextFile(c, lp);
    case TR_FILE_DONE:
      g_module.progressSeen = 0;
      if (!SetStatus(c, 7)) break;
      r = c.rec();
      r->XferSourceFilename[0] = 0;
      r->XferDestFilename[0] = 0;
      SetStatus(c, 1);
      break;
    case TR_FAILED:
      if (SetStatus(c, 6) && c.rec()->transferDirection != 0) EndTransfer(c, false);
      break;
    case TR_FILE_ABORTED:
      g_module.progressSeen = 0;
      if (!SetStatus(c, 5)) break;
      r = c.rec();
      r->XferSourceFilename[0] = 0;
      r->XferDestFilename[0] = 0;
      break;
    case TR_CARRIER_LOST:
      SetStatus(c, 8);
      break;
    case TR_TIMEOUT:
      SetStatus(c, 9);
      break;
    case TR_COMM_ERRORS:
      ReportCommErrors(c, int(LOWORD(lp)));
      break;
    default:
      break;
  }
  return 0;
}

LRESULT OnTransferProgramEnded(Ctl c, WPARAM program) {
  ControlRecord* r = c.rec();
  if (!r || r->transferDirection == 0 || r->transferProgram != uint16_t(program)) return 0;
  EndTransfer(c, false);
  // Why, as the program itself would have said it: the event first, then the text.
  if (!c.alive()) return 0;
  FireTransferEvent(c);
  if (c.alive()) SetMessage(c, "Transfer Unsuccessful: the transfer program ended before the transfer did");
  return 0;
}

// Drops the transfer silently: no event, and the status and message stay as they are. ReclaimPort
// acts only while PortOpen is set, so the port must not be marked closed before this call.
void AbandonTransfer(Ctl c) {
  ControlRecord* r = c.rec();
  if (r->transferDirection == 0) return;
  r->transferDirection = 0;
  r->transferProgram = 0;
  FreeTransferNames(r);
  ReclaimPort(c);
}

bool ZmodemStartIn(Ctl c, const uint8_t* bytes, uint16_t n) {
  static constexpr char kHeader[] = {'*', '*', 0x18, 'B', '0', '0'};
  ControlRecord* r = c.rec();
  bool seen = false;
  uint8_t at = r->zmodemStartSeen;
  for (uint16_t i = 0; i < n; ++i) {
    if (bytes[i] == uint8_t(kHeader[at]))
      at++;
    else
      at = bytes[i] == '*' ? (at >= 1 && at <= 2 ? at : 1) : 0;
    if (at == sizeof kHeader) {
      seen = true;
      at = 0;
    }
  }
  r->zmodemStartSeen = at;
  return seen && r->transferDirection == 0;
}

ERR WriteTransferProperty(Ctl c, uint16_t prop, LPARAM value, bool* handled) {
  *handled = true;
  switch (prop) {
    case PROP_Download:
      return WriteTransferName(c, kDownload, value);
    case PROP_Upload:
      return WriteTransferName(c, kUpload, value);
    case PROP_XferStatus:
      return WriteHostRequest(c, int16_t(LOWORD(value)));
    case PROP_XferDestFilename:
      return WriteDestFilename(c, value);
    case PROP_XferProtocol:
    case PROP_XferStatusDialog:
      if (c.rec()->transferDirection != 0) return ERR_ACCESS;
      *handled = false;
      return 0;
    default:
      *handled = false;
      return 0;
  }
}
