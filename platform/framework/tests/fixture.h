// A small program on the framework for its tests: resources (document string,
// menu with a right-aligned Help menu, accelerators, tool-bar strip, a form
// template), a document, a frame with tool bar and status bar, and a view whose
// commands and update handlers record what ran.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/framework/framework.h"
#include "platform/win/answers.h"
#include "platform/win/winhooks.h"

enum : UINT {
  IDR_TEST = 2,
  ID_VIEW_ONLY = 32800,    // the view handles it
  ID_DOC_ONLY = 32801,     // the document handles it
  ID_FRAME_ONLY = 32802,   // the frame handles it
  ID_APP_ONLY = 32803,     // the application handles it
  ID_SHARED = 32804,       // view and frame handle it: the view wins
  ID_NOBODY = 32805,       // no handler anywhere
  ID_TOGGLE = 32806,       // a check mark the view keeps in the menu
  ID_GATED = 32807,        // the view's update handler decides
  IDD_FORM = 2,
  IDD_PLAIN = 3,
};

extern std::vector<std::string> g_ran;   // "view ID", "doc ID", ...
extern bool g_gateOpen;
extern int g_initialUpdates;
extern std::string g_saved;   // what the document wrote, "" when nothing

class TestDoc : public CDocument {
 public:
  void OnDocOnly() { g_ran.push_back("doc " + std::to_string(ID_DOC_ONLY)); }
  void Serialize(CArchive& ar) override;
  DECLARE_COMMAND_TABLE()
};

class TestView : public CView {
 public:
  void OnDraw(CDC* dc) override;
  void OnInitialUpdate() override { ++g_initialUpdates; }
  void OnViewOnly() { g_ran.push_back("view " + std::to_string(ID_VIEW_ONLY)); }
  void OnShared() { g_ran.push_back("view " + std::to_string(ID_SHARED)); }
  void OnToggle();
  void OnGated() { g_ran.push_back("view " + std::to_string(ID_GATED)); }
  void OnUpdateGated(CCmdUI* ui) { ui->Enable(g_gateOpen); }
  void OnPrint(CDC* dc, CPrintInfo* info) override;
  DECLARE_COMMAND_TABLE()
};

class TestFrame : public CFrameWnd {
 public:
  CToolBar m_wndToolBar;
  CStatusBar m_wndStatusBar;
  void OnFrameOnly() { g_ran.push_back("frame " + std::to_string(ID_FRAME_ONLY)); }
  void OnShared() { g_ran.push_back("frame " + std::to_string(ID_SHARED)); }

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  DECLARE_COMMAND_TABLE()
};

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("Tarnwick") {}
  void OnAppOnly() { g_ran.push_back("app " + std::to_string(ID_APP_ONLY)); }
  DECLARE_COMMAND_TABLE()
};

// Registers the test resources (again after a reset) and returns their instance.
HINSTANCE TestResources();

// Each test: a fresh window layer, an application with the template, no script.
class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs File New and returns the frame.
  TestFrame* StartDocument();
  // Dispatches what is posted (menu and button commands) without waiting.
  void Pump();
  std::unique_ptr<TestApp> app;
};
