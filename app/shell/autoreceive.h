// Receiving by itself: a ZModem sender seen on the line starts a receive into
// the download folder, when the settings say so ([FileTransfer] AutoReceive,
// on by default in Emulation 5; DownloadFolder, by default the desktop's
// download folder).
#pragma once

#include <string>

#include "platform/framework/framework.h"

namespace karvex {

struct AutoReceiveSettings {
  bool enabled = false;
  std::string folder;   // made when missing; "" when none could be had
};
AutoReceiveSettings ReadAutoReceive(const std::string& iniFileName, int32_t emulation);

}   // namespace karvex
