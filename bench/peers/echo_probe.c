// Key echo as the display shows it: types keys into a window with the XTest
// extension and times each until the pixels of the cell its echo lands in
// change. The far end of the line draws every byte it reads at the top-left
// cell; the first key finds that cell (the part of the window that changed),
// the rest poll only it.
//
//   echo_probe WINDOW KEYS [SETTLE_MS]   prints one latency in milliseconds a line;
//   SETTLE_MS (200) is the pause between finding the cell and the first timed key
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef int (*FakeKey)(Display*, unsigned int, Bool, unsigned long);

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static XImage* Grab(Display* d, Window w, int x, int y, int width, int height) {
  return XGetImage(d, w, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
}

static int Same(const XImage* a, const XImage* b) {
  return memcmp(a->data, b->data, (size_t)a->bytes_per_line * (size_t)a->height) == 0;
}

static void Type(Display* d, FakeKey fake, char c) {
  char name[2] = {c, 0};
  const KeyCode kc = XKeysymToKeycode(d, XStringToKeysym(name));
  fake(d, kc, True, CurrentTime);
  fake(d, kc, False, CurrentTime);
  XFlush(d);
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const Window w = (Window)strtoul(argv[1], NULL, 0);
  const int keys = atoi(argv[2]);
  Display* d = XOpenDisplay(NULL);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  FakeKey fake = xtst ? (FakeKey)dlsym(xtst, "XTestFakeKeyEvent") : NULL;
  if (!d || !fake) return 1;
  XWindowAttributes wa;
  if (!XGetWindowAttributes(d, w, &wa)) return 1;
  // The first key: the whole window, until something changes; its changed box is the cell.
  XImage* before = Grab(d, w, 0, 0, wa.width, wa.height);
  Type(d, fake, 'z');
  int x0 = wa.width, y0 = wa.height, x1 = -1, y1 = -1;
  for (double end = Now() + 2000; Now() < end && x1 < 0;) {
    usleep(2000);
    XImage* now = Grab(d, w, 0, 0, wa.width, wa.height);
    for (int y = 0; y < wa.height; ++y)
      for (int x = 0; x < wa.width; ++x)
        if (XGetPixel(now, x, y) != XGetPixel(before, x, y)) {
          if (x < x0) x0 = x;
          if (y < y0) y0 = y;
          if (x > x1) x1 = x;
          if (y > y1) y1 = y;
        }
    XDestroyImage(now);
  }
  XDestroyImage(before);
  if (x1 < 0) return 1;
  usleep((useconds_t)(argc == 4 ? atoi(argv[3]) : 200) * 1000);
  for (int i = 0; i < keys; ++i) {
    XImage* last = Grab(d, w, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    const double t0 = Now();
    Type(d, fake, (char)('a' + i % 25));   // never 'z': each echo differs from the one before
    double t = -1;
    while (Now() - t0 < 1000) {
      XImage* now = Grab(d, w, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
      const int same = Same(now, last);
      XDestroyImage(now);
      if (!same) {
        t = Now() - t0;
        break;
      }
    }
    XDestroyImage(last);
    printf("%.3f\n", t);
    fflush(stdout);
    usleep(30000 + (unsigned)(i * 7919 % 40) * 1000);   // 30 to 70 ms apart, like a typist
  }
  XCloseDisplay(d);
  return 0;
}
