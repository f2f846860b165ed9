// The control's description for its host: the property records and list, the
// event list, the model, and the two exports that hand them over. Library load
// lives here too, since it prepares the module-wide values the model relies on.
#include <cstddef>

#include "model.h"
#include "resources.h"

namespace {

// Access shorthands, as the host interprets them.
constexpr uint32_t GM = PF_fGetMsg, GD = PF_fGetData, SM = PF_fSetMsg, SD = PF_fSetData;
// RO closes a property to writes at run time and WO to reads, so the host turns such an access
// away before any message is sent.
constexpr uint32_t NS = PF_fNoShow, RO = PF_fNoRuntimeW, WO = PF_fNoRuntimeR;
// Columns, Rows and the two colours are saved but go without DV, because their starting values are
// set up by CreationStep and not by the property record.
constexpr uint32_t SV = PF_fSaveData, DV = PF_fDefVal;

// A property record keeps its field offset in one byte. Since this runs only at compile time,
// reaching the throw stops the build: offset 255 is accepted, 256 is not. Every ControlRecord
// member named through FIELD must therefore stay within the first 256 bytes when members are added
// or moved.
consteval uint8_t FieldAt(size_t offset) {
  return offset < 256 ? uint8_t(offset) : throw "a property field lies beyond the first 256 bytes";
}
// Takes the name of a ControlRecord member, so the offset follows when the record's layout
// changes.
#define FIELD(f) FieldAt(offsetof(ControlRecord, f))

// The host's True has all bits set, which is also what Boolean() in the dispatch stores. The type
// is intptr_t because the same slot of a property record holds a pointer when the default is a
// string.
constexpr intptr_t kTrue = -1;

// Enumeration texts: one after another, ended by an empty text.
const char kHandshakingTexts[] = "0 - None\0" "1 - XON/XOFF\0" "2 - RTS\0" "3 - RTS and XON/XOFF\0";
// A text's position is the property's value, and the last number in the property record is the
// highest position: 5 for these six texts. When a text is added, that number has to be raised with
// it, or the two disagree. The literal's own terminator supplies the empty text at the end.
const char kEmulationTexts[] =
    "0 - None (invisible)\0" "1 - TTY\0" "2 - Ansi\0" "3 - VT52\0" "4 - VT100\0" "5 - VT220\0";
const char kAutoProcessTexts[] =
    "0 - None\0" "1 - Serial Input\0" "2 - Keyboard Input\0" "3 - Both\0";
// Values 0 to 3 combine, 3 being 1 and 2 together. 4 does not continue that pattern: it is
// vertical scrolling with an addition, so testing single bits would miss it.
const char kAutoScrollTexts[] = "0 - None\0" "1 - Vertical\0" "2 - Horizontal\0" "3 - Both\0"
                                "4 - Vertical and on keypress\0";
const char kCaptureModeTexts[] = "0 - Standard\0" "1 - Binary\0" "2 - Visible\0";
const char kColorFilterTexts[] = "0 - Full color\0" "1 - Grayscale\0" "2 - Black & white\0";
// The literals are joined by the compiler into one block, so each needs its own \0; without it two
// neighbouring names would merge and every later value would shift by one.
const char kXferProtocolTexts[] = "0 - XModem Checksum\0" "1 - XModem CRC\0" "2 - XModem 1K\0"
                                  "3 - YModem Batch\0" "4 - YModem G\0" "5 - ZModem\0"
                                  "6 - Kermit\0" "7 - Compuserve B+\0" "8 - ASCII\0";
const char kXferStatusDialogTexts[] =
    "0 - No dialog\0" "1 - Modeless dialog box\0" "2 - Modal dialog box\0";
const char kBackspaceTexts[] = "0 - Destructive\0" "1 - Non-Destructive\0";
// CreationStep starts the property at kNotifyManual, and WriteProperty turns any nonzero value
// into 1 before storing it.
const char kNotificationTexts[] = "0 - Manual\0" "1 - Driver\0";
const char kCursorTypeTexts[] = "0 - Block\0" "1 - Left Bar\0";
const char kKeyTranslationTexts[] = "0 - None\0" "1 - Manual\0" "2 - VT100\0";

const char kParityReplaceDefault[] = "";
// Agrees with what CreationStep puts into the record: 9600 baud, parity code 0 for none, 8 data
// bits and stop bit code 0 for one stop bit. A change to one belongs in the other too.
const char kSettingsDefault[] = "9600,n,8,1";

// Reads with a case in the read dispatch come by message (GM), the others from
// the field (GD); writes with a case come by message (SM), and SD where the host
// stores the value itself.
PropertyRecord propBreak = {"Break", DT_BOOL | GD | SM | NS, FIELD(Break), 0, 0, nullptr, 0};
PropertyRecord propCDHolding = {"CDHolding", DT_BOOL | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propCDTimeout = {"CDTimeout", DT_LONG | GD | SM | SV | DV, FIELD(CDTimeout), 0, 0, nullptr, 0};
PropertyRecord propCommID = {"CommID", DT_SHORT | GD | RO | NS, FIELD(CommID), 0, 0, nullptr, 0};
PropertyRecord propCommEvent = {"CommEvent", DT_SHORT | GD | RO | NS, FIELD(CommEvent), 0, 0, nullptr, 0};
PropertyRecord propCommPort = {"CommPort", DT_SHORT | GD | SM | SV | DV, FIELD(CommPort), 0, 1, nullptr, 0};
PropertyRecord propCTSHolding = {"CTSHolding", DT_BOOL | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propCTSTimeout = {"CTSTimeout", DT_LONG | GD | SM | SV | DV, FIELD(CTSTimeout), 0, 0, nullptr, 0};
PropertyRecord propDSRHolding = {"DSRHolding", DT_BOOL | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propDSRTimeout = {"DSRTimeout", DT_LONG | GD | SM | SV | DV, FIELD(DSRTimeout), 0, 0, nullptr, 0};
PropertyRecord propDTREnable = {"DTREnable", DT_BOOL | GD | SM | SV | DV, FIELD(DTREnable), 0, kTrue, nullptr, 0};
PropertyRecord propHandshaking = {"Handshaking", DT_ENUM | GD | SM | SV | DV, FIELD(Handshaking), 0, 0, kHandshakingTexts, 3};
PropertyRecord propInBufferSize = {"InBufferSize", DT_SHORT | GD | SM | SV | DV, FIELD(InBufferSize), 0, 1024, nullptr, 0};
PropertyRecord propInBufferCount = {"InBufferCount", DT_SHORT | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propInput = {"Input", DT_HSZ | GM | RO | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propInputLen = {"InputLen", DT_SHORT | GD | SM | SV | DV, FIELD(InputLen), 0, 0, nullptr, 0};
PropertyRecord propInterval = {"Interval", DT_LONG | GD | SM | SV | DV, FIELD(Interval), 0, 0, nullptr, 0};
PropertyRecord propInTimeOut = {"InTimeOut", DT_LONG | GD | SM | SV | DV, FIELD(InTimeOut), 0, 0, nullptr, 0};
PropertyRecord propLineInput = {"LineInput", DT_HSZ | GM | RO | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propNullDiscard = {"NullDiscard", DT_BOOL | GD | SM | SV | DV, FIELD(NullDiscard), 0, 0, nullptr, 0};
PropertyRecord propOutBufferSize = {"OutBufferSize", DT_SHORT | GD | SM | SV | DV, FIELD(OutBufferSize), 0, 512, nullptr, 0};
PropertyRecord propOutBufferCount = {"OutBufferCount", DT_SHORT | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propOutput = {"Output", DT_HLSTR | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propParityReplace = {"ParityReplace", DT_HSZ | GM | SM | SV | DV, 0, 0, 0, nullptr, 0};
PropertyRecord propPortOpen = {"PortOpen", DT_BOOL | GD | SM | NS, FIELD(PortOpen), 0, 0, nullptr, 0};
PropertyRecord propRThreshold = {"RThreshold", DT_SHORT | GD | SM | SV | DV, FIELD(RThreshold), 0, 0, nullptr, 0};
PropertyRecord propRTSEnable = {"RTSEnable", DT_BOOL | GD | SM | SV | DV, FIELD(RTSEnable), 0, 0, nullptr, 0};
PropertyRecord propSettings = {"Settings", DT_HSZ | GM | SM | SV | DV, 0, 0, 0, nullptr, 0};
PropertyRecord propSThreshold = {"SThreshold", DT_SHORT | GD | SM | SV | DV, FIELD(SThreshold), 0, 0, nullptr, 0};
PropertyRecord propAbout = {"(About)", DT_HSZ | GM | SM, 0, 0, 0, nullptr, 0};
PropertyRecord propColumns = {"Columns", DT_SHORT | GD | SM | SV, FIELD(Columns), 0, 0, nullptr, 0};
PropertyRecord propRows = {"Rows", DT_SHORT | GD | SM | SV, FIELD(Rows), 0, 0, nullptr, 0};
PropertyRecord propCursorRow = {"CursorRow", DT_SHORT | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propCursorColumn = {"CursorColumn", DT_SHORT | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propForeColor = {"ForeColor", DT_SHORT | GM | SM | SV, 0, 0, 0, nullptr, 0};
PropertyRecord propBackColor = {"BackColor", DT_SHORT | GM | SM | SV, 0, 0, 0, nullptr, 0};
PropertyRecord propDisp = {"Disp", DT_HLSTR | WO | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propText = {"Text", DT_HLSTR | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propWidth = {"Width", DT_XPOS | GD | SM | SV, FIELD(Width), 0, 0, nullptr, 0};
PropertyRecord propHeight = {"Height", DT_YPOS | GD | SM | SV, FIELD(Height), 0, 0, nullptr, 0};
PropertyRecord propEmulation = {"Emulation", DT_ENUM | GD | SM | SV | DV, FIELD(Emulation), 0, 0, kEmulationTexts, 5};
PropertyRecord propAutoProcess = {"AutoProcess", DT_ENUM | GD | SM | SV | DV, FIELD(AutoProcess), 0, 0, kAutoProcessTexts, 3};
PropertyRecord propEcho = {"Echo", DT_BOOL | GD | SD | SV, FIELD(Echo), 0, 0, nullptr, 0};
PropertyRecord propAutoSize = {"AutoSize", DT_BOOL | GD | SM | SV, FIELD(AutoSize), 0, 0, nullptr, 0};
PropertyRecord propAutoScroll = {"AutoScroll", DT_ENUM | GD | SM | SV | DV, FIELD(AutoScroll), 0, 0, kAutoScrollTexts, 4};
PropertyRecord propCaptureFilename = {"CaptureFilename", DT_HSZ | GD | SD | SM | NS, FIELD(CaptureFilename), 0, 0, nullptr, 0};
PropertyRecord propCaptureMode = {"CaptureMode", DT_ENUM | GD | SD | SV | DV, FIELD(CaptureMode), 0, 0, kCaptureModeTexts, 2};
PropertyRecord propScrollRows = {"ScrollRows", DT_SHORT | GD | SM | SV, FIELD(ScrollRows), 0, 0, nullptr, 0};
PropertyRecord propScrollText = {"ScrollText", DT_HSZ | GM | RO | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propColorFilter = {"ColorFilter", DT_ENUM | GD | SM | SV | DV, FIELD(ColorFilter), 0, 0, kColorFilterTexts, 2};
PropertyRecord propDownload = {"Download", DT_HSZ | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propUpload = {"Upload", DT_HSZ | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propXferStatus = {"XferStatus", DT_SHORT | GM | SM | NS, FIELD(XferStatus), 0, 0, nullptr, 0};
PropertyRecord propXferSourceFilename = {"XferSourceFilename", DT_HSZ | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propXferTransferred = {"XferTransferred", DT_LONG | GD | SM | NS, FIELD(XferTransferred), 0, 0, nullptr, 0};
PropertyRecord propXferFileSize = {"XferFileSize", DT_LONG | GD | SM | NS, FIELD(XferFileSize), 0, 0, nullptr, 0};
PropertyRecord propXferProtocol = {"XferProtocol", DT_ENUM | GD | SM | SV | DV, FIELD(XferProtocol), 0, 0, kXferProtocolTexts, 8};
PropertyRecord propXferStatusDialog = {"XferStatusDialog", DT_ENUM | GD | SM | SV | DV, FIELD(XferStatusDialog), 0, 0, kXferStatusDialogTexts, 2};
PropertyRecord propSelLength = {"SelLength", DT_LONG | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propSelStart = {"SelStart", DT_LONG | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propSelText = {"SelText", DT_HSZ | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propXferMessage = {"XferMessage", DT_HSZ | GD | RO | NS, FIELD(XferMessage), 0, 0, nullptr, 0};
PropertyRecord propBackspace = {"Backspace", DT_ENUM | GD | SD | SV | DV, FIELD(Backspace), 0, 0, kBackspaceTexts, 1};
PropertyRecord propXferDestFilename = {"XferDestFilename", DT_HSZ | GM | SM | NS, 0, 0, 0, nullptr, 0};
PropertyRecord propNotification = {"Notification", DT_ENUM | GD | SD | SM | SV, FIELD(Notification), 0, 0, kNotificationTexts, 1};
PropertyRecord propXferCarrierAbort = {"XferCarrierAbort", DT_BOOL | GD | SD | SV | DV, FIELD(XferCarrierAbort), 0, kTrue, nullptr, 0};
PropertyRecord propFastScroll = {"FastScroll", DT_BOOL | GD | SM | SV, FIELD(FastScroll), 0, 0, nullptr, 0};
PropertyRecord propSmoothScroll = {"SmoothScroll", DT_BOOL | GD | SM | SV, FIELD(SmoothScroll), 0, 0, nullptr, 0};
PropertyRecord propCursorType = {"CursorType", DT_ENUM | GD | SM | SV | DV, FIELD(CursorType), 0, 0, kCursorTypeTexts, 1};
PropertyRecord propKeyTranslation = {"KeyTranslation", DT_ENUM | GD | SD | SV, FIELD(KeyTranslation), 0, 0, kKeyTranslationTexts, 2};

// A list entry is one of two kinds: the control's own, with a record pointer and number 0, or one
// of the host's standard ones, with a null pointer and its number. Code that walks the list must
// test the pointer before using it, as HelpRequest does.
constexpr PropertyEntry Own(const PropertyRecord& r) { return {&r, 0}; }
constexpr PropertyEntry Std(uint16_t n) { return {nullptr, StdEntry(n)}; }

EventRecord eventOnComm = {"OnComm", 0, 0, nullptr, "", 1};


}  // namespace

const PropertyEntry kPropertyList[PROP_COUNT + 1] = {
    Std(IPROP_STD_NAME),             // 0
    Own(propBreak),                  // 1
    Own(propCDHolding),              // 2
    Own(propCDTimeout),              // 3
    Own(propCommID),                 // 4
    Own(propCommEvent),              // 5
    Own(propCommPort),               // 6
    Own(propCTSHolding),             // 7
    Own(propCTSTimeout),             // 8
    Own(propDSRHolding),             // 9
    Own(propDSRTimeout),             // 10
    Own(propDTREnable),              // 11
    Own(propCommEvent),              // 12: the same record again
    Own(propHandshaking),            // 13
    Own(propInBufferSize),           // 14
    Own(propInBufferCount),          // 15
    Std(IPROP_STD_INDEX),            // 16
    Own(propInput),                  // 17
    Own(propInputLen),               // 18
    Own(propInterval),               // 19
    Own(propInTimeOut),              // 20
    Own(propLineInput),              // 21
    Std(IPROP_STD_HWND),             // 22
    Own(propNullDiscard),            // 23
    Own(propOutBufferSize),          // 24
    Own(propOutBufferCount),         // 25
    Own(propOutput),                 // 26
    Own(propParityReplace),          // 27
    Own(propPortOpen),               // 28
    Own(propRThreshold),             // 29
    Own(propRTSEnable),              // 30
    Own(propSettings),               // 31
    Own(propSThreshold),             // 32
    Std(IPROP_STD_TAG),              // 33
    Std(IPROP_STD_LEFT),             // 34
    Std(IPROP_STD_TOP),              // 35
    Own(propAbout),                  // 36
    Own(propColumns),                // 37
    Own(propRows),                   // 38
    Std(IPROP_STD_FONTNAME),         // 39
    Std(IPROP_STD_FONTSIZE),         // 40
    Own(propCursorRow),              // 41
    Own(propCursorColumn),           // 42
    Own(propForeColor),              // 43
    Own(propBackColor),              // 44
    Own(propDisp),                   // 45
    Own(propText),                   // 46
    Own(propWidth),                  // 47
    Own(propHeight),                 // 48
    Own(propEmulation),              // 49
    Own(propAutoProcess),            // 50
    Own(propEcho),                   // 51
    Own(propAutoSize),               // 52
    Own(propAutoScroll),             // 53
    Std(IPROP_STD_FONTBOLD),         // 54
    Std(IPROP_STD_FONTUNDER),        // 55
    Own(propCaptureFilename),        // 56
    Own(propCaptureMode),            // 57
    Own(propScrollRows),             // 58
    Own(propScrollText),             // 59
    Std(IPROP_STD_FONTITALIC),       // 60
    Own(propColorFilter),            // 61
    Own(propDownload),               // 62
    Own(propUpload),                 // 63
    Own(propXferStatus),             // 64
    Own(propXferSourceFilename),     // 65
    Own(propXferTransferred),        // 66
    Own(propXferFileSize),           // 67
    Own(propXferProtocol),           // 68
    Own(propXferStatusDialog),       // 69
    Own(propSelLength),              // 70
    Own(propSelStart),               // 71
    Own(propSelText),                // 72
    Own(propXferMessage),            // 73
    Own(propBackspace),              // 74
    Own(propXferDestFilename),       // 75
    Own(propNotification),           // 76
    Own(propXferCarrierAbort),       // 77
    Std(IPROP_STD_TABSTOP),          // 78
    Own(propFastScroll),             // 79
    Own(propSmoothScroll),           // 80
    Own(propCursorType),             // 81
    Own(propKeyTranslation),         // 82
    {nullptr, 0},
};

const EventEntry kEventList[kEventCount + 1] = {
    {&eventOnComm, 0},
    {nullptr, StdEntry(IEVENT_STD_CLICK)},     {nullptr, StdEntry(IEVENT_STD_DBLCLICK)},
    {nullptr, StdEntry(IEVENT_STD_DRAGDROP)},  {nullptr, StdEntry(IEVENT_STD_DRAGOVER)},
    {nullptr, StdEntry(IEVENT_STD_GOTFOCUS)},  {nullptr, StdEntry(IEVENT_STD_KEYDOWN)},
    {nullptr, StdEntry(IEVENT_STD_KEYPRESS)},  {nullptr, StdEntry(IEVENT_STD_KEYUP)},
    {nullptr, StdEntry(IEVENT_STD_LOSTFOCUS)}, {nullptr, StdEntry(IEVENT_STD_MOUSEDOWN)},
    {nullptr, StdEntry(IEVENT_STD_MOUSEMOVE)}, {nullptr, StdEntry(IEVENT_STD_MOUSEUP)},
    {nullptr, 0},
};

// The size is cast to 16 bits in the model below, where 65536 would turn into 0 without a word;
// this stops the build instead.
static_assert(sizeof(ControlRecord) <= 0xFFFF, "the host takes the record size in 16 bits");

// Ties the pieces together for the host: the procedure, the size of the record it allocates for
// each control, and the two lists. MODEL_fLoadMsg asks for HM_LOADED, on which COMMCONTROLPROC
// relies to show or hide the window once the properties are in.
const ControlModelRecord kControlModel = {
    VB_VERSION,
    MODEL_fArrows | MODEL_fFocusOk | MODEL_fLoadMsg,
    COMMCONTROLPROC,
    0,                        // class style
    0,                        // window style
    uint16_t(sizeof(ControlRecord)),
    8000,                     // toolbox picture
    "Comm",
    "VixComm",
    nullptr,
    kPropertyList,
    kEventList,
    0,                        // default property
    0,                        // default event: OnComm
    PROP_Input,               // value property
    0,
};

namespace {
// A null pointer ends the list, so a further model goes before it.
const ControlModelRecord* const kModels[] = {&kControlModel, nullptr};
const ModelInfo kModelInfo = {VB_VERSION, kModels};
// Guards LoadLibraryState, which is reached both from the library's load step and from VBINITCC.
bool g_loaded = false;
}  // namespace

// Fills the g_module values that other code reads without checking whether they are ready, so it
// has to run before the model is registered or any control exists.
void LoadLibraryState() {
  if (g_loaded) return;
  // Set before the work begins, so a nested call returns at once instead of starting over.
  g_loaded = true;
  // The instance comes first because LoadIcon on the next line looks the icon up in it.
  g_module.instance = RegisterModuleResources("quorrel", &kQuorrelResources);
  g_module.icon = LoadIcon(g_module.instance, 1);
  // Multiplied before dividing, as 7 / 8 on its own is 0 in integers: a 32 pixel icon gives 224 /
  // 8 = 28.
  g_module.iconWidth = int16_t(GetSystemMetrics(SM_CXICON) * 7 / 8);
  g_module.iconHeight = int16_t(GetSystemMetrics(SM_CYICON) * 7 / 8);
  // The highest number that WriteProperty accepts for CommPort.
  g_module.maxCommPort = 99;
  // Windows gives the same number to every program that registers the same text, so the text must
  // match the sender's exactly. The result is 0 on failure, which is why COMMCONTROLPROC tests for
  // 0 before comparing.
  g_module.transferMessageId = RegisterWindowMessage("HalyardTransfer");
}

// The library's load step runs when the library is mapped, before any host call.
__attribute__((constructor)) static void OnLibraryLoad() { LoadLibraryState(); }

extern "C" BOOL VBINITCC(uint16_t version, BOOL runtime) {
  LoadLibraryState();
  propParityReplace.defaultValue = reinterpret_cast<intptr_t>(kParityReplaceDefault);
  propSettings.defaultValue = reinterpret_cast<intptr_t>(kSettingsDefault);
  return HostRegisterModel(g_module.instance, &kControlModel);
}

// Hands out static data, so the pointer stays valid as long as the library is loaded and the
// caller has nothing to free.
extern "C" const ModelInfo* VBGETMODELINFO(uint16_t version) { return &kModelInfo; }
