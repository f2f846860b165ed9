// Windows of other programs and drops: the display backend does them.
#include "platform/win/embed.h"

#include "platform/win/backend.h"

namespace win {

bool DisplayCanEmbed() { return CurrentBackend()->CanEmbed(); }

int EmbedIntoForeignWindow(HWND w, ForeignWindow container) {
  if (!::IsWindow(w) || (::GetWindowStyle(w) & WS_CHILD)) return EmbedFailed;
  if (!DisplayCanEmbed()) return EmbedUnsupported;
  return CurrentBackend()->EmbedIntoForeign(w, container);
}

ForeignWindow CreateEmbedSite(HWND w) { return ::IsWindow(w) ? CurrentBackend()->CreateEmbedSite(w) : 0; }
ForeignWindow EmbeddedClientOf(HWND w) { return ::IsWindow(w) ? CurrentBackend()->EmbeddedClient(w) : 0; }
bool FocusEmbeddedClient(HWND w, bool focus) { return ::IsWindow(w) && CurrentBackend()->FocusEmbedded(w, focus); }
bool ShowEmbeddedClient(HWND w, bool show) { return ::IsWindow(w) && CurrentBackend()->ShowEmbedded(w, show); }
bool AcceptDroppedText(HWND w, bool accept) { return ::IsWindow(w) && CurrentBackend()->AcceptDrops(w, accept); }

}  // namespace win
