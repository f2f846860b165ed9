// The About box of the (About) property: a hidden popup that the host shows,
// which then runs the "AboutDlg" dialog, and the dialog's procedure.
#include "control/core/model.h"
#include "control/res/quorrel_res.h"

namespace {
const char kPopupClass[] = "AboutPopup";
constexpr int kLowScreenHeight = 350;

int AboutBitmapFor(HDC dc) {
  // The two-colour test comes first, so a monochrome device gets its own picture at any height.
  // Otherwise a screen 480 lines high gets the VGA picture, while exactly 350 still counts as low.
  if (GetDeviceCaps(dc, NUMCOLORS) == 2) return IDB_ABOUT_MONO;
  return GetSystemMetrics(SM_CYSCREEN) > kLowScreenHeight ? IDB_ABOUT_VGA : IDB_ABOUT_EGA;
}
}   // namespace

HWND CreateAboutPopup() {
  WNDCLASS wc = {};
  wc.lpfnWndProc = ABOUTPOPUPWNDPROC;
  wc.hInstance = g_module.instance;
  wc.lpszClassName = kPopupClass;
  // A class still registered means an About box is already open.
  if (!RegisterClass(&wc)) return nullptr;
  HWND popup = CreateWindow(kPopupClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, 0, g_module.instance, nullptr);
  // A class left behind here would make RegisterClass fail on the next call, and that failure is
  // taken to mean an open box.
  if (!popup) UnregisterClass(kPopupClass, g_module.instance);
  return popup;
}

extern "C" LRESULT ABOUTPOPUPWNDPROC(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SHOWWINDOW:
      // Posted, not run here, so that the host's show call can return before the modal dialog
      // starts.
      if (wp) PostMessage(window, WM_USER, 0, 0);
      break;
    case WM_USER:
      HostRunDialog(g_module.instance, "AboutDlg", ABOUTDLGPROC, 0, 0);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      // Windows refuses to unregister a class that still has a window, so the popup goes first.
      UnregisterClass(kPopupClass, g_module.instance);
      return 0;
    default:
      break;
  }
  return DefWindowProc(window, msg, wp, lp);
}

extern "C" BOOL ABOUTDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      return 1;
    case WM_DRAWITEM: {
      const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      if (!item || item->CtlID != IDC_ABOUT_PICTURE) return 0;
      HBITMAP picture = LoadBitmap(g_module.instance, AboutBitmapFor(item->hDC));
      if (!picture) return 0;
      DrawBitmap(item->hDC, item->rcItem.left, item->rcItem.top, picture);
      // The picture is loaded afresh for each draw request, so it has to be released here.
      DeleteObject(picture);
      return 1;
    }
    case WM_COMMAND:
      if (wp == IDOK || wp == IDCANCEL) {
        EndDialog(dialog, 1);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}
