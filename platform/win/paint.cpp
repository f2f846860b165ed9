// Painting: update rectangles and WM_PAINT, device contexts drawing into the
// window's surface, fonts, brushes and the other drawing objects.
#include <algorithm>
#include <cstring>

#include "platform/win/winimpl.h"

namespace win::impl {

namespace {

// Right and bottom are exclusive, so edges that meet already cover nothing: {5, 0, 5, 10} is
// empty.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Disjoint inputs leave crossed edges: {0, 0, 10, 10} with {20, 0, 30, 10} gives {20, 0, 10,
  // 10}, which becomes all zeros.
  if (Empty(r)) r = {0, 0, 0, 0};
  return r;
}

// The bounding box of both, which may cover ground that neither does. Empty inputs are passed over
// first, or an all-zero one would stretch {50, 50, 60, 60} to {0, 0, 60, 60}.
RECT Union(const RECT& a, const RECT& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

RECT Offset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// System colours, for brushes given as a colour index + 1 (class backgrounds).
COLORREF SystemColor(int index) {
  static const COLORREF kColors[] = {
      RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(255, 255, 255), RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 128),     RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
      RGB(255, 255, 255),
  };
  // The table covers indices 0 to 20; others give white instead of reading past its end.
  return index >= 0 && index < int(std::size(kColors)) ? kColors[index] : RGB(255, 255, 255);
}

LOGFONT StockFont(int which) {
  LOGFONT lf{};
  // These values stand unless a case below replaces them; a face set by a case leaves height,
  // width and weight alone except where it says so.
  lf.lfHeight = 16;
  lf.lfWidth = 8;
  lf.lfWeight = 400;
  const char* face = "Fixedsys";
  switch (which) {
    case OEM_FIXED_FONT:
      face = "Terminal";
      lf.lfCharSet = OEM_CHARSET;
      lf.lfPitchAndFamily = 0x31;
      break;
    case ANSI_FIXED_FONT:
      face = "Courier";
      lf.lfPitchAndFamily = 0x31;
      break;
    case ANSI_VAR_FONT:
      face = "Helv";
      lf.lfPitchAndFamily = 0x22;
      break;
    case DEFAULT_GUI_FONT:
      face = "MS Shell Dlg";
      // By the LOGFONT convention a negative height asks for a character height, not a cell
      // height, and a zero width leaves the width to the font.
      lf.lfHeight = -12;
      lf.lfWidth = 0;
      lf.lfPitchAndFamily = 0x22;
      break;
    default:
      lf.lfWeight = 700;
      lf.lfPitchAndFamily = 0x22;
      break;
  }
  // At most size - 1 characters are copied into the zeroed struct, so the name stays terminated.
  std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
  return lf;
}

constexpr uint32_t kStockBase = 0x10;   // stock object ids: kStockBase + the stock number

// A terminal takes and releases a device context for every row it draws, and
// asks for it by handle several times a row: the live contexts are a short list,
// released ones are kept for the next, and the last one looked up is at hand.
using GdiMap = decltype(State::gdi);
// The raw pointers here point into S().dcs and S().gdi and own nothing. Code that removes an entry
// there must also clear its pointer here, or a later lookup returns an object that has gone.
// Insertions do no harm, as neither a map node nor a separately allocated context moves.
struct Reuse {
  std::vector<std::unique_ptr<DeviceContext>> spareDcs;
  DeviceContext* lastDc = nullptr;
  GdiMap::node_type spareGdi;   // likewise for the brush of every row's fill
  // Objects looked up lately (the selected font, the stock font, the fill's brush),
  // by the low bits of their ids; a slot is cleared when its object goes.
  struct Slot {
    uint32_t id;
    const GdiObject* object;
  } gdiSlots[16] = {};
  // Ids 16 apart share a slot: 0x100 and 0x110 both fall on slot 0, where the later lookup
  // replaces the earlier. The stored id tells them apart.
  Slot& SlotOf(uint32_t id) { return gdiSlots[id % std::size(gdiSlots)]; }
};
// Lives for the process, as the state does: contexts may be released after main.
Reuse* g_reuse = nullptr;
// Runs on first use only, and stays out of line so that R() inlines to little more than a null
// test.
[[gnu::cold, gnu::noinline]] Reuse& MakeReuse() {
  g_reuse = new Reuse;
  return *g_reuse;
}
inline Reuse& R() { return g_reuse ? *g_reuse : MakeReuse(); }

DeviceContext* FindLiveDC(uint32_t id) {
  for (const auto& d : S().dcs)
    if (d->id == id) return R().lastDc = d.get();
  return nullptr;
}

// A released context must not be found through the shortcut, which is why each removal from
// S().dcs clears lastDc.
[[gnu::always_inline]] inline DeviceContext* FindDC(HDC dc) {
  DeviceContext* last = R().lastDc;
  const uint32_t id = IdFromHandle(dc);
  return last && last->id == id ? last : FindLiveDC(id);
}

void EraseDC(DeviceContext* d) {
  Reuse& reuse = R();
  // A spared context keeps its old id until it is reused, so a pointer left here would make the
  // released handle still look valid.
  if (reuse.lastDc == d) reuse.lastDc = nullptr;
  auto& dcs = S().dcs;
  // Contexts mostly go in the order opposite to their making: the newest first.
  auto it = std::find_if(dcs.rbegin(), dcs.rend(), [d](const auto& p) { return p.get() == d; });
  if (it == dcs.rend()) return;
  std::unique_ptr<DeviceContext> gone = std::move(*it);
  // The newest context fills the gap, so nothing else shifts and the list's order is not kept:
  // removing A from A, B, C leaves C, B. When the newest itself goes there is nothing to move.
  if (it != dcs.rbegin()) *it = std::move(dcs.back());
  dcs.pop_back();
  constexpr size_t kMostSpare = 8;
  // With eight already spare, the context is freed when this function returns.
  if (reuse.spareDcs.size() < kMostSpare) reuse.spareDcs.push_back(std::move(gone));
}

HDC NewDC(HWND w, bool paint) {
  // DC ids stay within 16 bits (WM_ERASEBKGND carries one in its word parameter).
  uint32_t id;
  auto& dcs = S().dcs;
  auto live = [&dcs](uint32_t candidate) {
    return std::any_of(dcs.begin(), dcs.end(), [candidate](const auto& d) { return d->id == candidate; });
  };
  // After 0xFFFF the count starts over at 0x10, so an id may come round while a long-held context
  // still has it; such ids are passed over.
  do {
    id = S().nextDcId++;
    if (S().nextDcId > 0xFFFF) S().nextDcId = 0x10;
  } while (live(id));
  Reuse& reuse = R();
  std::unique_ptr<DeviceContext> d;
  if (reuse.spareDcs.empty()) {
    d = std::make_unique<DeviceContext>();
  } else {
    // The reset below clears the surface, colours and selected objects of the last user, which
    // would otherwise carry over into the new context.
    d = std::move(reuse.spareDcs.back());
    reuse.spareDcs.pop_back();
    *d = DeviceContext{};
  }
  d->id = id;
  d->hwnd = w;
  d->font = HandleFromId<HFONT>(kStockBase + SYSTEM_FONT);   // stock objects are always there
  d->brush = HandleFromId<HBRUSH>(kStockBase + 0);
  d->paint = paint;
  reuse.lastDc = d.get();   // its maker draws with it next
  dcs.push_back(std::move(d));
  return HandleFromId<HDC>(id);
}

// Makes the window's surface the first time something draws to it. Null means an unknown window or
// a backend that gave no surface; in the second case the next call asks again.
Surface* SurfaceFor(HWND h) {
  Window* w = Find(h);
  if (!w) return nullptr;
  if (!w->surface) {
    w->surface = CurrentBackend()->CreateSurface(h);
    if (w->surface) {
      RECT c = ClientRectOf(*w);
      w->surface->Resize(c.right, c.bottom);
    }
  }
  return w->surface.get();
}

// Callers tell two failures apart: a null *out is an unknown context, while a null result with
// *out set is a valid context with nothing to draw on. *out is written before any return, so they
// may pass an uninitialised pointer. The surface found is kept in the context for later calls.
Surface* DCSurface(HDC dc, DeviceContext** out) {
  DeviceContext* d = FindDC(dc);
  if (out) *out = d;
  if (!d) return nullptr;
  if (!d->surface) d->surface = SurfaceFor(d->hwnd);
  return d->surface;
}

const GdiObject* FindGdi(uint32_t id, Reuse::Slot& slot) {
  auto& gdi = S().gdi;
  auto it = gdi.find(id);
  // A miss leaves the slot as it was, so a bad handle does not push out a useful entry.
  if (it == gdi.end()) return nullptr;
  slot = {id, &it->second};
  return slot.object;
}

[[gnu::always_inline]] inline const GdiObject* GdiOf(HGDIOBJ h) {
  const uint32_t id = IdFromHandle(h);
  Reuse::Slot& slot = R().SlotOf(id);
  // A cleared slot has id 0, so the object is tested as well; otherwise id 0 would pass for a hit
  // on an empty slot.
  return slot.object && slot.id == id ? slot.object : FindGdi(id, slot);
}

COLORREF BrushColor(HBRUSH b) {
  // A brush object with this id comes first. Failing that, ids 1 to 32 count as a colour index
  // plus one, so 6 reads index 5, white; whatever is left also gives white.
  if (const GdiObject* o = GdiOf(b); o && o->kind == GdiKind::Brush) return o->color;
  uint32_t id = IdFromHandle(b);
  if (id >= 1 && id <= 32) return SystemColor(int(id) - 1);
  return RGB(255, 255, 255);
}

}   // namespace

