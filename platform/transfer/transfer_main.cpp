// The transfer program, started by the control as "transfer.dll  NNNN" with the
// control's window handle. It asks the control how to transfer, borrows its
// port and runs the protocol, reporting every step back.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/transfer/link.h"
#include "platform/transfer/session.h"

int main(int argc, char** argv) {
  char* end = nullptr;
  unsigned long handle = argc >= 2 ? std::strtoul(argv[1], &end, 10) : 0;
  if (argc < 2 || !end || *end || handle == 0) {
    std::fprintf(stderr, "usage: tarnwick-transfer WINDOW\n");
    return 2;
  }
  // A protocol program that dies leaves its input pipe without a reader: the
  // write says so (EPIPE) and the transfer ends with the reason, instead of this
  // program dying in the middle of a file.
  signal(SIGPIPE, SIG_IGN);
  xfer::Link link(HandleFromId<HWND>(uint32_t(handle)));
  const int statusDialog = link.Ask(xfer::kStatusDialog);
  const int commId = link.Ask(xfer::kCommId);
  const int protocol = link.Ask(xfer::kProtocol);
  const auto direction = xfer::Direction(link.Ask(xfer::kDirection));
  link.Ask(xfer::kOutBufferSize);
  const bool carrierAbort = link.Ask(xfer::kCarrierAbort) != 0;

  std::string pending;
  int port = link.BorrowPort(commId, &pending);
  if (port < 0) {
    link.Ask(xfer::kFailed);
    link.Message("Transfer Unsuccessful: the port could not be borrowed");
    return 1;
  }
  xfer::Session session(link, port, std::move(pending), protocol, carrierAbort,
                        xfer::StatusWindow::Open(statusDialog, direction == xfer::kUpload));
  session.Run(direction);
  return 0;
}
