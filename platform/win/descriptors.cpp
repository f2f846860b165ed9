// Watches on descriptors: kept here, polled by the backend's wait, whose ready
// ones run their callbacks.
#include "platform/win/winimpl.h"

namespace win {

int WatchDescriptor(int fd, short events, DescriptorCallback cb) {
  if (fd < 0 || !cb) return 0;
  int id = impl::S().nextWatchId++;
  impl::S().watches[id] = impl::Watch{fd, events, std::move(cb)};
  impl::NoteWork();
  return id;
}

void ChangeDescriptorEvents(int watchId, short events) {
  auto it = impl::S().watches.find(watchId);
  if (it == impl::S().watches.end()) return;
  it->second.events = events;
  impl::NoteWork();
}

void UnwatchDescriptor(int watchId) { impl::S().watches.erase(watchId); }

std::vector<DescriptorWatch> DescriptorWatches() {
  std::vector<DescriptorWatch> out;
  for (auto& [id, w] : impl::S().watches) out.push_back(DescriptorWatch{id, w.fd, w.events});
  return out;
}

void RunDescriptorCallback(int watchId, short revents) {
  auto it = impl::S().watches.find(watchId);
  if (it == impl::S().watches.end()) return;
  DescriptorCallback cb = it->second.cb;   // the callback may unwatch itself
  cb(it->second.fd, revents);
  NoteActivity();
}

}   // namespace win