// The pointer leads into the object table and holds only until the object is deleted or the table
// reset.
const GdiObject* Gdi(HGDIOBJ h) { return GdiOf(h); }

void ResetGdi() {
  S().gdi.clear();
  S().dcs.clear();
  // The cached pointers led into the two tables just emptied. Spare contexts and the spare map
  // node own their memory and may stay.
  R().lastDc = nullptr;
  for (Reuse::Slot& slot : R().gdiSlots) slot = {};
  S().nextGdiId = 0x100;
  for (int which : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEFAULT_GUI_FONT}) {
    GdiObject o{GdiKind::Font};
    o.font = StockFont(which);
    o.stock = true;
    S().gdi[kStockBase + uint32_t(which)] = o;
  }
  // Stock brushes 0-5: white, light grey, grey, dark grey, black, null.
  static const COLORREF kBrushes[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                      RGB(64, 64, 64),    RGB(0, 0, 0),       RGB(255, 255, 255)};
  // The loop index is the stock number, so white gets id 0x10 and black, number 4, gets 0x14. Both
  // lie below 0x100, where the ids of created objects begin.
  for (int i = 0; i < 6; i++) {
    GdiObject o{GdiKind::Brush};
    o.color = kBrushes[i];
    o.stock = true;
    S().gdi[kStockBase + uint32_t(i)] = o;
  }
}

