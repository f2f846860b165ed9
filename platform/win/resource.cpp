// Module resources: the tables modules register, and icons, bitmaps, strings and
// dialog templates looked up by instance and id or name.
#include <cstring>

#include "platform/win/winimpl.h"

namespace {

using namespace win::impl;

// Each module is known by its place in g_modules. The maps cache one handle per resource id, so
// repeated loads share a GDI object.
struct Module {
  std::string name;   // lower case, without ".dll"
  const ResourceTable* table;
  std::map<int, uint32_t> icons, bitmaps;   // resource id -> handle, loaded once
};

// Module instances count from 0x40 up, so no instance is mistaken for an error (< 32).
constexpr uint32_t kFirstInstance = 0x40;
// The index here plus kFirstInstance is the instance callers hold, so entries are never removed or
// reordered. Adding one may move the others, so a Module pointer must not be kept across a
// registration.
std::vector<Module> g_modules;

Module* ModuleOf(HINSTANCE inst) {
  uint32_t id = IdFromHandle(inst);
  // With two modules, 0x41 gives index 1 and 0x42 gives null.
  if (id < kFirstInstance || id - kFirstInstance >= g_modules.size()) return nullptr;
  return &g_modules[id - kFirstInstance];
}

const ImageResource* FindImage(const ImageResource* list, int count, int id) {
  // A null list counts as empty, and the first of duplicate ids wins.
  for (int i = 0; list && i < count; i++)
    if (list[i].id == id) return &list[i];
  return nullptr;
}

uint32_t LoadImage(std::map<int, uint32_t>& loaded, const ImageResource* img, GdiKind kind) {
  if (!img) return 0;
  if (auto it = loaded.find(img->id); it != loaded.end()) return it->second;
  GdiObject o{kind};
  // The object keeps the pointer, not the pixels, so the resource table must outlive the handle.
  o.image = img;
  uint32_t h = NewGdiObject(o);
  // A failed creation is not cached, so the next call tries again.
  if (h) loaded[img->id] = h;
  return h;
}

// The system's own icon for a null instance: a plain 32 x 32 picture.
const ImageResource* StockIcon() {
  // Static because the GDI object goes on pointing at the image and its pixels.
  static uint32_t pixels[32 * 32];
  static bool made = false;
  if (!made) {
    // Columns and rows 0, 1, 30 and 31 form an opaque black border; the rest is opaque white.
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 32; x++)
        pixels[y * 32 + x] = (x < 2 || y < 2 || x > 29 || y > 29) ? 0xFF000000u : 0xFFFFFFFFu;
    made = true;
  }
  static const ImageResource icon{32512, 32, 32, pixels};
  return &icon;
}

std::map<int, uint32_t> g_stockIcons;

}   // namespace

namespace win::impl {

// Reduces a file name or path to the key modules are compared by: "BIN\FOO.DLL" and
// "/lib/libfoo.so.1" both give "foo". A null name gives an empty key.
std::string ModuleKey(const char* name) {
  std::string n = Lower(name ? name : "");
  if (size_t slash = n.find_last_of("/\\"); slash != std::string::npos) n = n.substr(slash + 1);
  if (n.size() > 4 && (n.ends_with(".dll") || n.ends_with(".exe"))) n.resize(n.size() - 4);
  if (size_t so = n.find(".so"); so != std::string::npos && so > 0) {   // libNAME.so[.N]
    n.resize(so);
    if (n.starts_with("lib") && n.size() > 3) n = n.substr(3);
  }
  return n;
}

// Forgets the cached handles without freeing them; later loads create new objects. Instances stay
// valid.
void ResetResources() {
  // Module tables stay: modules register them once, when they are loaded.
  for (Module& m : g_modules) {
    m.icons.clear();
    m.bitmaps.clear();
  }
  g_stockIcons.clear();
}
}   // namespace win::impl

