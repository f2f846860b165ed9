/*
 * Runs another program's window inside a child window of the terminal's view and keeps a picture
 * of it for the times it is not shown. Run makes the embedding site, starts the program and pumps
 * messages until the site's window procedure passes on the notice that the program's window
 * arrived. DoVerbShow then shows and focuses it; OnDeactivateUI takes a last picture, hides it and
 * hands the keyboard back. These steps share the process id, where a positive value means running,
 * and the active flag, which decides whether the site paints the picture. Serialize stores and
 * reloads the kind, place and picture, without any running program.
 */
#include "app/shell/cntritem.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/shell/termdoc.h"
#include "app/shell/termform.h"
#include "platform/win/embed.h"
#include "platform/win/winloop.h"

// Notices about the embedded program come in here and go to the item. m_pItem is tested throughout
// because the item's destructor clears it before it destroys this window, and messages can still
// come in during that.
LRESULT CItemSite::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case win::WM_EMBEDNOTIFY:
      if (m_pItem) m_pItem->OnEmbedNotify(wp);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hWnd, &ps);
      RECT r;
      GetClientRect(&r);
      CDC cdc(dc);
      // An active object's own window stands here, so the picture is left out. BeginPaint and
      // EndPaint must run even then, or the area stays invalid and WM_PAINT keeps coming.
      if (m_pItem && !m_pItem->IsInPlaceActive()) m_pItem->Draw(&cdc, r);
      EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A single click selects and a double click activates. The first click of a double click
      // arrives as WM_LBUTTONDOWN, so the item is already selected when it is activated. An active
      // item ignores both.
      if (auto* form = m_pItem ? dynamic_cast<CTerminalForm*>(m_pItem->m_pView) : nullptr;
          form && !m_pItem->IsInPlaceActive()) {
        if (msg == WM_LBUTTONDOWN)
          form->m_pSelection = m_pItem;
        else
          form->ActivateItem(m_pItem);   // the object's primary verb, Show
      }
      return 0;
    default:
      return CWnd::WindowProc(msg, wp, lp);
  }
}

namespace {

constexpr char kStorageMagic[4] = {'T', 'W', 'O', 'I'};
constexpr uint32_t kStorageVersion = 1;
constexpr uint32_t kMaxStoredText = 4096;
// With both sides held to this, the largest picture is 4096 * 4096 * 4 = 67108864 bytes, so the
// size computed in Serialize fits even a 32-bit size_t.
constexpr int32_t kMaxStoredSide = 4096;   // a picture's width or height
constexpr int32_t kMaxStoredCoordinate = 32767;
constexpr UINT kChunk = 32768;   // below the file layer's error value

// Numbers little-endian whatever the machine; large blocks in chunks.
bool Put(CArchive& ar, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t done = 0; done < n;) {
    const UINT part = UINT(std::min<size_t>(kChunk, n - done));
    if (!ar.Write(p + done, part)) return false;
    done += part;
  }
  return true;
}
bool Get(CArchive& ar, void* data, size_t n) {
  auto* p = static_cast<uint8_t*>(data);
  for (size_t done = 0; done < n;) {
    const UINT part = UINT(std::min<size_t>(kChunk, n - done));
    if (ar.Read(p + done, part) != part) return false;
    done += part;
  }
  return true;
}
bool PutU32(CArchive& ar, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return Put(ar, b, 4);
}
bool GetU32(CArchive& ar, uint32_t* v) {
  uint8_t b[4];
  if (!Get(ar, b, 4)) return false;
  *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}
// Signed values travel as their two's complement bits: -1 is stored as FF FF FF FF. On a value
// outside lo..hi the result is false but *v has been written, so callers read into locals.
bool GetI32(CArchive& ar, int32_t* v, int32_t lo, int32_t hi) {
  uint32_t u;
  if (!GetU32(ar, &u)) return false;
  *v = int32_t(u);
  return *v >= lo && *v <= hi;
}
bool PutText(CArchive& ar, const std::string& s) {
  return PutU32(ar, uint32_t(s.size())) && Put(ar, s.data(), s.size());
}
bool GetText(CArchive& ar, std::string* s) {
  uint32_t n;
  // The length is checked before the resize, so a damaged one cannot ask for more than
  // kMaxStoredText bytes.
  if (!GetU32(ar, &n) || n > kMaxStoredText) return false;
  s->resize(n);
  return Get(ar, s->data(), n);
}

}   // namespace

