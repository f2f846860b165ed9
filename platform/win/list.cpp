// The list that combo boxes and list boxes keep, and the messages on it.
#include <cstring>

#include "platform/win/controls.h"

namespace {

using namespace win::impl;

// 0xFFFF is how a 16-bit -1 arrives: no item, the end of the list, or a search from the top,
// depending on the message.
int Index(WPARAM wp) { return wp == 0xFFFF ? -1 : int(wp); }

// Searches without regard to case, starting after the given item and wrapping round, so that item
// is tried last: with 3 items and after = 1 the order is 2, 0, 1. An index outside the list starts
// at the top. Unless exact, a match on the beginning is enough.
int FindItem(const ControlData& d, int after, const char* text, bool exact) {
  if (!text) return -1;
  std::string want = Lower(text);
  int n = int(d.items.size());
  for (int k = 0; k < n; k++) {
    int i = (after + 1 + k) % n;
    if (after < 0 || after >= n) i = k;
    std::string have = Lower(d.items[size_t(i)].first);
    if (exact ? have == want : have.compare(0, want.size(), want) == 0) return i;
  }
  return -1;
}

}   // namespace

namespace win::impl {

const ListMessages kComboMessages{CB_ADDSTRING,       CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT,
                                  CB_GETCURSEL,       CB_SETCURSEL,    CB_GETLBTEXT,    CB_GETLBTEXTLEN, CB_FINDSTRING,
                                  CB_FINDSTRINGEXACT, CB_SELECTSTRING, CB_GETITEMDATA,  CB_SETITEMDATA};
const ListMessages kListMessages{LB_ADDSTRING,       LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,
                                 LB_GETCURSEL,       LB_SETCURSEL,    LB_GETTEXT,      LB_GETTEXTLEN,   LB_FINDSTRING,
                                 LB_FINDSTRINGEXACT, LB_SELECTSTRING, LB_GETITEMDATA,  LB_SETITEMDATA};

// Serves both controls, with m giving the message numbers. True means the message was a list
// message and *result is set; false leaves *result alone for the caller to go on.
bool ListMessage(HWND h, Window& w, const ListMessages& m, bool sorted, bool combo, UINT msg, WPARAM wp, LPARAM lp,
                 LRESULT* result) {
  ControlData& d = Data(w);
  const LRESULT ERR = -1;
  auto text = [lp] { return lp ? std::string(reinterpret_cast<const char*>(lp)) : std::string(); };
  // A combo box's title follows its selection and is emptied by -1. Any other i must be a valid
  // index here, so callers check it first.
  auto select = [&](int i) {
    d.selection = i;
    if (combo) {
      w.title = i >= 0 ? d.items[size_t(i)].first : std::string();
      CurrentBackend()->WindowChanged(h, ChangeTitle);
    }
    ContentChanged(h);
  };
  auto done = [result](LRESULT r) {
    *result = r;
    return true;
  };
  if (msg == m.add) {
    std::string s = text();
    size_t at = d.items.size();
    // A new item goes after its equals: "b" added to "a", "B" lands at 2. The scan expects the
    // items to be in order already.
    if (sorted) {
      at = 0;
      while (at < d.items.size() && Lower(d.items[at].first) <= Lower(s)) at++;
    }
    d.items.insert(d.items.begin() + long(at), {s, 0});
    // Items from at onwards moved down one, so the selection moves with its item; -1 stays as it
    // is.
    if (d.selection >= int(at)) d.selection++;
    ContentChanged(h);
    return done(LRESULT(at));
  }
  if (msg == m.insert) {
    int i = Index(wp);
    if (i > int(d.items.size())) return done(ERR);
    // An index equal to the size appends too. The sort order is not applied to an insert.
    size_t at = i < 0 ? d.items.size() : size_t(i);
    d.items.insert(d.items.begin() + long(at), {text(), 0});
    if (d.selection >= int(at)) d.selection++;
    ContentChanged(h);
    return done(LRESULT(at));
  }
  if (msg == m.remove) {
    int i = Index(wp);
    if (i < 0 || i >= int(d.items.size())) return done(ERR);
    d.items.erase(d.items.begin() + i);
    // Removing the selected item leaves nothing selected; a selection further down moves up by one
    // to stay on its item.
    if (d.selection == i)
      select(-1);
    else if (d.selection > i)
      d.selection--;
    ContentChanged(h);
    return done(LRESULT(d.items.size()));
  }
  if (msg == m.reset) {
    d.items.clear();
    select(-1);
    return done(0);
  }
  if (msg == m.count) return done(LRESULT(d.items.size()));
  if (msg == m.getSel) return done(d.selection);
  if (msg == m.setSel) {
    int i = Index(wp);
    // An index past the end clears the selection. The result is then ERR, as it is when -1 asks
    // for the clearing.
    if (i >= int(d.items.size())) i = -1;
    select(i);
    return done(i < 0 ? ERR : i);
  }
  if (msg == m.getText || msg == m.getTextLen) {
    int i = Index(wp);
    if (i < 0 || i >= int(d.items.size())) return done(ERR);
    const std::string& s = d.items[size_t(i)].first;
    // No buffer size is passed: the caller must have room for the text length plus one, for the
    // closing zero.
    if (msg == m.getText && lp) std::memcpy(reinterpret_cast<char*>(lp), s.c_str(), s.size() + 1);
    return done(LRESULT(s.size()));
  }
  if (msg == m.find) return done(FindItem(d, Index(wp), reinterpret_cast<const char*>(lp), false));
  if (msg == m.findExact) return done(FindItem(d, Index(wp), reinterpret_cast<const char*>(lp), true));
  if (msg == m.selectString) {
    int i = FindItem(d, Index(wp), reinterpret_cast<const char*>(lp), false);
    // When nothing matches, the old selection stays.
    if (i >= 0) select(i);
    return done(i);
  }
  if (msg == m.getData || msg == m.setData) {
    int i = Index(wp);
    if (i < 0 || i >= int(d.items.size())) return done(ERR);
    if (msg == m.setData) {
      d.items[size_t(i)].second = lp;
      return done(0);
    }
    return done(LRESULT(d.items[size_t(i)].second));
  }
  return false;
}

// A selection made by the user, as opposed to one set by the program: only this path tells the
// owner through Notify, and only when the selection really changes. Disabled windows ignore it.
void UserSelect(HWND h, int i) {
  Window* w = Find(h);
  if (!w || (w->style & WS_DISABLED)) return;
  bool combo = Lower(w->className) == "combobox";
  if (int(SendMessage(h, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0)) == i) return;
  // Index turns 0xFFFF back into -1, which clears the selection.
  SendMessage(h, combo ? CB_SETCURSEL : LB_SETCURSEL, WPARAM(i < 0 ? 0xFFFF : i), 0);
  Notify(h, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
}

}   // namespace win::impl
