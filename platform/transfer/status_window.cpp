#include "platform/transfer/status_window.h"

#include <chrono>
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

using Clock = std::chrono::steady_clock;
constexpr auto kSuccessShown = std::chrono::milliseconds(1500);
constexpr auto kFailureShownAtMost = std::chrono::minutes(5);

QString Amount(double bytes) {
  if (bytes < 10000) return QString::number(qint64(bytes)) + " bytes";
  if (bytes < 10e6) return QString::number(bytes / 1024, 'f', 1) + " KB";
  return QString::number(bytes / (1024 * 1024), 'f', 1) + " MB";
}

QString Duration(double seconds) {
  const qint64 s = qint64(seconds + 0.5);
  if (s < 60) return QString::number(s) + " s";
  if (s < 3600) return QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
  return QString("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}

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
    cancel_ = new QPushButton("Cancel");
    QObject::connect(cancel_, &QPushButton::clicked, [this] { window_->cancelled = true; });
    layout->addWidget(file_);
    layout->addWidget(bytes_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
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
    started_ = Clock::now();
    if (size > 0) bar_->setRange(0, 1000);
    else bar_->setRange(0, 0);
    SetBytes(0);
  }
  // What has come, how fast, and how long the rest will take at that rate.
  void SetBytes(int64_t bytes) override {
    QString text = Amount(double(bytes));
    if (size_ > 0) {
      text += " of " + Amount(double(size_));
      bar_->setValue(int(std::min<int64_t>(1000, bytes * 1000 / size_)));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    if (bytes > 0 && seconds >= 0.5) {
      const double rate = double(bytes) / seconds;
      text += "    " + Amount(rate) + "/s";
      if (size_ > bytes) text += "    " + Duration(double(size_ - bytes) / rate) + " left";
    }
    bytes_->setText(text);
  }
  void ShowOutcome(bool success, const std::string& text, bool userEnded) override {
    if (userEnded) return;
    file_->setText(QString::fromLocal8Bit(text.c_str()));
    file_->setWordWrap(true);
    window_->setWindowTitle(QString::fromLocal8Bit(text.c_str()));
    window_->adjustSize();   // room for the reason, wrapped
    bar_->setRange(0, 1000);
    bar_->setValue(success ? 1000 : bar_->value());
    cancel_->setText("Close");
    window_->cancelled = false;
    const auto end = Clock::now() + (success ? std::chrono::duration_cast<Clock::duration>(kSuccessShown)
                                             : std::chrono::duration_cast<Clock::duration>(kFailureShownAtMost));
    while (!window_->cancelled && Clock::now() < end) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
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
  QPushButton* cancel_;
  int64_t size_ = -1;
  Clock::time_point started_ = Clock::now();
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
