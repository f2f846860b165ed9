// The host against a small control model defined here: a property of each
// routing, the standard properties and events, and a control procedure that
// records what reaches it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vbhost/host.h"
#include "platform/vbhost/vbapi.h"
#include "platform/win/resource.h"
#include "platform/win/win.h"
#include "platform/win/winhooks.h"

namespace {

// Record the host stores into by offset and the tests read directly through rec(). AT narrows
// offsets to uint8_t, so a field named in a property must start below 256; the last two fields are
// the control procedure's own notes.
struct FakeRecord {
  int16_t shortField;   // at offset 0: position 0 is a real field too
  int32_t longField;
  int16_t readOnly;
  HSZ str;
  int16_t flag;
  int32_t width;
  int16_t fallback;
  int16_t mode;
  HSZ label;
  // what the control saw while handling a write
  int32_t seenLong;
  char seenStr[32];
};

PropertyRecord Prop(const char* name, uint32_t flags, uint8_t offset = 0, intptr_t def = 0) {
  return PropertyRecord{name, flags, offset, 0, def, nullptr, 0};
}

#define AT(f) uint8_t(offsetof(FakeRecord, f))
const PropertyRecord kShort = Prop("Short", DT_SHORT | PF_fGetData | PF_fSetData, AT(shortField));
// With PF_fSetMsg beside PF_fSetData the host stores first and then sends HM_SETPROPERTY; seenLong
// records what the field held at that moment.
const PropertyRecord kLong = Prop("Long", DT_LONG | PF_fGetData | PF_fSetData | PF_fSetMsg, AT(longField));
const PropertyRecord kMsg = Prop("Msg", DT_SHORT | PF_fGetMsg | PF_fSetMsg);
const PropertyRecord kReadOnly = Prop("ReadOnly", DT_SHORT | PF_fGetData | PF_fSetData | PF_fNoRuntimeW, AT(readOnly));
const PropertyRecord kWriteOnly = Prop("WriteOnly", DT_LONG | PF_fSetMsg | PF_fNoRuntimeR);
const PropertyRecord kStr = Prop("Str", DT_HSZ | PF_fGetData | PF_fSetData | PF_fSetMsg, AT(str));
const PropertyRecord kStrMsg = Prop("StrMsg", DT_HSZ | PF_fGetMsg | PF_fSetMsg);
const PropertyRecord kCounted = Prop("Counted", DT_HLSTR | PF_fGetMsg | PF_fSetMsg);
const PropertyRecord kFlag = Prop("Flag", DT_BOOL | PF_fGetData | PF_fSetData, AT(flag));
const PropertyRecord kWidth = Prop("Width", DT_XPOS | PF_fGetData | PF_fSetData, AT(width));
// The offset is given although no data flag is set: the host sends messages, FakeProc passes them
// on, and HostDefaultProc then uses the offset to serve the field.
const PropertyRecord kFallback = Prop("Fallback", DT_SHORT | PF_fGetMsg | PF_fSetMsg, AT(fallback));
const PropertyRecord kMode = Prop("Mode", DT_ENUM | PF_fGetData | PF_fSetData | PF_fDefVal, AT(mode), 2);
// For a string property the default is a pointer to its text, carried in the integer parameter;
// the host applies it when creation asks for defaults.
const PropertyRecord kLabel =
    Prop("Label", DT_HSZ | PF_fGetData | PF_fSetData | PF_fDefVal, AT(label), reinterpret_cast<intptr_t>("hello"));
#undef AT

// Positions in kProperties, sent as wp in the property messages, so the two lists must match entry
// for entry. P_Name is 0 and P_Tag 24, and a test relies on Tag being the last entry before the
// end marker.
enum : uint16_t {
  P_Name,
  P_Short,
  P_Long,
  P_Msg,
  P_ReadOnly,
  P_WriteOnly,
  P_Str,
  P_StrMsg,
  P_Counted,
  P_Flag,
  P_Width,
  P_Fallback,
  P_Mode,
  P_Label,
  P_Index,
  P_hWnd,
  P_Left,
  P_Top,
  P_FontName,
  P_FontSize,
  P_FontBold,
  P_FontItalic,
  P_FontUnderline,
  P_TabStop,
  P_Tag,
};
const PropertyEntry kProperties[] = {
    {nullptr, StdEntry(IPROP_STD_NAME)},
    {&kShort, 0},
    {&kLong, 0},
    {&kMsg, 0},
    {&kReadOnly, 0},
    {&kWriteOnly, 0},
    {&kStr, 0},
    {&kStrMsg, 0},
    {&kCounted, 0},
    {&kFlag, 0},
    {&kWidth, 0},
    {&kFallback, 0},
    {&kMode, 0},
    {&kLabel, 0},
    {nullptr, StdEntry(IPROP_STD_INDEX)},
    {nullptr, StdEntry(IPROP_STD_HWND)},
    {nullptr, StdEntry(IPROP_STD_LEFT)},
    {nullptr, StdEntry(IPROP_STD_TOP)},
    {nullptr, StdEntry(IPROP_STD_FONTNAME)},
    {nullptr, StdEntry(IPROP_STD_FONTSIZE)},
    {nullptr, StdEntry(IPROP_STD_FONTBOLD)},
    {nullptr, StdEntry(IPROP_STD_FONTITALIC)},
    {nullptr, StdEntry(IPROP_STD_FONTUNDER)},
    {nullptr, StdEntry(IPROP_STD_TABSTOP)},
    {nullptr, StdEntry(IPROP_STD_TAG)},
    {nullptr, 0},
};

const EventRecord kPing{"Ping", 0, 0, nullptr, "", 1};
// HostFireEvent takes a position in this list: 0 is Ping, 1 the standard Click.
const EventEntry kEvents[] = {
    {&kPing, 0},
    {nullptr, StdEntry(IEVENT_STD_CLICK)},
    {nullptr, StdEntry(IEVENT_STD_DBLCLICK)},
    {nullptr, StdEntry(IEVENT_STD_GOTFOCUS)},
    {nullptr, StdEntry(IEVENT_STD_KEYDOWN)},
    {nullptr, StdEntry(IEVENT_STD_KEYPRESS)},
    {nullptr, StdEntry(IEVENT_STD_KEYUP)},
    {nullptr, StdEntry(IEVENT_STD_LOSTFOCUS)},
    {nullptr, StdEntry(IEVENT_STD_MOUSEDOWN)},
    {nullptr, StdEntry(IEVENT_STD_MOUSEMOVE)},
    {nullptr, StdEntry(IEVENT_STD_MOUSEUP)},
    {nullptr, 0},
};

// What the fake control saw and holds outside its record.
struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
// FakeProc is a plain function with no access to the fixture, so it reaches this through g_fake.
// Each test has a fresh one.
struct FakeState {
  std::vector<Seen> messages;
  bool zeroAtCreate = false;
  int16_t msgValue = 0;
  int32_t writeOnly = 0;
  std::string strMsg;
  std::string counted;         // what the last Counted write carried
  uint32_t countedArg = 0;     // its handle, when it came as one
  std::string countedResult;   // what a Counted read returns
  bool countedResultIsText = false;
  uint32_t lastResult = 0;       // the string handle a read returned
  std::vector<uint16_t> fonts;   // WM_SETFONT word parameters
};
// Must point at a live FakeState whenever a control can receive a message, since FakeProc records
// every message through it.
FakeState* g_fake = nullptr;

LRESULT FakeProc(HCTL control, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* rec = static_cast<FakeRecord*>(HostControlData(control));
  g_fake->messages.push_back({msg, wp, lp});
  switch (msg) {
    case WM_CREATE: {
      static const FakeRecord zero{};
      g_fake->zeroAtCreate = memcmp(rec, &zero, sizeof zero) == 0;
      break;
    }
    case WM_SETFONT:
      g_fake->fonts.push_back(wp);
      break;
    case HM_GETPROPERTY:
      switch (wp) {
        case P_Msg:
          *reinterpret_cast<int16_t*>(lp) = g_fake->msgValue;
          return 0;
        case P_StrMsg:
          // The handle is kept so that a test can check, after the read, that the host has freed
          // it.
          g_fake->lastResult = HostMakeString(uint16_t(control >> 16), g_fake->strMsg.c_str());
          *reinterpret_cast<HSZ*>(lp) = g_fake->lastResult;
          return 0;
        case P_Counted:
          g_fake->lastResult =
              g_fake->countedResultIsText
                  ? HostMakeString(uint16_t(control >> 16), g_fake->countedResult.c_str())
                  : HostMakeCountedString(g_fake->countedResult.data(), uint16_t(g_fake->countedResult.size()));
          *reinterpret_cast<uint32_t*>(lp) = g_fake->lastResult;
          return 0;
      }
      break;
    case HM_SETPROPERTY:
      switch (wp) {
        case P_Long:
          rec->seenLong = rec->longField;
          return 0;
        case P_Msg:
          // Refusing before the assignment keeps the earlier value: after 5, a write of -2 returns
          // 380 and a read still gives 5.
          if (int16_t(lp) < 0) return 380;
          g_fake->msgValue = int16_t(lp);
          return 0;
        case P_WriteOnly:
          g_fake->writeOnly = int32_t(lp);
          return 0;
        case P_Str:
          // The host has already put the new handle in rec->str and also passes the text in lp;
          // 999 reports that the two differ. Copying at most 31 characters leaves the last byte of
          // the zeroed array as NUL.
          strncpy(rec->seenStr, HostStringText(rec->str), sizeof rec->seenStr - 1);
          return strcmp(reinterpret_cast<const char*>(lp), rec->seenStr) == 0 ? 0 : 999;
        case P_StrMsg:
          g_fake->strMsg = reinterpret_cast<const char*>(lp);
          return 0;
        case P_Counted:
          // The oldest host passes NUL-terminated text in lp, a later one a counted-string handle,
          // whose length must be asked for because the bytes can contain NULs.
          if (HostVersion() == VB100_VERSION) {
            g_fake->counted = reinterpret_cast<const char*>(lp);
          } else {
            g_fake->countedArg = uint32_t(lp);
            g_fake->counted.assign(HostCountedText(HLSTR(lp)), HostCountedLength(HLSTR(lp)));
          }
          return 0;
      }
      break;
  }
  return HostDefaultProc(control, w, msg, wp, lp);
}

const ControlModelRecord kModel{
    VB_VERSION,  MODEL_fFocusOk,
    FakeProc,    0,
    0,           uint16_t(sizeof(FakeRecord)),
    0,           "Fake",
    "FakeModel", nullptr,
    kProperties, kEvents,
    0,           0,
    0,           0,
};

LRESULT FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(w, msg, wp, lp); }

