// Libraries: "NAME.DLL" names libNAME.so in the application's library directory.
// A library's instance is its module's resource instance, so LoadLibrary,
// GetModuleInstance and the resources a library registers agree.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/win/winimpl.h"

namespace {

using namespace win::impl;

struct Loaded {
  void* dl;
  int refs;
};
std::map<uint32_t, Loaded> g_libraries;   // instance id -> library

// TARNWICK_LIBDIR names the library directory outright: only it is searched.
const char* ChosenLibraryDir() {
  const char* d = std::getenv("TARNWICK_LIBDIR");
  return d && *d ? d : nullptr;
}

std::string LibraryDir() {
  if (const char* d = ChosenLibraryDir()) return d;
  return ExecutableDir() + "/../lib";
}

void* Open(const std::string& name) {
  std::string n = name;
  for (char& c : n)
    if (c == '\\') c = '/';
  if (n.find('/') != std::string::npos) return dlopen(n.c_str(), RTLD_NOW | RTLD_GLOBAL);
  std::string file = n;
  std::string lower = Lower(n);
  if (lower.ends_with(".dll") || lower.ends_with(".exe"))
    file = "lib" + lower.substr(0, lower.size() - 4) + ".so";
  else if (lower.find(".so") == std::string::npos)
    file = "lib" + lower + ".so";
  std::string path = LibraryDir() + "/" + file;
  struct stat st;
  if (stat(path.c_str(), &st) == 0)
    if (void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) return dl;
  if (ChosenLibraryDir()) return nullptr;
  return dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
}

}   // namespace

HINSTANCE LoadLibrary(const char* name) {
  constexpr uint32_t kFileNotFound = 2;
  if (!name || !*name) return HandleFromId<HINSTANCE>(kFileNotFound);
  void* dl = Open(name);
  if (!dl) return HandleFromId<HINSTANCE>(kFileNotFound);
  for (auto& [id, lib] : g_libraries) {
    if (lib.dl == dl) {
      dlclose(dl);   // dlopen counted it; our count is enough
      lib.refs++;
      return HandleFromId<HINSTANCE>(id);
    }
  }
  // The library may have registered its resources while it was being loaded.
  HINSTANCE inst = GetModuleInstance(ModuleKey(name).c_str());
  if (!inst) inst = RegisterModuleResources(ModuleKey(name).c_str(), nullptr);
  g_libraries[IdFromHandle(inst)] = Loaded{dl, 1};
  return inst;
}

BOOL FreeLibrary(HINSTANCE lib) {
  auto it = g_libraries.find(IdFromHandle(lib));
  if (it == g_libraries.end()) return FALSE;
  if (--it->second.refs == 0) {
    dlclose(it->second.dl);
    g_libraries.erase(it);
  }
  return TRUE;
}

void* GetProcAddress(HINSTANCE lib, const char* name) {
  auto it = g_libraries.find(IdFromHandle(lib));
  if (it == g_libraries.end() || !name) return nullptr;
  return dlsym(it->second.dl, name);
}