uint32_t NewGdiObject(const GdiObject& o) {
  // Ids must fit the 16-bit fields that carry them; deleted objects' ids come round
  // again, so only a full table makes this fail.
  constexpr uint32_t kFirst = 0x100, kLast = 0xFFFF;
  // The bound equals the size of the id range, 65,280, and the counter wraps inside it, so each id
  // is tried at most once before giving up with 0.
  for (uint32_t tries = 0; tries <= kLast - kFirst; ++tries) {
    uint32_t id = S().nextGdiId++;
    if (S().nextGdiId > kLast) S().nextGdiId = kFirst;
    auto& gdi = S().gdi;
    if (gdi.count(id)) continue;
    Reuse& reuse = R();
    if (reuse.spareGdi.empty()) {
      gdi.emplace(id, o);
    } else {
      // A node's key can be changed only while it is outside the map. The id is known to be free,
      // so the insert succeeds and leaves spareGdi empty for the next deletion.
      reuse.spareGdi.key() = id;
      reuse.spareGdi.mapped() = o;
      gdi.insert(std::move(reuse.spareGdi));
    }
    return id;
  }
  return 0;
}

// The last context may be one of those erased, so the shortcut is dropped without looking. These
// contexts are freed, not kept as spares.
void ForgetWindowPaint(HWND h) {
  R().lastDc = nullptr;
  std::erase_if(S().dcs, [h](const auto& d) { return d->hwnd == h; });
}

HDC NewSurfaceDC(Surface* surface) {
  HDC dc = NewDC(nullptr, false);
  // With the surface set here, DCSurface never goes looking for a window. The context only borrows
  // the surface, which must outlive any drawing through it.
  if (DeviceContext* d = FindDC(dc)) d->surface = surface;
  return dc;
}

bool ReleaseSurfaceDC(HDC dc) {
  DeviceContext* d = FindDC(dc);
  // Contexts that belong to a window are refused; they end through ReleaseDC or EndPaint, which
  // also flush the window's surface.
  if (!d || d->hwnd) return false;
  EraseDC(d);
  return true;
}

}   // namespace win::impl