// Each test starts with a form and a run-mode control on it, made without declared defaults.
// Events reach the test through a handler that records the name and can destroy the control.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = &fake;
    // The window class and the model stay registered for the whole process, so one successful
    // registration serves all tests. The flag is set after both calls succeed.
    static bool registered = false;
    if (!registered) {
      ASSERT_TRUE(HostRegisterModel(nullptr, &kModel));
      WNDCLASS wc{};
      wc.lpfnWndProc = FormProc;
      wc.lpszClassName = "HostTestForm";
      ASSERT_TRUE(RegisterClass(&wc));
      registered = true;
    }
    // The version is shared by the whole host and CountedStrings changes it, so each test sets it
    // back.
    vbhost::SetHostVersion(VB_VERSION);
    vbhost::SetEventHandler([this](HCTL c, const std::string& name) {
      // Recorded before the destruction, so the event that ends the control is still in the list.
      events.push_back(name);
      if (name == destroyOn) vbhost::DestroyControl(c);
    });
    form = CreateWindow("HostTestForm", "form", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, 0, nullptr, nullptr);
    ASSERT_TRUE(form);
    control = Create();
  }
  // Runs also after tests that destroyed the control themselves. g_fake is cleared last because
  // destroying a control sends WM_DESTROY through FakeProc; other controls a test left behind go
  // with the form.
  void TearDown() override {
    vbhost::DestroyControl(control);
    DestroyWindow(form);
    vbhost::SetEventHandler(nullptr);
    win::SetHelpHook(nullptr);
    g_fake = nullptr;
  }
  HCTL Create(bool design = false, bool defaults = false) {
    HCTL c = vbhost::CreateControl("FakeModel", form, design, 0, 0, 100, 50, defaults);
    EXPECT_NE(c, 0u);
    return c;
  }
  FakeRecord* rec() { return static_cast<FakeRecord*>(HostControlData(control)); }
  HWND window() { return HostControlWindow(control); }
  int Count(UINT msg, WPARAM wp) {
    int n = 0;
    for (auto& s : fake.messages) n += s.msg == msg && s.wp == wp;
    return n;
  }
  ERR Set(const char* name, const vbhost::Value& v) { return vbhost::SetProperty(control, name, v); }
  vbhost::Value Get(const char* name, ERR expected = 0) {
    vbhost::Value v;
    EXPECT_EQ(vbhost::GetProperty(control, name, &v), expected) << name;
    return v;
  }

  FakeState fake;
  HWND form = nullptr;
  HCTL control = 0;
  std::vector<std::string> events;
  std::string destroyOn;
};