CTermCntrItem::CTermCntrItem(CTermDoc* doc) : m_pDoc(doc) {}

// The stored order is magic, version, entry, name, the four edges, picture width and height, then
// the pixels. Both branches must keep to it, and a change of layout needs a new kStorageVersion,
// since loading accepts exactly that one.
bool CTermCntrItem::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    const bool ok = Put(ar, kStorageMagic, 4) && PutU32(ar, kStorageVersion) && PutText(ar, m_strEntry) &&
                    PutText(ar, m_strName) && PutU32(ar, uint32_t(m_rect.left)) && PutU32(ar, uint32_t(m_rect.top)) &&
                    PutU32(ar, uint32_t(m_rect.right)) && PutU32(ar, uint32_t(m_rect.bottom)) &&
                    PutU32(ar, uint32_t(m_nPictureWidth)) && PutU32(ar, uint32_t(m_nPictureHeight));
    if (!ok) return false;
    std::vector<uint8_t> bytes(m_picture.size() * 4);
    // Each pixel goes out low byte first: 0xFF102030 becomes 30 20 10 FF.
    for (size_t i = 0; i < m_picture.size(); ++i)
      for (int k = 0; k < 4; ++k) bytes[i * 4 + size_t(k)] = uint8_t(m_picture[i] >> (8 * k));
    return Put(ar, bytes.data(), bytes.size());
  }
  if (IsRunning()) return false;
  char magic[4];
  uint32_t version;
  std::string entry, name;
  RECT r;
  int32_t w, h;
  const int32_t c = kMaxStoredCoordinate;
  // The checks run left to right, which the rectangle relies on: left and top must be read before
  // they serve as lower limits for right and bottom. Left 10 needs a right of at least 11, so the
  // place is never empty. A picture is either 0 by 0, meaning none, or has both sides above zero.
  if (!Get(ar, magic, 4) || std::memcmp(magic, kStorageMagic, 4) != 0 || !GetU32(ar, &version) ||
      version != kStorageVersion || !GetText(ar, &entry) || !GetText(ar, &name) || !GetI32(ar, &r.left, -c, c) ||
      !GetI32(ar, &r.top, -c, c) || !GetI32(ar, &r.right, r.left + 1, c) || !GetI32(ar, &r.bottom, r.top + 1, c) ||
      !GetI32(ar, &w, 0, kMaxStoredSide) || !GetI32(ar, &h, 0, kMaxStoredSide) || (w == 0) != (h == 0))
    return false;
  // The entry is a file name in the data folders, nothing with a folder in it.
  if (entry.find('/') != std::string::npos || entry == "." || entry == "..") return false;
  // Read a chunk at a time, so that a damaged header costs no more than the file holds.
  std::vector<uint32_t> picture;
  std::vector<uint8_t> chunk(kChunk);
  for (size_t left = size_t(w) * size_t(h) * 4; left > 0;) {
    const size_t n = std::min<size_t>(left, kChunk);
    if (!Get(ar, chunk.data(), n)) return false;
    // kChunk and the whole size are both multiples of 4, so n is too: no pixel is split between
    // two chunks and i + 3 stays inside.
    for (size_t i = 0; i < n; i += 4)
      picture.push_back(uint32_t(chunk[i]) | uint32_t(chunk[i + 1]) << 8 | uint32_t(chunk[i + 2]) << 16 |
                        uint32_t(chunk[i + 3]) << 24);
    left -= n;
  }
  // Nothing after this point can fail. Up to here everything went into locals, which is what
  // leaves the item as it was when the stored data is bad.
  m_strEntry = std::move(entry);
  m_strName = std::move(name);
  m_strCommand.clear();
  m_nPictureWidth = w;
  m_nPictureHeight = h;
  m_picture = std::move(picture);
  // Comes last because it moves the site and redraws the views, which should find the new picture
  // already in place.
  OnChangeItemPosition(r);
  return true;
}

// The view may be gone already (the document goes after its frame): only the
// item's own window and program are touched here.
CTermCntrItem::~CTermCntrItem() {
  if (m_bActive && m_pSite && m_pSite->m_hWnd) win::FocusEmbeddedClient(m_pSite->m_hWnd, false);
  win::EndEmbeddedProgram(m_nPid);
  if (m_pSite) {
    // Cut before DestroyWindow, so that messages sent to the site while it goes do not reach an
    // item that is being destroyed.
    m_pSite->m_pItem = nullptr;
    if (m_pSite->m_hWnd) m_pSite->DestroyWindow();
  }
}

