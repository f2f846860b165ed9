// The terminal document as an item of a container's document: its extent and
// its picture, for a container that shows it without running it in place.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/win.h"

class CTermDoc;

class CTermSrvrItem {
 public:
  explicit CTermSrvrItem(CTermDoc* doc) : m_pDoc(doc) {}

  enum : int32_t { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 };
  static constexpr int kExtent = 3000;   // HIMETRIC, both ways

  // The content's extent; false for the other aspects, which the item has none for.
  bool OnGetExtent(int32_t aspect, SIZE* size) const;
  // The item drawn into width x height pixels (0xAARRGGBB, row by row): the
  // 3000 x 3000 extent mapped onto it (anisotropic), nothing drawn but the
  // document's first inserted object, into (10, 10)-(1010, 1010). False for an
  // aspect other than the content's. An object still running is drawn as it
  // shows now.
  bool OnDraw(int32_t aspect, int width, int height, std::vector<uint32_t>* pixels) const;

  CTermDoc* m_pDoc;
};