using vbhost::Value;

TEST_F(HostTest, CreationGivesAZeroedRecordAndWindowAndDestructionTakesBoth) {
  ASSERT_FALSE(fake.messages.empty());
  EXPECT_EQ(fake.messages.front().msg, UINT(WM_CREATE));
  EXPECT_TRUE(fake.zeroAtCreate);
  // Kept before the control goes: afterwards HostControlWindow returns null for its handle.
  HWND w = window();
  ASSERT_TRUE(IsWindow(w));
  EXPECT_EQ(GetParent(w), form);
  EXPECT_EQ(HostControlFromWindow(w), control);
  EXPECT_EQ(HostControlFromWindow(form), 0u);

  HCTL second = Create();
  EXPECT_NE(second, control);
  EXPECT_NE(HIWORD(second), HIWORD(control));   // distinct owner segments
  vbhost::DestroyControl(second);
  EXPECT_EQ(fake.messages.back().msg, UINT(WM_DESTROY));
  HCTL third = Create();
  EXPECT_NE(third, second);   // handles are not reused

  vbhost::DestroyControl(control);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(HostControlFromWindow(w), 0u);
  EXPECT_EQ(HostControlData(control), nullptr);
  EXPECT_EQ(HostControlWindow(control), nullptr);

  // A window destroyed with its parent takes the control with it.
  HWND w3 = HostControlWindow(third);
  DestroyWindow(form);
  EXPECT_FALSE(vbhost::ControlExists(third));
  EXPECT_EQ(HostControlFromWindow(w3), 0u);
  // TearDown destroys a form, so it gets a new one in place of the one just destroyed.
  form = CreateWindow("HostTestForm", "form", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, 0, nullptr, nullptr);
}