CFrameWnd* CTermCntrItem::Frame() const { return m_pView ? m_pView->GetParentFrame() : nullptr; }

bool CTermCntrItem::CanActivate() const {
  CWinApp* app = GetApp();
  return !(app && dynamic_cast<COleIPFrameWnd*>(app->m_pMainWnd));
}

// The site is made without WS_VISIBLE and stays hidden until DoVerbShow. When Run fails the site
// window remains and goes with the item.
bool CTermCntrItem::CreateNewItem(const COleObjectClass& kind, CWnd* view) {
  if (!view || !view->m_hWnd || !CanActivate()) return false;
  m_pView = view;
  m_strName = kind.m_strName;
  m_strCommand = kind.m_strCommand;
  // Just the file name is kept, since Serialize refuses an entry with a folder in it:
  // "/apps/clock.desktop" becomes "clock.desktop".
  m_strEntry = std::filesystem::path(kind.m_strEntry).filename().string();
  m_pSite = std::make_unique<CItemSite>(this);
  if (!m_pSite->CreateEx("", WS_CHILD, m_rect, view, 0)) return false;
  return Run();
}

bool CTermCntrItem::Run() {
  if (!m_pSite || !m_pSite->m_hWnd || !CanActivate()) return false;
  const win::ForeignWindow site = win::CreateEmbedSite(m_pSite->m_hWnd);
  std::vector<std::string> argv = site ? EmbedCommandLine(m_strCommand, site) : std::vector<std::string>{};
  // Cleared before the start: a true left from an earlier run would end the wait below at once.
  m_bArrived = false;
  m_nPid = argv.empty() ? -1 : win::StartEmbeddedProgram(argv);
  if (m_nPid <= 0) return false;
  // Its window, the program's end, or the time-out, whichever comes first.
  const uint32_t end = GetTickCount() + kCreateTimeoutMs;
  MSG m;
  m_bStarting = true;
  // Dispatching is what lets the arrival notice reach the site and set m_bArrived. It also runs
  // other handlers of this program in the middle of the wait, and m_bStarting is how they can
  // tell.
  while (!m_bArrived && win::EmbeddedProgramRunning(m_nPid) && int32_t(end - GetTickCount()) > 0) {
    while (!m_bArrived && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    if (!m_bArrived) win::WaitForWork(20);
  }
  m_bStarting = false;
  // Both are asked again, because the program may show its window and end within the same round of
  // messages.
  if (m_bArrived && win::EmbeddedProgramRunning(m_nPid)) return true;
  win::EndEmbeddedProgram(m_nPid);
  m_nPid = -1;
  return false;
}

bool CTermCntrItem::DoVerbShow() {
  if (!m_pSite || !m_pSite->m_hWnd) return false;
  if (!IsRunning() && !Run()) return false;
  m_pSite->ShowWindow(SW_SHOW);
  win::ShowEmbeddedClient(m_pSite->m_hWnd, true);
  // The resource set is changed just on the way from inactive to active, so a second Show merely
  // shows and focuses the object again.
  if (CFrameWnd* frame = Frame(); frame && !m_bActive) {
    if (CDocTemplate* t = m_pDoc ? m_pDoc->GetDocTemplate() : nullptr; t && t->m_nIDContainerResource)
      frame->UseResourceSet(t->m_nIDContainerResource);
  }
  m_bActive = true;
  win::FocusEmbeddedClient(m_pSite->m_hWnd, true);
  OnChange();
  return true;
}

// The object is hidden (its program goes on running until it is closed) and
// the view shows its picture in its place.
void CTermCntrItem::OnDeactivateUI() {
  // Makes a repeated call harmless; Close and the notice that the client is gone both call this
  // without asking whether the item is active.
  if (!m_bActive) return;
  // The picture has to be taken before the window is hidden below. The active flag then falls
  // before Invalidate, so that the site's next paint draws that picture.
  if (IsRunning()) UpdatePicture();
  m_bActive = false;
  if (m_pSite && m_pSite->m_hWnd) {
    win::FocusEmbeddedClient(m_pSite->m_hWnd, false);
    win::ShowEmbeddedClient(m_pSite->m_hWnd, false);
    m_pSite->Invalidate();
  }
  if (CFrameWnd* frame = Frame()) {
    if (CDocTemplate* t = m_pDoc ? m_pDoc->GetDocTemplate() : nullptr) frame->UseResourceSet(t->GetResourceId());
  }
  if (m_pView && m_pView->m_hWnd) m_pView->SetFocus();
}

void CTermCntrItem::UpdatePicture() {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
  // When the capture fails, the former picture and its size stay as they were.
  if (m_pSite && m_pSite->m_hWnd && win::CaptureEmbeddedClient(m_pSite->m_hWnd, &w, &h, &pixels)) {
    m_nPictureWidth = w;
    m_nPictureHeight = h;
    m_picture = std::move(pixels);
  }
}

void CTermCntrItem::Close() {
  // Deactivating comes first because the last picture needs the program still running. The site is
  // kept, so DoVerbShow can start the program in it again.
  OnDeactivateUI();
  win::EndEmbeddedProgram(m_nPid);
  m_nPid = -1;
  OnChange();
}

void CTermCntrItem::Draw(CDC* dc, const RECT& rect) const {
  HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
  if (!hdc) return;
  if (!m_picture.empty()) {
    StretchPixels(hdc, &rect, m_nPictureWidth, m_nPictureHeight, m_picture.data());
    return;
  }
  // The one-pixel border comes from filling the whole box grey and then all but its edge white: a
  // 200 by 200 box gets a 198 by 198 inside.
  HBRUSH frame = CreateSolidBrush(RGB(128, 128, 128)), inside = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(hdc, &rect, frame);
  const RECT inner = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  FillRect(hdc, &inner, inside);
  DeleteObject(frame);
  DeleteObject(inside);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, RGB(0, 0, 0));
  TextOut(hdc, inner.left + 4, inner.top + 4, m_strName.c_str(), int(m_strName.size()));
}

