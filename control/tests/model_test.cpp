// The control core through the host: the model and its tables, the creation and
// destroy steps, the message table of the control procedure, help requests and
// the About box.
#include <cstring>
#include <string>
#include <vector>

#include "control/tests/control_fixture.h"
#include "platform/comm/comm.h"
#include "platform/win/resource.h"
#include "tests/support/tstcon_driver.h"

namespace ctest {
namespace {

// Position of every property name: the numbering the application relies on.
const char* const kNames[PROP_COUNT] = {
    "Name",
    "Break",
    "CDHolding",
    "CDTimeout",
    "CommID",
    "CommEvent",
    "CommPort",
    "CTSHolding",
    "CTSTimeout",
    "DSRHolding",
    "DSRTimeout",
    "DTREnable",
    "CommEvent",
    "Handshaking",
    "InBufferSize",
    "InBufferCount",
    "Index",
    "Input",
    "InputLen",
    "Interval",
    "InTimeOut",
    "LineInput",
    "hWnd",
    "NullDiscard",
    "OutBufferSize",
    "OutBufferCount",
    "Output",
    "ParityReplace",
    "PortOpen",
    "RThreshold",
    "RTSEnable",
    "Settings",
    "SThreshold",
    "Tag",
    "Left",
    "Top",
    "(About)",
    "Columns",
    "Rows",
    "FontName",
    "FontSize",
    "CursorRow",
    "CursorColumn",
    "ForeColor",
    "BackColor",
    "Disp",
    "Text",
    "Width",
    "Height",
    "Emulation",
    "AutoProcess",
    "Echo",
    "AutoSize",
    "AutoScroll",
    "FontBold",
    "FontUnderline",
    "CaptureFilename",
    "CaptureMode",
    "ScrollRows",
    "ScrollText",
    "FontItalic",
    "ColorFilter",
    "Download",
    "Upload",
    "XferStatus",
    "XferSourceFilename",
    "XferTransferred",
    "XferFileSize",
    "XferProtocol",
    "XferStatusDialog",
    "SelLength",
    "SelStart",
    "SelText",
    "XferMessage",
    "Backspace",
    "XferDestFilename",
    "Notification",
    "XferCarrierAbort",
    "TabStop",
    "FastScroll",
    "SmoothScroll",
    "CursorType",
    "KeyTranslation",
};

// The name lookup returns the first entry with a given name, and "CommEvent" stands at positions 5
// and 12. Position 12 is therefore skipped in the loop and checked afterwards by comparing its
// record pointer with that of the first entry.
TEST_F(ControlTest, ModelListsThePropertiesInTheirNumberedPositions) {
  const ModelInfo* info = VBGETMODELINFO(VB_VERSION);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->usVersion, VB_VERSION);
  // The identity of the pointer matters here: it makes the later checks on kControlModel hold for
  // the model the host is given. A null pointer ends the list after this single model.
  ASSERT_EQ(info->models[0], &kControlModel);
  EXPECT_EQ(info->models[1], nullptr);
  EXPECT_EQ(kControlModel.fl, 0x23u);
  EXPECT_EQ(kControlModel.cbCtlExtra, sizeof(ControlRecord));
  EXPECT_EQ(kControlModel.nValueProp, PROP_Input);

  for (int i = 0; i < PROP_COUNT; ++i) {
    if (i == PROP_CommEvent2) continue;   // the name finds its first entry
    EXPECT_EQ(vbhost::PropertyIndex(control, kNames[i]), i) << kNames[i];
  }
  EXPECT_EQ(kPropertyList[PROP_CommEvent2].record, kPropertyList[PROP_CommEvent].record);
  // The entry after the last property has neither a record nor a standard number, which marks the
  // end of the list. A property added to the list has to stay in front of it, and kNames needs the
  // name at the same position.
  EXPECT_EQ(kPropertyList[PROP_COUNT].record, nullptr);
  EXPECT_EQ(kPropertyList[PROP_COUNT].standard, 0);