TEST_F(HostTest, AccessBitsRouteReadsAndWrites) {
  // Each row is one write followed by one read. A write refused by the host sends the control no
  // message, so ReadOnly reads back 0, not 3. A failed read has no value to compare.
  struct Case {
    const char* name;
    int32_t value;
    ERR setError;
    int setMessages;   // HM_SETPROPERTY the control received
    ERR getError;
    int32_t got;
    int getMessages;   // HM_GETPROPERTY the control received
  } cases[] = {
      {"Short", -7, 0, 0, 0, -7, 0},          // field only, both ways
      {"Long", 100000, 0, 1, 0, 100000, 0},   // stored, then the message
      {"Msg", 5, 0, 1, 0, 5, 1},              // messages only
      {"Flag", -1, 0, 0, 0, -1, 0},
      {"Width", 1234, 0, 0, 0, 1234, 0},
      {"ReadOnly", 3, ERR_HOST_READONLY, 0, 0, 0, 0},
      {"WriteOnly", 9, 0, 1, ERR_HOST_WRITEONLY, 0, 0},
  };
  // By name, then by the index the name gives: the same routes.
  for (bool byIndex : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (byIndex ? " by index" : " by name"));
      int index = vbhost::PropertyIndex(control, c.name);
      ASSERT_GE(index, 0);
      fake.messages.clear();
      Value in = Value::Num(c.value), v;
      EXPECT_EQ(byIndex ? vbhost::SetPropertyAt(control, index, in) : Set(c.name, in), c.setError);
      EXPECT_EQ(Count(HM_SETPROPERTY, WPARAM(index)), c.setMessages);
      EXPECT_EQ(byIndex ? vbhost::GetPropertyAt(control, index, &v) : vbhost::GetProperty(control, c.name, &v),
                c.getError);
      if (!c.getError) {
        EXPECT_EQ(v.kind, Value::Number);
        EXPECT_EQ(v.number, c.got);
      }
      EXPECT_EQ(Count(HM_GETPROPERTY, WPARAM(index)), c.getMessages);
    }
  }
  EXPECT_EQ(rec()->shortField, -7);
  EXPECT_EQ(rec()->seenLong, 100000);   // the handler saw the stored value
  EXPECT_EQ(fake.writeOnly, 9);
  EXPECT_EQ(rec()->readOnly, 0);

  // The control's error comes back; the message-only value stays.
  EXPECT_EQ(Set("Msg", Value::Num(-2)), 380);
  EXPECT_EQ(Get("Msg").number, 5);
  // 16-bit values travel sign-extended in the low word.
  fake.messages.clear();
  // 0x12345 is cut to 0x2345, which is positive as a 16-bit number and so accepted; 0xFFFF below
  // becomes -1 and takes the control's negative branch, 380.
  Set("Msg", Value::Num(0x12345));
  EXPECT_EQ(fake.messages.back().lp, LPARAM(0x2345));
  EXPECT_EQ(Set("Msg", Value::Num(0xFFFF)), 380);
}

