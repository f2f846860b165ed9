// The private folder a transfer works in: beside the files it receives (so
// that a finished file moves into place in one step), named after the process,
// and listed in a folder of the user's own so that the next transfer removes
// what a killed one left, keeping its partial file as NAME.part.
#pragma once

#include <string>

namespace xfer {

class WorkDir {
 public:
  WorkDir() = default;
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  ~WorkDir() { Remove(); }

  // Makes it in folder; false with errno set.
  bool Make(const std::string& folder);
  const std::string& path() const { return path_; }
  // The file that is arriving and where it belongs, for the next transfer to
  // keep as destination.part should this one be killed; empty: none.
  void NoteIncoming(const std::string& workFile, const std::string& destination);
  // Removes it with everything in it, and its entry.
  void Remove();

 private:
  std::string path_;
  std::string entry_;
};

// Removes the work folders of transfers that were killed, keeping their partial files.
void CleanStaleWorkDirs();

// A private folder of the user's for things that are not files of theirs:
// XDG_RUNTIME_DIR, else TMPDIR or /tmp.
std::string RuntimeBase();

// Removes dir and everything under it (links are removed, not followed).
void RemoveTree(const std::string& dir);

}   // namespace xfer
