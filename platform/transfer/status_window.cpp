#include "platform/transfer/status_window.h"

#include <cstdlib>

#ifdef TARNWICK_HAVE_QT
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#endif

namespace xfer {

#ifdef TARNWICK_HAVE_QT
namespace {

bool HaveDisplay() {
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* d = std::getenv(v);
    if (d && *d) return true;
  }
  return false;
}

class Window : public QWidget {
 public:
  bool cancelled = false;

 protected:
  void closeEvent(QCloseEvent* e) override {
    cancelled = true;
    e->ignore();   // it goes when the transfer has ended
  }
};

class QtStatusWindow : public StatusWindow {
 public:
  QtStatusWindow(int mode, bool upload) {
    static int argc = 1;
    static char name[] = "tarnwick-transfer";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    window_ = std::make_unique<Window>();
    window_->setWindowTitle(upload ? "Sending" : "Receiving");
    if (mode == 2) window_->setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(window_.get());
    file_ = new QLabel("Waiting For Next File");
    bytes_ = new QLabel("0 bytes");
    bar_ = new QProgressBar;
    bar_->setRange(0, 0);
    auto* cancel = new QPushButton("Cancel");
    QObject::connect(cancel, &QPushButton::clicked, [this] { window_->cancelled = true; });
    layout->addWidget(file_);
    layout->addWidget(bytes_);
    layout->addWidget(bar_);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    window_->setMinimumWidth(360);
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->show();
    Pump();
  }
  ~QtStatusWindow() override {
    window_.reset();
    app_.reset();
  }
  void SetFile(const std::string& name, int64_t size) override {
    file_->setText(QString::fromLocal8Bit(name.c_str()));
    size_ = size;
    if (size > 0) bar_->setRange(0, 1000);
    else bar_->setRange(0, 0);
    SetBytes(0);
  }
  void SetBytes(int64_t bytes) override {
    QString text = QString::number(bytes) + " bytes";
    if (size_ > 0) {
      text += " of " + QString::number(size_);
      bar_->setValue(int(std::min<int64_t>(1000, bytes * 1000 / size_)));
    }
    bytes_->setText(text);
  }
  void SetText(const std::string& text) override { file_->setText(QString::fromLocal8Bit(text.c_str())); }
  void Pump() override { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }
  bool Cancelled() const override { return window_->cancelled; }

 private:
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<Window> window_;
  QLabel* file_;
  QLabel* bytes_;
  QProgressBar* bar_;
  int64_t size_ = -1;
};

}  // namespace

std::unique_ptr<StatusWindow> StatusWindow::Open(int dialogMode, bool upload) {
  if (dialogMode != 1 && dialogMode != 2) return nullptr;
  if (!HaveDisplay()) return nullptr;
  return std::make_unique<QtStatusWindow>(dialogMode, upload);
}
#else
std::unique_ptr<StatusWindow> StatusWindow::Open(int, bool) { return nullptr; }
#endif

}  // namespace xfer