TEST_F(HostTest, DesignModeLiftsTheRunTimeRestrictions) {
  // HostMode follows the latest creation here: a design control turns it to MODE_DESIGN, and the
  // run-mode one made below turns it back.
  HCTL designed = Create(true);
  EXPECT_EQ(HostMode(), MODE_DESIGN);
  EXPECT_EQ(vbhost::SetProperty(designed, "ReadOnly", Value::Num(4)), 0);
  Value v;
  EXPECT_EQ(vbhost::GetProperty(designed, "ReadOnly", &v), 0);
  EXPECT_EQ(v.number, 4);
  EXPECT_EQ(vbhost::SetProperty(designed, "Name", Value::Str("Fake7")), 0);
  EXPECT_EQ(vbhost::GetProperty(designed, "Name", &v), 0);
  EXPECT_EQ(v.text, "Fake7");
  vbhost::DestroyControl(designed);
  Create(false);
  EXPECT_EQ(HostMode(), MODE_RUN);
  EXPECT_EQ(Set("Name", Value::Str("x")), ERR_HOST_READONLY);
  EXPECT_EQ(Get("Name").text, "Fake");
}

TEST_F(HostTest, NamesAreCaseInsensitiveAndBadNamesOrKindsGive422) {
  EXPECT_EQ(Set("sHoRt", Value::Num(11)), 0);
  EXPECT_EQ(Get("SHORT").number, 11);
  EXPECT_EQ(Set("fontname", Value::Str("Courier")), 0);
  EXPECT_EQ(Get("FONTNAME").text, "Courier");

  Get("Nope", ERR_HOST_NOSUCHPROP);
  EXPECT_EQ(Set("Nope", Value::Num(1)), ERR_HOST_NOSUCHPROP);
  EXPECT_EQ(Set("", Value::Num(1)), ERR_HOST_NOSUCHPROP);
  // A string isn't converted even when it holds digits; the kind must suit the property's type.
  EXPECT_EQ(Set("Short", Value::Str("12")), ERR_HOST_NOSUCHPROP);
  EXPECT_EQ(Set("Str", Value::Num(5)), ERR_HOST_NOSUCHPROP);
  EXPECT_EQ(Set("Counted", Value::Flt(1.5)), ERR_HOST_NOSUCHPROP);
  EXPECT_EQ(Set("FontSize", Value::Str("big")), ERR_HOST_NOSUCHPROP);
  EXPECT_EQ(Set("Tag", Value::Num(3)), ERR_HOST_NOSUCHPROP);
  EXPECT_EQ(rec()->shortField, 11);   // refused writes change nothing
  // An index outside the list, the end marker's included, is no property either;
  // a standard property by index is served as by name.
  int tag = vbhost::PropertyIndex(control, "Tag");   // the last entry
  Value v;
  // tag is 24, so 25 is the end marker and 26 lies past the list.
  for (int index : {-1, tag + 1, tag + 2, 1000}) {
    EXPECT_EQ(vbhost::GetPropertyAt(control, index, &v), ERR_HOST_NOSUCHPROP) << index;
    EXPECT_EQ(vbhost::SetPropertyAt(control, index, Value::Str("x")), ERR_HOST_NOSUCHPROP) << index;
  }
  EXPECT_EQ(vbhost::SetPropertyAt(control, tag, Value::Str("tagged")), 0);
  EXPECT_EQ(Get("Tag").text, "tagged");
  EXPECT_EQ(vbhost::SetPropertyAt(control, tag, Value::Num(3)), ERR_HOST_NOSUCHPROP);
  // A real for an integer property is rounded.
  EXPECT_EQ(Set("Short", Value::Flt(2.6)), 0);
  EXPECT_EQ(rec()->shortField, 3);
}