  ASSERT_NE(kEventList[0].record, nullptr);
  EXPECT_STREQ(kEventList[0].record->name, "OnComm");
  // The control's own event takes position 0, so the standard events are shifted by one: position
  // 1 must hold StdEntry(0), position 2 StdEntry(1), and so on up to the empty end entry.
  for (int i = 1; i < kEventCount; ++i) EXPECT_EQ(kEventList[i].standard, StdEntry(uint16_t(i - 1)));
  EXPECT_EQ(kEventList[kEventCount].record, nullptr);
  EXPECT_EQ(kEventList[kEventCount].standard, 0);
}

// The fixture creates its control without applying the declared defaults, so these are the values
// that creation itself writes. Several differ from what a host sets afterwards: InBufferSize is
// 8192 here and 1024 once the defaults are applied.
TEST_F(ControlTest, CreationFillsTheRecord) {
// Builds one table row from a field name: the name as text for the failure message, a reader and
// the expected value. The lambda captures nothing, so it converts to the plain function pointer in
// Case, and widening to int64_t lets fields of different integer types share one table.
#define FIELD_IS(f, v)                                         \
  {                                                            \
#f, [](const ControlRecord& r) { return int64_t(r.f); }, v \
  }
  struct Case {
    const char* field;
    int64_t (*get)(const ControlRecord&);
    int64_t value;
  } cases[] = {
      FIELD_IS(baudCode, 9600),
      FIELD_IS(parityCode, 0),
      FIELD_IS(dataBits, 8),
      FIELD_IS(stopBitsCode, 0),
      FIELD_IS(receiveBacklog, 0),
      FIELD_IS(InBufferSize, 8192),
      FIELD_IS(OutBufferSize, 8192),
      FIELD_IS(CommPort, 1),
      FIELD_IS(Interval, 55),
      FIELD_IS(InTimeOut, 0),
      FIELD_IS(Handshaking, 0),
      FIELD_IS(DTREnable, -1),
      FIELD_IS(RTSEnable, -1),
      FIELD_IS(captureFile, -1),
      FIELD_IS(currentAttr, 0x1F),
      FIELD_IS(Width, 840),
      FIELD_IS(Height, 840),
      FIELD_IS(Notification, 0),
      FIELD_IS(reverseScreen, 0),
      FIELD_IS(reverseAttr, 0x70),
      FIELD_IS(normalAttr, 7),
      FIELD_IS(FastScroll, 1),
      FIELD_IS(autoWrap, 1),
      FIELD_IS(shiftIn, 1),
      FIELD_IS(g0Set, 1),
      FIELD_IS(g1Set, 1),
      FIELD_IS(Columns, 80),
      FIELD_IS(Rows, 25),
      FIELD_IS(ScrollRows, 0),
      FIELD_IS(cursorRow, 0),
      FIELD_IS(cursorCol, 0),
      FIELD_IS(PortOpen, 0),
      FIELD_IS(Emulation, 0),
      FIELD_IS(parityReplaceChar, 0),
      FIELD_IS(tabStopsSet, 0),
      FIELD_IS(font, IdFromHandle(GetStockObject(OEM_FIXED_FONT))),
  };
#undef FIELD_IS
  for (const Case& k : cases) EXPECT_EQ(k.get(*rec()), k.value) << k.field;
  // The stops fall on zero-based columns 7, 15, 23 and so on up to 127, sixteen in total. From
  // index 128 on an entry must be 0 even where the pattern would continue, as at 135.
  for (int i = 0; i < kTabStopCount; ++i)
    EXPECT_EQ(rec()->tabStops[i], (i % 8 == 7 && i < 128) ? 1 : 0) << "tab stop " << i;
  // The cell size follows from the font, so the test asks only for positive values and not for
  // exact ones.
  EXPECT_GT(rec()->charWidth, 0);
  EXPECT_GT(rec()->charHeight, 0);
}

// A second control is created with applyDefaults set, because the fixture's own control never
// receives the defaults. The expected values show the declared default replacing the one from
// creation, for example Interval going from 55 to 0 and RTSEnable from -1 to 0.
TEST_F(ControlTest, DeclaredDefaultsAsAHostAppliesThem) {
  HCTL placed = Create(false, true);
  ASSERT_NE(placed, 0u);
  struct Case {
    const char* name;
    int32_t value;
  } cases[] = {{"InBufferSize", 1024}, {"OutBufferSize", 512},   {"RTSEnable", 0},   {"Interval", 0}, {"DTREnable", -1},
               {"CommPort", 1},        {"XferCarrierAbort", -1}, {"Handshaking", 0}, {"Emulation", 0}};
  for (const Case& k : cases) {
    vbhost::Value v;
    ASSERT_EQ(vbhost::GetProperty(placed, k.name, &v), 0) << k.name;
    EXPECT_EQ(v.number, k.value) << k.name;
  }
  vbhost::Value v;
  ASSERT_EQ(vbhost::GetProperty(placed, "Settings", &v), 0);
  EXPECT_EQ(v.text, "9600,n,8,1");
  ASSERT_EQ(vbhost::GetProperty(placed, "ParityReplace", &v), 0);
  EXPECT_EQ(v.text, "");
  // The empty text is stored as -1, whereas creation alone leaves 0 in this field. Reading the
  // property back as "" would not show which of the two is stored, so the record is checked
  // directly.
  EXPECT_EQ(Rec(placed)->parityReplaceChar, -1);
  vbhost::DestroyControl(placed);
}

// The field has to tell 256 possible characters from "none", which is -1. If 0xFF were
// sign-extended on its way into the record it would become -1 too, and the second case would read
// back as an empty string.
TEST_F(ControlTest, ParityReplaceKeepsTheFirstCharacter) {
  ASSERT_EQ(SetText("ParityReplace", "?!"), 0);
  EXPECT_EQ(Str("ParityReplace"), "?");
  ASSERT_EQ(SetText("ParityReplace", "\xff"), 0);   // a byte 0xFF is a character, not "none"
  EXPECT_EQ(Str("ParityReplace"), "\xff");
  ASSERT_EQ(SetText("ParityReplace", ""), 0);
  EXPECT_EQ(Str("ParityReplace"), "");
  EXPECT_EQ(rec()->parityReplaceChar, -1);
}

TEST_F(ControlTest, FixedAnswers) {
  EXPECT_EQ(SendMessage(window(), WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  EXPECT_EQ(SendMessage(window(), WM_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(SendMessage(window(), WM_GETFONT, 0, 0), rec()->font);
  EXPECT_EQ(Str("(About)"), "Click on \"...\" for About Box");
  // Writing to this property reports success instead of an error, although the text it shows is a
  // fixed prompt.
  EXPECT_EQ(SetText("(About)", "ignored"), 0);
  for (WPARAM method : {3, 4, 5}) EXPECT_EQ(SendMessage(window(), HM_METHOD, method, 0), ERR_METHOD);
  EXPECT_NE(SendMessage(window(), HM_METHOD, 1, 0), ERR_METHOD);
}

// Resizing the screen or the window marks the control changed, except for the
// oldest hosts, which have no such operation.
TEST_F(ControlTest, OnlyNewerHostsAreToldOfChanges) {
  // The version is set before the control is created, so creation and the later changes run under
  // the same host version. The last pass leaves the older version in place, and the fixture's
  // TearDown puts VB_VERSION back.
  for (uint16_t version : {uint16_t(VB_VERSION), uint16_t(VB100_VERSION)}) {
    SCOPED_TRACE(version);
    vbhost::SetHostVersion(version);
    HCTL c = Create(false);
    ASSERT_NE(c, 0u);
    const int before = vbhost::ChangeCount(c);
    ASSERT_EQ(vbhost::SetProperty(c, "Emulation", vbhost::Value::Num(1)), 0);
    ASSERT_EQ(vbhost::SetProperty(c, "Columns", vbhost::Value::Num(40)), 0);
    const int afterResize = vbhost::ChangeCount(c);
    // The control was created at 640 by 400, so this is a real change of size; SWP_NOMOVE makes
    // the two zero coordinates irrelevant.
    SetWindowPos(HostControlWindow(c), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    const int afterSize = vbhost::ChangeCount(c);
    // For the oldest host one comparison spans both steps: a count still equal to the one taken
    // before the property changes shows that neither the screen resize nor the window resize was
    // reported.
    if (version == VB100_VERSION) {
      EXPECT_EQ(afterSize, before);
    } else {
      EXPECT_GT(afterResize, before);
      EXPECT_GT(afterSize, afterResize);
    }
    vbhost::DestroyControl(c);
  }
}

// The transfer is simulated by setting transferDirection in the record, so no port or file is
// needed. The same two messages are sent with the field set and then cleared, which ties the
// refusal to that field alone.
TEST_F(ControlTest, ControlMessagesAreRefusedDuringATransfer) {
  uint8_t buffer[8] = {'e', 'c', 'h', 'o'};
  ASSERT_EQ(Set("Emulation", 1), 0);
  ASSERT_EQ(Set("Echo", -1), 0);
  rec()->transferDirection = 2;
  EXPECT_EQ(SendMessage(window(), CM_INPUT, 8, reinterpret_cast<LPARAM>(buffer)), ERR_ACCESS);
  EXPECT_EQ(SendMessage(window(), CM_OUTPUT, 4, reinterpret_cast<LPARAM>(buffer)), ERR_ACCESS);
  // A refused output must also leave no echo. Row 0 is checked before the transfer ends, because
  // the accepted output below writes to the same row.
  EXPECT_EQ(Trimmed(0), "");
  rec()->transferDirection = 0;
  EXPECT_EQ(SendMessage(window(), CM_INPUT, 8, reinterpret_cast<LPARAM>(buffer)), 0);   // port closed
  EXPECT_EQ(SendMessage(window(), CM_OUTPUT, 4, reinterpret_cast<LPARAM>(buffer)), 0);
  EXPECT_EQ(Trimmed(0), "echo");   // echoed even though nothing could be sent
}

TEST_F(ControlTest, LoadedShowsTheIconOnlyInDesignMode) {
  // The window is made visible first, so that it is HM_LOADED that has to hide it. Without this
  // step a window that had never been shown would pass as well.
  ShowWindow(window(), SW_SHOW);
  SendMessage(window(), HM_LOADED, 0, 0);
  EXPECT_FALSE(IsWindowVisible(window()));

  HCTL design = Create(true);
  ASSERT_NE(design, 0u);
  // No HM_LOADED is sent by the test here: creating the control in design mode must be enough to
  // leave it visible.
  EXPECT_TRUE(IsWindowVisible(HostControlWindow(design)));
  vbhost::DestroyControl(design);
}

// ---- help -------------------------------------------------------------------------------

struct HelpCall {
  std::string file;
  UINT command;
  // This and the two fields below are filled only for HELP_MULTIKEY; for other commands they stay
  // zero or empty.
  uint16_t size;
  char letter;
  std::string keyword;
};

// Records the help calls made while a test runs instead of opening a help viewer. The hook
// captures this, so TearDown removes it before the fixture destroys the control and before the
// object itself goes away.
class HelpTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    win::SetHelpHook([this](const char* file, UINT command, const void* data) {
      HelpCall call{file, command, 0, 0, ""};
      if (command == HELP_MULTIKEY) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // The block is read by byte offset: a 16-bit size at 0, the letter at 2 and the keyword
        // from 3 up to its terminating zero. The text is copied into the call because the block
        // belongs to the caller.
        std::memcpy(&call.size, p, 2);
        call.letter = char(p[2]);
        call.keyword = reinterpret_cast<const char*>(p + 3);
      }
      calls.push_back(call);
    });
  }
  void TearDown() override {
    win::SetHelpHook(nullptr);
    ControlTest::TearDown();
  }
  // Packs the kind of item into the low byte and its number into the bits above: Ask(1,
  // PROP_CommPort), with CommPort at position 6, sends 0x0601.
  LRESULT Ask(int what, int item) { return SendMessage(window(), HM_HELP, WPARAM(what | item << 8), 0); }
  std::vector<HelpCall> calls;
};

// The letter selects the keyword table by kind: P for a property, V for an event, C for the
// control itself. The keyword is the prefix VIXCOMM followed by the item's name, or the prefix
// alone for the control.
TEST_F(HelpTest, KeywordsForPropertiesEventsAndTheControl) {
  struct Case {
    int what, item;
    char letter;
    const char* keyword;
  } cases[] = {
      {1, PROP_CommPort, 'P', "VIXCOMMCommPort"},
      {1, PROP_XferSourceFilename, 'P', "VIXCOMMXferSourceFilename"},
      {1, PROP_About, 'P', "VIXCOMM(About)"},
      {2, 0, 'V', "VIXCOMMOnComm"},
      {3, 0, 'C', "VIXCOMM"},
  };
  for (const Case& k : cases) {
    calls.clear();
    EXPECT_EQ(Ask(k.what, k.item), 0);
    ASSERT_EQ(calls.size(), 1u) << k.keyword;
    EXPECT_EQ(calls[0].file, "ctrlref.hlp");
    EXPECT_EQ(calls[0].command, UINT(HELP_MULTIKEY));
    EXPECT_EQ(calls[0].letter, k.letter);
    EXPECT_EQ(calls[0].keyword, k.keyword);
    // The size counts the whole block: two bytes of size, one letter, the keyword and its
    // terminating zero. For "VIXCOMM" that is 7 + 4 = 11.
    EXPECT_EQ(calls[0].size, std::strlen(k.keyword) + 4);
  }
}

TEST_F(HelpTest, HostItemsGoToTheHost) {
  Ask(1, PROP_Name);   // the host's own properties: default processing, its own help file
  Ask(1, PROP_FontSize);
  EXPECT_EQ(Ask(2, 6), 0);   // a standard event: nothing at all
  Ask(4, 0);
  // Four requests give two calls. The two properties account for them, so neither the standard
  // event nor kind 4 may add one.
  ASSERT_EQ(calls.size(), 2u);
  for (const HelpCall& call : calls) {
    EXPECT_NE(call.file, "ctrlref.hlp");
    EXPECT_NE(call.command, UINT(HELP_MULTIKEY));
  }
}

// ---- About box ----------------------------------------------------------------------------

TEST_F(ControlTest, AboutPopupRunsTheDialogOnceShown) {
  std::vector<std::string> dialogs;
  std::string version;
  bool pictureDrawn = false;
  // The hook runs while the messages are dispatched below and stores its findings in the locals it
  // captures by reference, so it is removed again before they go out of scope.
  win::SetDialogHook([&](HWND dialog, const char* name) {
    dialogs.push_back(name);
    version = GetWindowText(GetDlgItem(dialog, 2001));
    HWND button = GetDlgItem(dialog, 1000);
    DRAWITEMSTRUCT item{};
    item.CtlID = 1000;
    item.hwndItem = button;
    item.hDC = GetDC(button);
    // The rectangle starts at 3, 4 and not at the origin, so a bitmap found at that point shows
    // that drawing follows the item's rectangle. Clearing the recorded operations next keeps
    // earlier painting of the button out of the search.
    item.rcItem = RECT{3, 4, 40, 40};
    win::ClearOps(button);
    pictureDrawn = ABOUTDLGPROC(dialog, WM_DRAWITEM, 1000, reinterpret_cast<LPARAM>(&item));
    if (win::Surface* s = win::WindowSurface(button)) {
      bool found = false;
      for (const win::DrawOp& op : s->ops) found |= op.kind == win::DrawOp::Bitmap && op.x == 3 && op.y == 4;
      // Both conditions must hold: the dialog procedure reported the message as handled, and the
      // bitmap was drawn at the expected place.
      pictureDrawn &= found;
    }
    ReleaseDC(button, item.hDC);
  });

  HWND popup = HandleFromId<HWND>(uint32_t(SendMessage(window(), HM_PROPERTYPOPUP, PROP_About, 0)));
  ASSERT_TRUE(IsWindow(popup));
  EXPECT_FALSE(IsWindowVisible(popup));
  EXPECT_EQ(SendMessage(window(), HM_PROPERTYPOPUP, PROP_About, 0), 0);   // one at a time
  // Neither creating the popup nor asking for a second one may run the dialog; that has to wait
  // until the popup is shown.
  EXPECT_TRUE(dialogs.empty());

  ShowWindow(popup, SW_SHOWNA);
  // The queue is emptied after showing the popup, so a dialog that is started by a posted message
  // has run before the results are compared.
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  win::SetDialogHook(nullptr);
  EXPECT_EQ(dialogs, std::vector<std::string>{"AboutDlg"});
  EXPECT_EQ(version, "Version 2.10.006");
  EXPECT_TRUE(pictureDrawn);

  // Closing the popup must also free the place it held: the same request that returned 0 while it
  // existed has to give a new window now.
  SendMessage(popup, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(popup));
  HWND again = HandleFromId<HWND>(uint32_t(SendMessage(window(), HM_PROPERTYPOPUP, PROP_About, 0)));
  EXPECT_TRUE(IsWindow(again));
  SendMessage(again, WM_CLOSE, 0, 0);
}

TEST_F(ControlTest, OtherPropertyPopupsAreTheHosts) {
  EXPECT_EQ(SendMessage(window(), HM_PROPERTYPOPUP, PROP_Settings, 0), 0);
}

// ---- destroy --------------------------------------------------------------------------------

// The simulated driver drops the lines when a port closes, so only the closing
// itself and the release of everything the control held can be seen here.
TEST(ControlDestroy, ClosesAnOpenPort) {
  // This test does not use the fixture, so it registers and creates the control itself. The
  // directory and the port mapping are set up before the port is opened. Port 1 is mapped because
  // creation sets CommPort to 1 and the test leaves it so.
  tt::WinDir dir;
  setenv("TARNWICK_WINDIR", dir.path().c_str(), 1);
  dir.MapPort(1, "sim:destroy");
  comm::SimLine* line = comm::CreateSimLine("destroy");
  RegisterQuorrelOnce();
  HCTL control = vbhost::CreateControl("VixComm", nullptr, false, 0, 0, 640, 400);
  ASSERT_NE(control, 0u);
  // The screen and the ten scroll-back rows are there to give the destroy step more to release
  // than the port.
  ASSERT_EQ(vbhost::SetProperty(control, "Emulation", vbhost::Value::Num(1)), 0);
  ASSERT_EQ(vbhost::SetProperty(control, "ScrollRows", vbhost::Value::Num(10)), 0);
  ASSERT_EQ(vbhost::SetProperty(control, "PortOpen", vbhost::Value::Num(-1)), 0);
  ASSERT_TRUE(comm::SimIsOpen(line));
  ASSERT_NE(Rec(control)->timerId, 0);
  // The window handle is fetched while the control still exists, since it is needed after the
  // destroy to check that the window has gone.
  HWND window = HostControlWindow(control);
  vbhost::DestroyControl(control);
  EXPECT_FALSE(comm::SimIsOpen(line));
  EXPECT_FALSE(IsWindow(window));
  // The simulated line outlives the control on purpose: it is queried after the destroy, and only
  // then removed.
  comm::DestroySimLine(line);
  unsetenv("TARNWICK_WINDIR");
}

}   // namespace
}   // namespace ctest
