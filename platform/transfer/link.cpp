#include "platform/transfer/link.h"

#include <cstddef>
#include <cstring>

namespace xfer {
namespace {

// The record of a next-file request: eight bytes of ours, then the two names.
struct FileRecord {
  uint8_t programData[8];
  char* source;
  char* destination;
  char sourceText[kNameSize];
  char destinationText[kNameSize];
};

// Cuts text to 128 characters; strncpy adds no NUL when it fills the field, so the last byte is
// set by hand.
void Fill(char* field, const std::string& text) {
  std::strncpy(field, text.c_str(), kNameSize - 1);
  field[kNameSize - 1] = 0;
}

}   // namespace

Link::Link(HWND window) : window_(window), message_(RegisterWindowMessage("HalyardTransfer")) {}

int32_t Link::Ask(Request code, int32_t value) const {
  return int32_t(SendMessageToStarter(window_, message_, code, LPARAM(value)));
}

void Link::Message(const std::string& text) const {
  // Texts may carry names the far end chose: nothing in them acts on a terminal.
  std::string copy = text.substr(0, 255);
  for (char& c : copy)
    if (uint8_t(c) < 0x20 || c == 0x7F) c = '?';
  SendMessageToStarterWithData(window_, message_, kMessage, copy.data(), copy.size() + 1, nullptr, 0);
}

void Link::NextFile(std::string* source, std::string* destination) const {
  FileRecord r{};
  r.source = r.sourceText;
  r.destination = r.destinationText;
  Fill(r.sourceText, *source);
  Fill(r.destinationText, *destination);
  // Marks which fields of the record are addresses into the record itself rather than plain data.
  const size_t pointers[] = {offsetof(FileRecord, source), offsetof(FileRecord, destination)};
  SendMessageToStarterWithData(window_, message_, kNextFile, &r, sizeof r, pointers, 2);
  // The names may have been rewritten during the call, so both are terminated again before being
  // read as C strings.
  r.sourceText[kNameSize - 1] = r.destinationText[kNameSize - 1] = 0;
  *source = r.sourceText;
  *destination = r.destinationText;
}

int Link::BorrowPort(int commId, std::string* pending) const {
  return BorrowDescriptorFromStarter(window_, commId, pending);
}

}   // namespace xfer