TEST_F(HostTest, StoredStringsAreHostStringsAndResultsAreFreedAfterReading) {
  EXPECT_EQ(Set("Str", Value::Str("first")), 0);   // the handler checks field against argument
  // Storing a new string makes the host free the one the field held, and this saved handle is how
  // the test sees that.
  HSZ first = rec()->str;
  EXPECT_STREQ(HostStringText(first), "first");
  EXPECT_EQ(Set("Str", Value::Str("second")), 0);
  EXPECT_STREQ(rec()->seenStr, "second");
  EXPECT_EQ(HostStringText(first), nullptr);   // the old one was freed
  EXPECT_EQ(Get("Str").text, "second");
  EXPECT_NE(HostStringText(rec()->str), nullptr);   // reading a field keeps it

  EXPECT_EQ(Set("StrMsg", Value::Str("via message")), 0);
  // Unlike the field read above, this result was made for the one call, so the host takes the text
  // and frees the handle.
  EXPECT_EQ(Get("StrMsg").text, "via message");
  EXPECT_EQ(HostStringText(fake.lastResult), nullptr);

  // Destroying the control frees what the host stored for it.
  HSZ stored = rec()->str;
  // The string's handle had to be saved before this call, after which HostControlData gives null
  // for the control.
  vbhost::DestroyControl(control);
  EXPECT_EQ(HostStringText(stored), nullptr);
}

class CountedStrings : public HostTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(CountedStrings, KeepTheirNulBytesUnlessTheHostIsTheOldest) {
  bool oldest = GetParam() == VB100_VERSION;
  // SetUp has already chosen VB_VERSION, so the parameter must be applied here, before the first
  // write.
  vbhost::SetHostVersion(GetParam());
  EXPECT_EQ(HostVersion(), GetParam());
  // The explicit length 4 keeps the bytes after the inner NUL; without it the string would be just
  // "a".
  const std::string bytes("a\0b\xff", 4);
  EXPECT_EQ(Set("Counted", Value::Str(bytes)), 0);
  EXPECT_EQ(fake.counted, oldest ? std::string("a") : bytes);
  if (!oldest) {
    EXPECT_EQ(HostCountedText(fake.countedArg), nullptr);   // freed after the call
  }

  // A result is read by its own kind, whatever the host version.
  fake.countedResult = std::string("x\0y", 3);
  // As a counted string, all three bytes come back under both versions. As text, the result stops
  // at the NUL and gives "x".
  fake.countedResultIsText = false;
  EXPECT_EQ(Get("Counted").text, std::string("x\0y", 3));
  EXPECT_EQ(HostCountedText(fake.lastResult), nullptr);
  fake.countedResultIsText = true;
  EXPECT_EQ(Get("Counted").text, "x");
  EXPECT_EQ(HostStringText(fake.lastResult), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Versions, CountedStrings, ::testing::Values(VB_VERSION, VB100_VERSION));

TEST_F(HostTest, EveryFontPropertyWriteHandsTheControlANewFont) {
  Value size = Get("FontSize");
  EXPECT_EQ(size.kind, Value::Real);
  EXPECT_GT(size.real, 0);
  EXPECT_FALSE(Get("FontName").text.empty());

  EXPECT_EQ(Set("FontName", Value::Str("Courier")), 0);
  EXPECT_EQ(Set("FontSize", Value::Flt(12)), 0);
  EXPECT_EQ(Set("FontBold", Value::Num(1)), 0);
  EXPECT_EQ(Set("FontItalic", Value::Num(-1)), 0);
  EXPECT_EQ(Set("FontUnderline", Value::Num(-1)), 0);
  // Five writes give five WM_SETFONT messages, so creation sent none. The last font carries all
  // five settings, which shows that each new font builds on the earlier writes.
  ASSERT_EQ(fake.fonts.size(), 5u);
  LOGFONT lf{};
  ASSERT_TRUE(GetObjectFont(HandleFromId<HFONT>(fake.fonts.back()), &lf));
  EXPECT_STREQ(lf.lfFaceName, "Courier");
  EXPECT_EQ(lf.lfHeight, -16);   // 12 points at 15 twips per pixel
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 1);
  // Replaced fonts are deleted.
  LOGFONT old{};
  EXPECT_FALSE(GetObjectFont(HandleFromId<HFONT>(fake.fonts.front()), &old));

  EXPECT_EQ(Get("FontSize").real, 12.0);
  // FontBold was written as 1 and reads back as -1, the host's value for true.
  EXPECT_EQ(Get("FontBold").number, -1);
  EXPECT_EQ(Set("FontBold", Value::Num(0)), 0);
  ASSERT_TRUE(GetObjectFont(HandleFromId<HFONT>(fake.fonts.back()), &lf));
  EXPECT_EQ(lf.lfWeight, 400);
}

