// An object inserted into the terminal document: another program's window
// embedded in the view, started from a desktop entry that says how to embed it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/framework.h"

class CTermDoc;

class CTermCntrItem {
 public:
  explicit CTermCntrItem(CTermDoc* doc);
  ~CTermCntrItem();
  CTermCntrItem(const CTermCntrItem&) = delete;
  CTermCntrItem& operator=(const CTermCntrItem&) = delete;

  // Where the item stands in the view.
  static constexpr RECT kPosition = {10, 10, 210, 210};
  RECT GetItemPosition() const { return m_rect; }

  // The item's last picture, 0xAARRGGBB row by row (empty before it was first shown).
  int m_nPictureWidth = 0, m_nPictureHeight = 0;
  std::vector<uint32_t> m_picture;

  CTermDoc* m_pDoc;
  RECT m_rect = kPosition;
};