HINSTANCE RegisterModuleResources(const char* moduleName, const ResourceTable* table) {
  std::string key = ModuleKey(moduleName);
  for (size_t i = 0; i < g_modules.size(); i++) {
    if (g_modules[i].name == key) {   // loaded again: the new table replaces the old
      g_modules[i].table = table;
      // The cached handles show the old table's images; kept, they would be returned for the same
      // ids in the new one.
      g_modules[i].icons.clear();
      g_modules[i].bitmaps.clear();
      return HandleFromId<HINSTANCE>(kFirstInstance + uint32_t(i));
    }
  }
  g_modules.push_back(Module{key, table, {}, {}});
  return HandleFromId<HINSTANCE>(kFirstInstance + uint32_t(g_modules.size() - 1));
}

HINSTANCE GetModuleInstance(const char* moduleName) {
  std::string key = ModuleKey(moduleName);
  for (size_t i = 0; i < g_modules.size(); i++)
    if (g_modules[i].name == key) return HandleFromId<HINSTANCE>(kFirstInstance + uint32_t(i));
  return nullptr;
}

HICON LoadIcon(HINSTANCE inst, int id) {
  // The id is ignored here: each one gives the same stock icon.
  if (!inst) return HandleFromId<HICON>(LoadImage(g_stockIcons, StockIcon(), GdiKind::Icon));
  Module* m = ModuleOf(inst);
  if (!m || !m->table) return nullptr;
  const ImageResource* img = FindImage(m->table->icons, m->table->iconCount, id);
  return HandleFromId<HICON>(LoadImage(m->icons, img, GdiKind::Icon));
}

HBITMAP LoadBitmap(HINSTANCE inst, int id) {
  Module* m = ModuleOf(inst);
  if (!m || !m->table) return nullptr;
  const ImageResource* img = FindImage(m->table->bitmaps, m->table->bitmapCount, id);
  return HandleFromId<HBITMAP>(LoadImage(m->bitmaps, img, GdiKind::Bitmap));
}

// Returns the bytes copied, without the NUL. "Hello" with size 4 stores "Hel" and returns 3. An
// unknown id empties the buffer, while an unknown instance leaves it untouched.
int LoadString(HINSTANCE inst, int id, char* out, int size) {
  Module* m = ModuleOf(inst);
  if (!m || !m->table || !out || size <= 0) return 0;
  for (int i = 0; i < m->table->stringCount; i++) {
    const StringResource& s = m->table->strings[i];
    if (s.id != id || !s.text) continue;
    int n = int(std::min(std::strlen(s.text), size_t(size - 1)));
    std::memcpy(out, s.text, size_t(n));
    out[n] = 0;
    return n;
  }
  out[0] = 0;
  return 0;
}

const DialogTemplateResource* FindDialogTemplate(HINSTANCE inst, const char* name) {
  Module* m = ModuleOf(inst);
  if (!m || !m->table || !name) return nullptr;
  std::string want;
  // Such a small value is a number in a pointer's place and must not be read as text.
  if (uintptr_t(name) < 0x10000)
    want = std::to_string(uintptr_t(name));   // a number as a name
  else
    want = Lower(name[0] == '#' ? name + 1 : name);
  for (int i = 0; i < m->table->dialogCount; i++) {
    const DialogTemplateResource& d = m->table->dialogs[i];
    if (!d.name) continue;
    // Both sides lose a leading '#' and their case, so the number 101 finds "#101" as well as
    // "101".
    std::string have = Lower(d.name[0] == '#' ? d.name + 1 : d.name);
    if (have == want) return &d;
  }
  return nullptr;
}

namespace win {

// The result points at the registered image itself, not at a copy.
const ImageResource* ImageOfHandle(uint32_t handleId) {
  const impl::GdiObject* o = impl::Gdi(HandleFromId<HGDIOBJ>(handleId));
  return o ? o->image : nullptr;
}

}   // namespace win