TEST_F(HostTest, PositionAndWindowPropertiesComeFromTheWindow) {
  // At 15 twips per pixel, 150 is 10 pixels and 300 is 20.
  EXPECT_EQ(Set("Left", Value::Num(150)), 0);
  EXPECT_EQ(Set("Top", Value::Num(300)), 0);
  RECT r{};
  GetWindowRect(window(), &r);
  POINT p{r.left, r.top};
  // GetWindowRect gives screen coordinates, whereas Left and Top count from the form's client
  // area.
  ScreenToClient(form, &p);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
  EXPECT_EQ(Get("Left").number, 150);
  EXPECT_EQ(Get("Top").number, 300);
  EXPECT_EQ(Get("hWnd").number, int32_t(IdFromHandle(window())));
  EXPECT_EQ(Set("hWnd", Value::Num(1)), ERR_HOST_READONLY);
  EXPECT_EQ(Set("Tag", Value::Str("any text")), 0);
  EXPECT_EQ(Get("Tag").text, "any text");
  EXPECT_EQ(Get("TabStop").number, -1);
}

TEST_F(HostTest, DeclaredDefaultsApplyOnlyWhenAsked) {
  EXPECT_EQ(rec()->mode, 0);
  EXPECT_EQ(rec()->label, 0u);
  vbhost::DestroyControl(control);
  // Stored in control so that rec(), Get and TearDown work on the new one.
  control = Create(false, true);
  EXPECT_EQ(rec()->mode, 2);
  EXPECT_EQ(Get("Label").text, "hello");
}

TEST_F(HostTest, DefaultProcedureServesFieldsTheControlPassesOn) {
  EXPECT_EQ(Set("Fallback", Value::Num(42)), 0);
  EXPECT_EQ(rec()->fallback, 42);
  rec()->fallback = -9;
  EXPECT_EQ(Get("Fallback").number, -9);
  // Fields the host stores itself are not stored again by the default procedure.
  int32_t slot = 0;
  // Short has PF_fSetData, so this direct call returns 0 and leaves the field at 0 instead of 77.
  EXPECT_EQ(HostDefaultProc(control, window(), HM_SETPROPERTY, P_Short, 77), 0);
  EXPECT_EQ(rec()->shortField, 0);
  EXPECT_EQ(HostDefaultProc(control, window(), HM_GETPROPERTY, P_Width, LPARAM(&slot)), 0);
  EXPECT_EQ(HostDefaultProc(control, window(), HM_METHOD, 3, 0), 0);
}

TEST_F(HostTest, HelpForAStandardPropertyUsesTheHostsHelpFile) {
  std::vector<std::string> calls;
  win::SetHelpHook([&](const char* file, UINT command, const void* data) {
    calls.push_back(std::string(file) + "|" + std::to_string(command) + "|" +
                    (command == HELP_KEY ? static_cast<const char*>(data) : ""));
  });
  // With 1 in the low byte, the byte above it is the property's position: FontName at 18 gives
  // 0x1201. The control's own Short and the value 3 cause no help call.
  EXPECT_EQ(HostDefaultProc(control, window(), HM_HELP, WPARAM(1 | (P_FontName << 8)), 0), 0);
  EXPECT_EQ(HostDefaultProc(control, window(), HM_HELP, WPARAM(1 | (P_Short << 8)), 0), 0);
  EXPECT_EQ(HostDefaultProc(control, window(), HM_HELP, WPARAM(3), 0), 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "quorrel.hlp|" + std::to_string(HELP_KEY) + "|FontName");
}

