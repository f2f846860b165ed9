// Where received files go: names from the far end made harmless, free names in
// a folder, and putting a finished file in place without replacing anything
// the user has.
#pragma once

#include <string>

namespace xfer {

// A name the far end sent, as a plain file name: its last part only (either
// slash), control characters and broken UTF-8 as '_', no leading dots, at most
// 200 bytes. Never empty, never "." or "..".
std::string SafeName(const std::string& farName);

// The folder a path names a file in ("." for a bare name); the last part.
std::string FolderOf(const std::string& path);
std::string LastPart(const std::string& path);
bool IsDirectory(const std::string& path);
bool Exists(const std::string& path);

// name in folder, or name with -1, -2 ... before its first dot, the first that
// is free now.
std::string FreeName(const std::string& folder, const std::string& name);

// Moves the file from to folder/name, or to the next free numbered name; never
// replaces a file. The path it went to, or "" with *error set.
std::string PlaceWithoutReplacing(const std::string& from, const std::string& folder, const std::string& name,
                                  int* error);

// Moves the file from over path (replacing what is there) in one step: copied
// beside path first when it is on another file system. False with *error set.
bool PlaceReplacing(const std::string& from, const std::string& path, int* error);

// The user's download folder: XDG_DOWNLOAD_DIR of user-dirs.dirs, else
// ~/Downloads; made when missing. "" when there is none to be had.
std::string DownloadFolder();

}   // namespace xfer