using namespace win::impl;

void InvalidateRect(HWND h, const RECT* r, BOOL erase) {
  Window* w = Find(h);
  if (!w) return;
  RECT c = ClientRectOf(*w);
  RECT x = r ? Intersect(*r, c) : c;
  if (Empty(x)) return;
  // One rectangle stands for all pending areas: {0, 0, 10, 10} followed by {90, 90, 100, 100}
  // makes {0, 0, 100, 100}. An old update is ignored unless invalid is set, as it may be left from
  // an earlier paint.
  w->update = w->invalid ? Union(w->update, x) : x;
  w->invalid = true;
  // The request to erase sticks: a later call without it does not take it back.
  if (erase) w->erase = true;
  NoteWork();
}

void ValidateRect(HWND h, const RECT* r) {
  Window* w = Find(h);
  if (!w || !w->invalid) return;
  if (!r) {
    w->invalid = w->erase = false;
    return;
  }
  // A reference, so the cuts below change the window's update area directly.
  RECT& u = w->update;
  RECT v = Intersect(*r, u);
  if (Empty(v)) return;
  // The update area is one rectangle: only cuts that leave a rectangle apply.
  if (v.left == u.left && v.right == u.right) {
    // From {0, 0, 100, 50}, validating {0, 0, 100, 20} leaves {0, 20, 100, 50}. A band across the
    // middle touches neither edge and changes nothing, so too much may be repainted but never too
    // little.
    if (v.top == u.top)
      u.top = v.bottom;
    else if (v.bottom == u.bottom)
      u.bottom = v.top;
  } else if (v.top == u.top && v.bottom == u.bottom) {
    if (v.left == u.left)
      u.left = v.right;
    else if (v.right == u.right)
      u.right = v.left;
  }
  // Validating the whole area moves its top down to its bottom, which ends here as nothing left to
  // paint.
  if (Empty(u)) w->invalid = w->erase = false;
}

// Painting on demand does not ask whether the window is shown: headless tools
// keep their windows hidden and still read what they draw. Only the queued
// WM_PAINT waits for the window and its parents to be visible.
void UpdateWindow(HWND h) {
  Window* w = Find(h);
  if (!w) return;
  // The handler runs before SendMessage returns and may destroy the window or change its children.
  // Hence the second lookup, the copy of the child list and the lookup of each child. Children are
  // visited even when the parent itself had nothing to paint.
  if (w->invalid) SendMessage(h, WM_PAINT, 0, 0);
  if ((w = Find(h)))
    for (uint32_t c : std::vector<uint32_t>(w->children))
      if (Window* cw = Find(H(c)); cw && (cw->style & WS_CHILD)) UpdateWindow(H(c));
}

BOOL GetUpdateRect(HWND h, RECT* r, BOOL erase) {
  Window* w = Find(h);
  if (!w) return FALSE;
  if (r) *r = w->invalid ? w->update : RECT{0, 0, 0, 0};
  // The background is erased here only if the caller asks and an erase is pending. The flag stays
  // set unless the handler reports that it did the work, so BeginPaint can ask again. The update
  // area itself is not validated.
  if (w->invalid && erase && w->erase) {
    HDC dc = GetDC(h);
    if (SendMessage(h, WM_ERASEBKGND, WPARAM(IdFromHandle(dc)), 0))
      if ((w = Find(h))) w->erase = false;
    ReleaseDC(h, dc);
  }
  // The erase message may have destroyed the window, so it is looked up again before its state is
  // read.
  return (w = Find(h)) && w->invalid;
}

HDC BeginPaint(HWND h, PAINTSTRUCT* ps) {
  Window* w = Find(h);
  if (!w || !ps) return nullptr;
  ps->rcPaint = w->invalid ? w->update : RECT{0, 0, 0, 0};
  bool erase = w->invalid && w->erase;
  // Cleared before the erase message goes out, so that anything invalidated by the handlers from
  // here on counts as a new request and is not lost.
  w->invalid = w->erase = false;
  if (S().caret.owner == h) HideCaret(h);
  // The paint mark ties this context to EndPaint; ReleaseDC refuses it.
  HDC dc = NewDC(h, true);
  ps->hdc = dc;
  ps->fErase = FALSE;
  // fErase is TRUE when an erase was due but the handler returned zero, which leaves the
  // background to the caller.
  if (erase) ps->fErase = SendMessage(h, WM_ERASEBKGND, WPARAM(IdFromHandle(dc)), 0) ? FALSE : TRUE;
  return dc;
}