TEST_F(HostTest, FiredEventsRunTheHandlerBeforeReturning) {
  EXPECT_EQ(HostFireEvent(control, 0, nullptr), 0);
  EXPECT_EQ(events, std::vector<std::string>{"Ping"});
  HostFireEvent(control, 1, nullptr);   // list position 1 is the standard Click
  EXPECT_EQ(events.back(), "Click");

  // The handler may destroy the control.
  HWND w = window();
  // From here the handler destroys the control in the middle of HostFireEvent, which must still
  // return 0.
  destroyOn = "Ping";
  EXPECT_EQ(HostFireEvent(control, 0, nullptr), 0);
  EXPECT_FALSE(vbhost::ControlExists(control));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(HostControlFromWindow(w), 0u);
  EXPECT_EQ(HostFireEvent(control, 0, nullptr), 0);   // a gone control fires nothing
  // Ping, Click and the second Ping; the call on the destroyed control added none.
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(HostTest, WindowMessagesRaiseStandardEvents) {
  // FakeProc passes each of these on to HostDefaultProc. A row's list is compared whole, so order
  // counts: a button-up gives MouseUp, then Click, and a timer message gives nothing.
  struct Case {
    UINT msg;
    std::vector<std::string> events;
  } cases[] = {
      {WM_KEYDOWN, {"KeyDown"}},
      {WM_CHAR, {"KeyPress"}},
      {WM_KEYUP, {"KeyUp"}},
      {WM_LBUTTONDOWN, {"MouseDown"}},
      {WM_MOUSEMOVE, {"MouseMove"}},
      {WM_LBUTTONUP, {"MouseUp", "Click"}},
      {WM_LBUTTONDBLCLK, {"DblClick"}},
      {WM_SETFOCUS, {"GotFocus"}},
      {WM_KILLFOCUS, {"LostFocus"}},
      {WM_TIMER, {}},
  };
  for (const Case& c : cases) {
    events.clear();
    SendMessage(window(), c.msg, 0, 0);
    EXPECT_EQ(events, c.events) << "message 0x" << std::hex << c.msg;
  }
  // A handler that destroys the control ends the sequence.
  destroyOn = "MouseUp";
  events.clear();
  SendMessage(window(), WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(events, std::vector<std::string>{"MouseUp"});
  EXPECT_FALSE(vbhost::ControlExists(control));
}

TEST_F(HostTest, HostServices) {
  // One pixel is 15 twips: 56 x 15 = 840 and -3 x 15 = -45. The other way, 100 / 15 = 6.67 goes to
  // 7, and 1000000 / 15 is about 66667, so the result is held at 32767.
  EXPECT_EQ(HostPixelsToTwipsX(56), 840);
  EXPECT_EQ(HostPixelsToTwipsY(-3), -45);
  EXPECT_EQ(HostTwipsToPixelsX(840), 56);
  EXPECT_EQ(HostTwipsToPixelsY(100), 7);   // to the nearest pixel
  EXPECT_EQ(HostTwipsToPixelsX(1000000), 32767);

  EXPECT_EQ(vbhost::ChangeCount(control), 0);
  HostMarkChanged(control);
  HostMarkChanged(control);
  EXPECT_EQ(vbhost::ChangeCount(control), 2);

  char text[] = "copy me";
  HSZ s = HostMakeString(HIWORD(control), text);
  text[0] = 'X';
  EXPECT_STREQ(HostStringText(s), "copy me");
  // The length call also accepts a text handle, and counts to its first NUL.
  EXPECT_EQ(HostCountedLength(s), 7);
  HostFreeString(s);
  // Freeing a freed handle, 0, or a handle not given out does nothing, because erasing an absent
  // key is no error and numbers are not reused.
  HostFreeString(s);
  HostFreeString(0);
  HostFreeCountedString(0x7FFFFFF0);
  EXPECT_EQ(HostStringText(s), nullptr);

  HLSTR c = HostMakeCountedString("\0\0z", 3);
  EXPECT_EQ(HostCountedLength(c), 3);
  EXPECT_EQ(std::string(HostCountedText(c), 3), std::string("\0\0z", 3));
  HostFreeCountedString(c);
  EXPECT_EQ(HostCountedText(c), nullptr);
}

TEST(ControlLibrary, LoadingReportsWhatIsMissing) {
  std::string error;
  EXPECT_EQ(vbhost::LoadControlLibrary("/nonexistent/libnothing.so", &error), nullptr);
  EXPECT_NE(error.find("libnothing"), std::string::npos) << error;
  error.clear();
  // This library can be loaded but has no VBINITCC, so the call still fails, and the error names
  // the function that was looked for.
  EXPECT_EQ(vbhost::LoadControlLibrary(VBHOST_PATH, &error), nullptr);
  EXPECT_NE(error.find("VBINITCC"), std::string::npos) << error;

  error.clear();
  EXPECT_NE(vbhost::LoadControlLibrary(FAKECTL_PATH, &error), nullptr) << error;
  // Loading has run VBINITCC, which registered the model, so it can be found by class name in
  // spite of the lower case.
  const ControlModelRecord* model = vbhost::FindModel("fakectl");
  ASSERT_NE(model, nullptr);
  EXPECT_STREQ(model->npszClassName, "FakeCtl");
}

}   // namespace
