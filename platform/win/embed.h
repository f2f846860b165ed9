// Windows of other programs. A top-level window can be put inside a window of
// another program (it becomes that program's embedded client: the in-place
// frame inside a container), and a window can take in the window of a program
// it starts (it is then the embedder: an inserted object inside the view).
// Both are the display's XEmbed protocol; a display without cross-program
// windows (Wayland, offscreen, headless) does neither and says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win.h"

namespace win {

// The display's own number of a window (an X window id).
using ForeignWindow = uint64_t;

enum EmbedResult : int {
  EmbedDone = 0,
  EmbedUnsupported = 1,   // the display has no windows of other programs
  EmbedNoWindow = 2,      // no such window on the display
  EmbedFailed = 3,        // w is no top-level window, or the display refused
};

// Whether windows of other programs can be embedded or embedded into here.
bool DisplayCanEmbed();

// Puts top-level window w inside the foreign window. From then on the foreign
// window's program places and sizes w and gives it the keyboard; when the
// foreign window goes away (or w is taken out of it) w is sent WM_CLOSE.
int EmbedIntoForeignWindow(HWND w, ForeignWindow container);
// w, put inside a foreign window, asks to be this size. The foreign window's
// program decides: w learns the size it gets as any size change (WM_SIZE).
bool RequestEmbeddedSize(HWND w, int width, int height);

// The embedder side. w's client area becomes a native window that programs can
// be told to put their window into (its number is what NativeWindowOf
// returns); the first window put there becomes its client, is kept the size of
// w's client area, and w is sent WM_EMBEDNOTIFY with EMBED_CLIENT_ARRIVED (or
// EMBED_CLIENT_GONE when it goes). 0 when the display cannot.
ForeignWindow CreateEmbedSite(HWND w);
// The client window inside w's site, 0 while none.
ForeignWindow EmbeddedClientOf(HWND w);
// The keyboard to the embedded client (true) or back to the program (false).
// While the client has it, Escape still comes to w as a key message.
bool FocusEmbeddedClient(HWND w, bool focus);
// Shows or hides the embedded client, and the site with it: while hidden, w
// shows what it paints itself (a picture of the client, say).
bool ShowEmbeddedClient(HWND w, bool show);

// The word parameter of WM_EMBEDNOTIFY.
// EMBED_CLIENT_WANTS_FOCUS: the client asked for the keyboard (it was clicked).
// EMBED_CLIENT_WANTS_SIZE: once it had the site's size, the client made itself
// another size (EmbeddedClientWantedSize); it is made the site's size again
// when the site changes size or is shown.
enum : WPARAM { EMBED_CLIENT_ARRIVED = 1, EMBED_CLIENT_GONE = 2, EMBED_CLIENT_WANTS_FOCUS = 3, EMBED_CLIENT_WANTS_SIZE = 4 };
// The size the client in w's site last made itself; false when it never asked.
bool EmbeddedClientWantedSize(HWND w, SIZE* size);
constexpr UINT WM_EMBEDNOTIFY = 0x0391;

// Text dropped on a window that accepts drops: the window is sent WM_DROPTEXT
// with the long parameter pointing at the text, in the 8-bit set and
// NUL-terminated, line ends as the clipboard gives them; right after that NUL
// follows the same text in UTF-8, NUL-terminated too (the text ends at its
// first NUL, in both forms).
constexpr UINT WM_DROPTEXT = 0x0392;
bool AcceptDroppedText(HWND w, bool accept);

// The picture the embedded client in w's site shows now: width x height values
// 0xAARRGGBB row by row. False while there is none to read.
bool CaptureEmbeddedClient(HWND w, int* width, int* height, std::vector<uint32_t>* pixels);

// Programs whose windows are embedded. Started without a shell (argv[0] looked
// up on PATH), with nothing of ours open, in a process group of their own: the
// process id, or -1 when it cannot be started.
int StartEmbeddedProgram(const std::vector<std::string>& argv);
// Whether it runs; one that ended is reaped.
bool EmbeddedProgramRunning(int pid);
// Ends it and what it started: asked to (SIGTERM), then made to, and reaped.
void EndEmbeddedProgram(int pid);

}   // namespace win