void EndPaint(HWND h, const PAINTSTRUCT* ps) {
  if (!ps) return;
  DeviceContext* d = FindDC(ps->hdc);
  // A second EndPaint for the same context stops here, before ShowCaret, so showing the caret
  // stays paired with the hiding in BeginPaint.
  if (!d || !d->paint) return;
  EraseDC(d);
  if (Window* w = Find(h); w && w->surface) w->surface->Flush();
  if (S().caret.owner == h) ShowCaret(h);
}

HDC GetDC(HWND h) {
  // A null handle is let through and makes a context without a window, which still serves for
  // measuring text; an unknown window is refused.
  if (h && !Find(h)) return nullptr;
  return NewDC(h, false);
}

int ReleaseDC(HWND h, HDC dc) {
  DeviceContext* d = FindDC(dc);
  if (!d || d->paint) return 0;
  // Read before EraseDC, which may recycle or free the context. The flush goes to the window the
  // context was made for, whatever h says.
  HWND owner = d->hwnd;
  EraseDC(d);
  if (Window* w = Find(owner); w && w->surface) w->surface->Flush();
  return 1;
}

void ScrollWindow(HWND h, int dx, int dy, const RECT* scroll, const RECT* clip) {
  Window* w = Find(h);
  if (!w || (dx == 0 && dy == 0)) return;
  RECT c = ClientRectOf(*w);
  RECT area = scroll ? Intersect(*scroll, c) : c;
  RECT lim = clip ? Intersect(area, *clip) : area;
  if (Surface* s = SurfaceFor(h)) s->Scroll(dx, dy, area);
  // The window is looked up afresh after the call into the backend, before its state is used
  // again.
  w = Find(h);
  if (!w) return;
  // The part still to be painted moves with the pixels.
  if (w->invalid) w->update = Intersect(Union(w->update, Offset(w->update, dx, dy)), c);
  RECT strips[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  // Strips cover the ground the move uncovers. In an area 100 high, dy = -10 gives the rows from
  // 90 to 100. The min and max keep a move longer than the area from reaching outside it; then the
  // whole area is the strip.
  if (dy > 0) strips[0] = {area.left, area.top, area.right, std::min(area.top + dy, area.bottom)};
  if (dy < 0) strips[0] = {area.left, std::max(area.bottom + dy, area.top), area.right, area.bottom};
  if (dx > 0) strips[1] = {area.left, area.top, std::min(area.left + dx, area.right), area.bottom};
  if (dx < 0) strips[1] = {std::max(area.right + dx, area.left), area.top, area.right, area.bottom};
  for (const RECT& r : strips) {
    RECT x = Intersect(r, lim);
    if (!Empty(x)) InvalidateRect(h, &x, TRUE);
  }
  CaretState& k = S().caret;
  // The caret goes along when the whole client area scrolls, or when its position lies inside the
  // part that does.
  if (k.owner == h && (!scroll || (k.x >= area.left && k.x < area.right && k.y >= area.top && k.y < area.bottom)))
    SetCaretPos(k.x + dx, k.y + dy);
}

// ---- objects ---------------------------------------------------------------------

HGDIOBJ GetStockObject(int which) {
  HGDIOBJ stock = HandleFromId<HGDIOBJ>(kStockBase + uint32_t(which));
  // Numbers with no entry in the table give null, as negative ones do.
  return which >= 0 && GdiOf(stock) ? stock : nullptr;
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return nullptr;
  GdiObject o{GdiKind::Font};
  o.font = *lf;
  // The caller's name may fill the array with no terminator, so the last byte is forced to zero.
  o.font.lfFaceName[sizeof o.font.lfFaceName - 1] = 0;
  return HandleFromId<HFONT>(NewGdiObject(o));
}

BOOL GetObjectFont(HFONT f, LOGFONT* out) {
  const GdiObject* o = Gdi(f);
  if (!o || o->kind != GdiKind::Font || !out) return FALSE;
  *out = o->font;
  return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF c) {
  GdiObject o{GdiKind::Brush};
  // Only the low 24 bits, the colour itself, are kept: 0x020000FF becomes 0x0000FF, red.
  o.color = c & 0xFFFFFF;
  return HandleFromId<HBRUSH>(NewGdiObject(o));
}

BOOL DeleteObject(HGDIOBJ obj) {
  auto it = S().gdi.find(IdFromHandle(obj));
  if (it == S().gdi.end()) return FALSE;
  // Stock objects and loaded images are shared; deleting them does nothing.
  if (it->second.stock || it->second.image) return TRUE;
  // The slot may hold another object that shares it, so it is cleared only when the id matches.
  // This must come before the entry leaves the table.
  if (Reuse::Slot& slot = R().SlotOf(it->first); slot.id == it->first) slot = {};
  // The node is kept for the next NewGdiObject; a node already spare is freed by this assignment.
  R().spareGdi = S().gdi.extract(it);
  return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
  DeviceContext* d = FindDC(dc);
  const GdiObject* o = GdiOf(obj);
  if (!d || !o) return nullptr;
  HGDIOBJ old = nullptr;
  // The object's kind decides which selection changes, and the previous one of that kind is
  // returned so that the caller can put it back. Icons cannot be selected and leave the context
  // untouched.
  switch (o->kind) {
    case GdiKind::Font:
      old = d->font;
      d->font = obj;
      break;
    case GdiKind::Brush:
      old = d->brush;
      d->brush = obj;
      break;
    case GdiKind::Bitmap:
      old = d->bitmap;
      d->bitmap = obj;
      break;
    case GdiKind::Icon:
      return nullptr;
  }
  return old;
}

COLORREF SetTextColor(HDC dc, COLORREF c) {
  DeviceContext* d = FindDC(dc);
  // Zero is also the value of black, so the result alone does not tell an unknown context from a
  // previous black.
  if (!d) return 0;
  COLORREF old = d->fg;
  d->fg = c & 0xFFFFFF;
  return old;
}

COLORREF SetBkColor(HDC dc, COLORREF c) {
  DeviceContext* d = FindDC(dc);
  if (!d) return 0;
  COLORREF old = d->bg;
  d->bg = c & 0xFFFFFF;
  return old;
}

int SetBkMode(HDC dc, int mode) {
  DeviceContext* d = FindDC(dc);
  if (!d) return 0;
  int old = d->bkMode;
  d->bkMode = mode;
  return old;
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* r, const char* text, int count, const int* dx) {
  DeviceContext* d;
  Surface* s = DCSurface(dc, &d);
  // Arguments are checked before the surface, so a bad call fails the same way whether or not
  // there is anything to draw on.
  if (!d || count < 0 || (count > 0 && !text)) return FALSE;
  if (!s) return TRUE;
  // The rectangle counts only when an option asks for filling or clipping; otherwise it is
  // ignored, even if given.
  const RECT* clip = r && (options & (ETO_OPAQUE | ETO_CLIPPED)) ? r : nullptr;
  bool opaque = (options & ETO_OPAQUE) || d->bkMode == OPAQUE;
  if (options & ETO_CELLS)
    s->DrawCellText(x, y, clip, opaque, text ? text : "", count, d->font, d->fg, d->bg);
  else
    s->DrawText(x, y, clip, opaque, text ? text : "", count, d->font, d->fg, d->bg);
  return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
  return ExtTextOut(dc, x, y, 0, nullptr, text, count, nullptr);
}

SIZE GetTextExtent(HDC dc, const char* text, int count) {
  DeviceContext* d = FindDC(dc);
  HFONT font = d ? d->font : GetStockObject(SYSTEM_FONT);
  // Empty text has no width but still a line's height, taken from measuring an empty string. An
  // unknown context is measured with the system font.
  if (count <= 0 || !text) return SIZE{0, CurrentBackend()->TextExtent(font, "", 0).cy};
  return CurrentBackend()->TextExtent(font, text, count);
}

int FillRect(HDC dc, const RECT* r, HBRUSH brush) {
  DeviceContext* d;
  Surface* s = DCSurface(dc, &d);
  if (!d || !r) return 0;
  // An empty rectangle or a missing surface draws nothing yet still reports success; only an
  // unknown context or a null rectangle fails.
  if (s && !Empty(*r)) s->Fill(*r, BrushColor(brush));
  return 1;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  DeviceContext* d;
  Surface* s = DCSurface(dc, &d);
  if (!d || !icon) return FALSE;
  if (s) s->DrawIcon(x, y, icon);
  return TRUE;
}

BOOL DrawBitmap(HDC dc, int x, int y, HBITMAP bmp) {
  DeviceContext* d;
  Surface* s = DCSurface(dc, &d);
  const GdiObject* o = Gdi(bmp);
  // The handle must name a bitmap object even when there is no surface to draw on.
  if (!d || !o || o->kind != GdiKind::Bitmap) return FALSE;
  if (s) s->DrawBitmap(x, y, bmp);
  return TRUE;
}

BOOL GetBitmapSize(HBITMAP bmp, SIZE* size) {
  const GdiObject* o = Gdi(bmp);
  // The size comes from the loaded image, so an object without one is refused.
  if (!o || !o->image || !size) return FALSE;
  *size = SIZE{o->image->width, o->image->height};
  return TRUE;
}

// A display's own screen and work area size the screen metrics: a window
// fitted to them may use all of the work area.
int GetSystemMetrics(int which) {
  // Only these four depend on the display; others, and these too when the backend reports no
  // screen, come from Metric.
  if (which == SM_CXSCREEN || which == SM_CYSCREEN || which == SM_CXFULLSCREEN || which == SM_CYFULLSCREEN) {
    RECT screen{}, work{};
    if (win::CurrentBackend()->Screen(&screen, &work)) {
      switch (which) {
        case SM_CXSCREEN:
          return screen.right - screen.left;
        case SM_CYSCREEN:
          return screen.bottom - screen.top;
        case SM_CXFULLSCREEN:
          return work.right - work.left;
        default:
          // The full-screen height is that of the client area, so the caption is taken off: a work
          // area 1040 high with a caption of 20 gives 1020.
          return work.bottom - work.top - Metric(SM_CYCAPTION);
      }
    }
  }
  return Metric(which);
}

BOOL SystemParametersInfo(UINT action, UINT, void* pv, UINT) {
  if (action != SPI_GETWORKAREA || !pv) return FALSE;
  RECT screen{}, work{};
  // Without a screen the work area is rebuilt from the metrics, adding back the caption that the
  // full-screen height leaves out.
  if (!win::CurrentBackend()->Screen(&screen, &work))
    work = RECT{0, 0, Metric(SM_CXFULLSCREEN), Metric(SM_CYFULLSCREEN) + Metric(SM_CYCAPTION)};
  *static_cast<RECT*>(pv) = work;
  return TRUE;
}

int GetDeviceCaps(HDC dc, int what) {
  switch (what) {
    case BITSPIXEL:
      return 24;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;   // more than a palette's worth
    case HORZRES:
      // Resolution follows the backend's screen through GetSystemMetrics, while depth and dots per
      // inch are fixed; the context plays no part.
      return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
      return GetSystemMetrics(SM_CYSCREEN);
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    default:
      return 0;
  }
}

namespace win {

Surface* WindowSurface(HWND w) {
  // Unlike SurfaceFor, this never makes a surface: a window not yet drawn to gives null.
  Window* x = Find(w);
  return x ? x->surface.get() : nullptr;
}

namespace {

// Keeps the text buffers of ops about to go, for the next ones to record into.
void SpareText(Surface& s, std::vector<DrawOp>::iterator from, std::vector<DrawOp>::iterator to) {
  constexpr size_t kMostSpare = Surface::kKeptOps;   // as many as a drop lets go
  const size_t inPlace = std::string().capacity();   // short text needs no buffer
  // Moving the text out empties the ops it came from, so callers must drop the whole range
  // afterwards. Strings short enough to live inside the object are left, as they have no buffer
  // worth keeping.
  for (; from != to && s.spareText.size() < kMostSpare; ++from)
    if (from->kind == DrawOp::Text && from->chars.capacity() > inPlace) s.spareText.push_back(std::move(from->chars));
}

}   // namespace

void Surface::DropOlderOps() {
  // Takes the oldest kKeptOps from the front, or all if there are fewer; with five more than that,
  // the newest five remain in order.
  const size_t older = std::min(ops.size(), kKeptOps);
  SpareText(*this, ops.begin(), ops.begin() + ptrdiff_t(older));
  ops.erase(ops.begin(), ops.begin() + ptrdiff_t(older));
}

void ClearOps(HWND w) {
  Surface* s = WindowSurface(w);
  if (!s) return;
  // The buffers must be rescued before the clear, which would free them.
  SpareText(*s, s->ops.begin(), s->ops.end());
  s->ops.clear();
}

}   // namespace win
