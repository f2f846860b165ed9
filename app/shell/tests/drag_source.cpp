// A drag source for the tests: a window at the position given that starts a
// drag of the text given when pressed, as any program's drag does.
//   drag_source X Y TEXT
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>

namespace {

class Source : public QLabel {
 public:
  explicit Source(QString text) : QLabel("drag me"), text_(std::move(text)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(text_);
    drag->setMimeData(mime);
    Qt::DropAction done = drag->exec(Qt::CopyAction);
    std::printf("%s\n", done == Qt::CopyAction ? "dropped" : "not dropped");
    std::fflush(stdout);
  }

 private:
  QString text_;
};

}   // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) return 2;
  Source s(QString::fromUtf8(argv[3]));
  s.setWindowTitle("drag_source");
  s.setWindowFlag(Qt::X11BypassWindowManagerHint);
  s.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), 160, 80);
  s.show();
  return app.exec();
}
