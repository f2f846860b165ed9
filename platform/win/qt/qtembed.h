// XEmbed on Qt's own X connection: a top-level window of the layer put inside
// another program's window (the client side, where Qt's xcb platform already
// answers the protocol's messages and we only watch the container), and sites
// that take in another program's window (the embedder side, which Qt lacks).
#pragma once

#include <cstdint>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QObject>

#include "platform/win/win.h"

struct xcb_connection_t;

namespace winqt {

class QtBackend;

class XEmbed : public QObject, public QAbstractNativeEventFilter {
 public:
  // Null unless Qt runs on its X11 platform.
  static XEmbed* Create(QtBackend* backend);
  ~XEmbed() override;

  int EmbedInto(HWND w, uint32_t container);
  uint32_t CreateSite(HWND w);
  uint32_t ClientOf(HWND w) const;
  bool Focus(HWND w, bool focus);
  bool Show(HWND w, bool show);
  bool Capture(HWND w, int* width, int* height, std::vector<uint32_t>* pixels);
  bool WantedSize(HWND w, SIZE* size) const;
  bool RequestSize(HWND w, int width, int height);

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  XEmbed(QtBackend* backend, xcb_connection_t* c);
  struct Inside {
    HWND hwnd;
    uint32_t own;
    uint32_t container;
    bool gone = false;
  };
  struct Site {
    HWND hwnd;
    uint32_t window;
    uint32_t client = 0;
    bool focused = false;
    bool shown = true;
    bool fitted = false;           // the client has had the site's size
    int wantedW = 0, wantedH = 0;  // the size it then made itself (0: none)
  };
  Site* SiteOf(HWND w);
  const Site* SiteOf(HWND w) const;
  void Adopt(Site& s, uint32_t client);
  void Lose(Site& s);
  void FitClient(Site& s);
  void Send(uint32_t to, uint32_t message, uint32_t detail = 0, uint32_t data1 = 0, uint32_t data2 = 0);
  void ContainerGone(Inside& in);
  uint8_t EscapeKeycode();

  QtBackend* backend_;
  xcb_connection_t* c_;
  uint32_t xembed_ = 0, xembedInfo_ = 0;
  uint8_t escape_ = 0;
  std::vector<Inside> inside_;
  std::vector<Site> sites_;
};

}   // namespace winqt
