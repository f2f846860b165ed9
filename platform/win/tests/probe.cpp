// A library for LoadLibrary: registers resources while it is being loaded, as
// the control library does, and exports one function.
#include "platform/win/resource.h"

namespace {
const uint32_t kPixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
const ImageResource kIcons[] = {{1, 2, 2, kPixels}};
const StringResource kStrings[] = {{7, "probe string"}};
const ResourceTable kTable = {kIcons, 1, nullptr, 0, nullptr, 0, kStrings, 1};
HINSTANCE g_instance = RegisterModuleResources("winprobe", &kTable);
}   // namespace

extern "C" __attribute__((visibility("default"))) HINSTANCE ProbeInstance() { return g_instance; }
