/*
 * Answers a container's questions about the document's size and picture, for the content aspect
 * only. OnDraw starts from a transparent picture, has a running first object refresh its own, and
 * scales that into the object's rectangle by taking the nearest source pixel. Without an object or
 * picture the result is still a success, just transparent.
 */
#include "app/shell/srvritem.h"

#include "app/shell/cntritem.h"
#include "app/shell/termdoc.h"

namespace {

constexpr RECT kItemRect = {10, 10, 1010, 1010};   // in the item's 3000 x 3000

}   // namespace

bool CTermSrvrItem::OnGetExtent(int32_t aspect, SIZE* size) const {
  if (aspect != DVASPECT_CONTENT) return false;
  *size = SIZE{kExtent, kExtent};
  return true;
}

bool CTermSrvrItem::OnDraw(int32_t aspect, int width, int height, std::vector<uint32_t>* pixels) const {
  if (aspect != DVASPECT_CONTENT || width <= 0 || height <= 0) return false;
  pixels->assign(size_t(width) * size_t(height), 0);   // transparent: the document draws nothing of its own
  CTermCntrItem* item = m_pDoc ? m_pDoc->FirstItem() : nullptr;
  // Must precede the test for an empty picture, since the refresh may change it.
  if (item && item->IsRunning()) item->UpdatePicture();
  if (!item || item->m_picture.empty()) return true;
  // Window (0,0)-(3000,3000) onto viewport (0,0)-(width,height).
  auto mapX = [&](int x) { return int(int64_t(x) * width / kExtent); };
  auto mapY = [&](int y) { return int(int64_t(y) * height / kExtent); };
  // At a width of 300 the object covers columns 1 to 100, as 1010 maps to 101, which is excluded.
  const int left = mapX(kItemRect.left), top = mapY(kItemRect.top);
  const int right = std::min(width, mapX(kItemRect.right)), bottom = std::min(height, mapY(kItemRect.bottom));
  const int pw = item->m_nPictureWidth, ph = item->m_nPictureHeight;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      // The divisors cannot be zero: an empty rectangle never enters the loops.
      const int sx = int(int64_t(x - left) * pw / (right - left)), sy = int(int64_t(y - top) * ph / (bottom - top));
      (*pixels)[size_t(y) * size_t(width) + size_t(x)] = item->m_picture[size_t(sy) * size_t(pw) + size_t(sx)];
    }
  return true;
}