void CTermCntrItem::OnChange() {
  if (m_pSite && m_pSite->m_hWnd) m_pSite->Invalidate();
  if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
}

bool CTermCntrItem::OnChangeItemPosition(const RECT& rect) {
  m_rect = rect;
  if (m_pSite && m_pSite->m_hWnd)
    m_pSite->MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  OnChange();
  return true;
}

void CTermCntrItem::OnEmbedNotify(WPARAM what) {
  switch (what) {
    case win::EMBED_CLIENT_ARRIVED:
      m_bArrived = true;
      break;
    case win::EMBED_CLIENT_WANTS_FOCUS:
      if (m_bActive && m_pSite) win::FocusEmbeddedClient(m_pSite->m_hWnd, true);
      break;
    case win::EMBED_CLIENT_WANTS_SIZE: {
      // The object asks for a new size (its resize bar): it gets it, within
      // the view, at its place; then its window is fitted to the site.
      SIZE want{};
      if (!m_pSite || !win::EmbeddedClientWantedSize(m_pSite->m_hWnd, &want)) break;
      RECT view{};
      if (m_pView && m_pView->m_hWnd) m_pView->GetClientRect(&view);
      constexpr int kSmallest = 16;
      // The object may reach the view's edge but not pass it. In a view 640 wide with the item at
      // 10, a wish for 900 gives 630 and a wish for 5 gives 16. The inner max keeps the upper
      // limit from falling below the lower one, which std::clamp requires.
      const int cx = std::clamp(int(want.cx), kSmallest, std::max(kSmallest, int(view.right) - int(m_rect.left)));
      const int cy = std::clamp(int(want.cy), kSmallest, std::max(kSmallest, int(view.bottom) - int(m_rect.top)));
      OnChangeItemPosition(RECT{m_rect.left, m_rect.top, m_rect.left + cx, m_rect.top + cy});
      win::ShowEmbeddedClient(m_pSite->m_hWnd, m_bActive);
      break;
    }
    // Before the window has arrived, Run's loop is still waiting; it notices the program's end and
    // cleans up itself. Afterwards the cleanup is done here, deactivating while the process id is
    // still set.
    case win::EMBED_CLIENT_GONE:
      // The program closed its window (or ended): the item stays, not running.
      if (m_bArrived) {
        OnDeactivateUI();
        win::EndEmbeddedProgram(m_nPid);
        m_nPid = -1;
        OnChange();
      }
      break;
    default:
      break;
  }
}
