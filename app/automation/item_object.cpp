// The terminal document's server item on the bus, beside the document:
// org.tarnwick.ServerItem with GetExtent(aspect) -> (ii) and
// Draw(aspect, width, height) -> ay, a PNG of the item's picture.
#include <systemd/sd-bus.h>

#include <vector>

#include "app/shell/factories.h"
#include "app/shell/png.h"
#include "app/shell/srvritem.h"
#include "app/shell/termdoc.h"
#include "platform/ole/bus.h"

namespace karvex {
namespace {

constexpr const char* kItemInterface = "org.tarnwick.ServerItem";
constexpr const char* kNoPicture = "org.tarnwick.Error.NoPicture";
constexpr int kLargestSide = 2048;   // pixels: a picture is made in memory at once

// The item of the one document, which is made when a container asks first.
CTermSrvrItem Item() { return CTermSrvrItem(TheDocumentFactory().CreateDocument()); }

int GetExtent(sd_bus_message* m, void*, sd_bus_error* error) {
  int32_t aspect = 0;
  if (int r = sd_bus_message_read(m, "i", &aspect); r < 0) return r;
  SIZE size{};
  if (!Item().OnGetExtent(aspect, &size))
    return sd_bus_error_setf(error, kNoPicture, "the item has no extent for aspect %d", int(aspect));
  return sd_bus_reply_method_return(m, "(ii)", int32_t(size.cx), int32_t(size.cy));
}

int Draw(sd_bus_message* m, void*, sd_bus_error* error) {
  int32_t aspect = 0, width = 0, height = 0;
  if (int r = sd_bus_message_read(m, "iii", &aspect, &width, &height); r < 0) return r;
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
    return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "a picture is 1 to %d pixels each way", kLargestSide);
  std::vector<uint32_t> pixels;
  if (!Item().OnDraw(aspect, width, height, &pixels))
    return sd_bus_error_setf(error, kNoPicture, "the item has no picture for aspect %d", int(aspect));
  const std::string png = EncodePng(width, height, pixels);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_append_array(reply, 'y', png.data(), png.size());
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

const sd_bus_vtable kItemVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetExtent", "i", "(ii)", GetExtent, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Draw", "iii", "ay", Draw, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}   // namespace

// Served at the document's path once the document's factory is published.
void PublishServerItem() {
  static bool done = false;
  if (!done) done = ole::bus::AddVtable("/org/tarnwick/Tarnwick", kItemInterface, kItemVtable, nullptr);
}

}   // namespace karvex
