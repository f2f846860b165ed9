// Shows the tests' small program on the display, for looking at the frame by
// hand: frame_show, then Ctrl+Q or File > Exit ends it.
#include <cstdio>

#include "platform/framework/tests/fixture.h"
#include "platform/win/qt/qtbackend.h"

int main(int argc, char** argv) {
  if (!winqt::Install(argc, argv)) return 1;
  TestApp app;
  app.m_hInstance = TestResources();
  app.AddDocTemplate(
      new CSingleDocTemplate(IDR_TEST, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(TestFrame), RUNTIME_CLASS(TestView)));
  app.OnFileNew();
  if (!app.m_pMainWnd) return 1;
  int code = app.Run();
  winqt::Uninstall();
  return code;
}
