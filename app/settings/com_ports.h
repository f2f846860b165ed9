// The ports the Terminal Settings dialog lists, found under a device folder
// and a sysfs folder (the real ones, or a test's).
#pragma once

#include <string>
#include <vector>

#include "app/settings/settings.h"

std::vector<CommPortChoice> ListCommPortsUnder(const std::string& dev, const std::string& sys, bool mapNewDevices);
