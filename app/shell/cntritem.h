// An object inserted into the terminal document: another program's window
// embedded in the view (an XEmbed site), started from a desktop entry that
// says how to start it inside a given window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/framework.h"

class CTermDoc;
class CTermCntrItem;

// The item's window in the view: the site the object's window is put into
// while it runs and shows, and where the view shows its picture otherwise (a
// double click there starts it again).
class CItemSite : public CWnd {
 public:
  explicit CItemSite(CTermCntrItem* item) : m_pItem(item) { m_nClassStyle = CS_DBLCLKS; }
  CTermCntrItem* m_pItem;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
};

class CTermCntrItem {
 public:
  explicit CTermCntrItem(CTermDoc* doc);
  // The program is ended and its window goes with the item.
  ~CTermCntrItem();
  CTermCntrItem(const CTermCntrItem&) = delete;
  CTermCntrItem& operator=(const CTermCntrItem&) = delete;

  // Where the item stands in the view.
  static constexpr RECT kPosition = {10, 10, 210, 210};
  static constexpr uint32_t kCreateTimeoutMs = 5000;
  RECT GetItemPosition() const { return m_rect; }

  // Starts the kind's program with the item's site as its window, in view,
  // and waits up to 5 s for its window. False when there is no such program,
  // it ends, or no window came: then nothing of it is left running.
  bool CreateNewItem(const COleObjectClass& kind, CWnd* view);
  // The Show verb: shown and active in place, with the keyboard; the frame
  // shows the container's in-place set (6). A closed object's program is
  // started again first; false when that fails as CreateNewItem can.
  bool DoVerbShow();
  // Keeps the picture, ends the program, gives the keyboard back to the view.
  void Close();
  // The item's picture stretched onto rect of dc: as it showed last, or a
  // plain box with the kind's name before it ever showed.
  void Draw(CDC* dc, const RECT& rect) const;
  // The item's storage: its kind (the desktop entry's file name and the
  // kind's name), its place and its last picture; never a command line, so
  // nothing read from a file is ever run (a loaded item has no command until
  // the system's entry of its kind gives it one). Loading takes a closed item
  // only and leaves it as it was when the stored item is damaged. False then,
  // or when the archive failed.
  bool Serialize(CArchive& ar);
  // While it runs and shows: its picture taken again from its window.
  void UpdatePicture();
  bool IsInPlaceActive() const { return m_bActive; }
  bool IsSiteWindow(HWND w) const { return m_pSite && w && w == m_pSite->m_hWnd; }
  bool IsRunning() const { return m_nPid > 0; }
  // Its program is being started (the wait for its window runs the loop).
  bool IsStarting() const { return m_bStarting; }
  // Not while the terminal document itself is in place inside another program.
  bool CanActivate() const;
  // The object changed: the document's views are redrawn.
  void OnChange();
  // The object asks for a new place: the framework's handling (the site moves).
  bool OnChangeItemPosition(const RECT& rect);
  // The object's user interface went: an object that is only active while
  // its user interface is (all of the embedded programs) is hidden.
  void OnDeactivateUI();

  // The item's last picture, 0xAARRGGBB row by row (empty before it was first shown).
  int m_nPictureWidth = 0, m_nPictureHeight = 0;
  std::vector<uint32_t> m_picture;

  CTermDoc* m_pDoc;
  RECT m_rect = kPosition;
  std::string m_strName;      // the kind's name
  std::string m_strCommand;   // how to start it in a window (%w)
  std::string m_strEntry;     // its kind's desktop entry, by file name

 private:
  friend class CItemSite;
  void OnEmbedNotify(WPARAM what);
  // Starts the program into the site and waits for its window.
  bool Run();
  CFrameWnd* Frame() const;
  CWnd* m_pView = nullptr;
  std::unique_ptr<CItemSite> m_pSite;
  int m_nPid = -1;
  bool m_bArrived = false;
  bool m_bStarting = false;
  bool m_bActive = false;
};
