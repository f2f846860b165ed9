// The control's description for its host: the property records and list, the
// event list, the model, and the two exports that hand them over. Library load
// lives here too, since it prepares the module-wide values the model relies on.
#include <cstddef>

#include "control/core/autoproc.h"
#include "control/core/model.h"
#include "control/res/quorrel_res.h"

namespace {

// Access shorthands, as the host interprets them.
constexpr uint32_t GM = PF_fGetMsg, GD = PF_fGetData, SM = PF_fSetMsg, SD = PF_fSetData;
// RO and WO name what is left, not what the flag says: RO carries the flag that forbids writing at
// run time, WO the one that forbids reading.
constexpr uint32_t NS = PF_fNoShow, RO = PF_fNoRuntimeW, WO = PF_fNoRuntimeR;
// DV says that the default value given in the record counts. A record without it still holds a 0
// in that place, which is then no default.
constexpr uint32_t SV = PF_fSaveData, DV = PF_fDefVal;

// Runs during compilation only, where reaching the throw stops the build. An offset of 255 passes
// and 256 does not, so the cast to eight bits cannot cut anything off. A field placed early in
// ControlRecord can push a later one past the limit; fields that no property record names may lie
// anywhere.
consteval uint8_t FieldAt(size_t offset) {
  return offset < 256 ? uint8_t(offset) : throw "a property field lies beyond the first 256 bytes";
}
#define FIELD(f) FieldAt(offsetof(ControlRecord, f))

// Basic's True has all bits set, so a Boolean default must be -1 and not 1.
constexpr intptr_t kTrue = -1;

// Enumeration texts: one after another, ended by an empty text.
const char kHandshakingTexts[] =
    "0 - None\0"
    "1 - XON/XOFF\0"
    "2 - RTS\0"
    "3 - RTS and XON/XOFF\0";
// The position of a text is the value it stands for, so the order must match the kEmulation
// values. The last number in the property's record is the highest value, not the count: six texts
// here, and 5 in kPropEmulation. A new text needs both changed. The same holds for the other lists
// of texts.
const char kEmulationTexts[] =
    "0 - None (invisible)\0"
    "1 - TTY\0"
    "2 - Ansi\0"
    "3 - VT52\0"
    "4 - VT100\0"
    "5 - VT220\0";
const char kAutoProcessTexts[] =
    "0 - None\0"
    "1 - Serial Input\0"
    "2 - Keyboard Input\0"
    "3 - Both\0";
const char kAutoScrollTexts[] =
    "0 - None\0"
    "1 - Vertical\0"
    "2 - Horizontal\0"
    "3 - Both\0"
    "4 - Vertical and on keypress\0";
const char kCaptureModeTexts[] =
    "0 - Standard\0"
    "1 - Binary\0"
    "2 - Visible\0";
const char kColorFilterTexts[] =
    "0 - Full color\0"
    "1 - Grayscale\0"
    "2 - Black & white\0";
// Nine texts, so kPropXferProtocol gives 8 as its highest value. The host saves the number and not
// the text, so reordering the lines would change the meaning of forms already saved.
const char kXferProtocolTexts[] =
    "0 - XModem Checksum\0"
    "1 - XModem CRC\0"
    "2 - XModem 1K\0"
    "3 - YModem Batch\0"
    "4 - YModem G\0"
    "5 - ZModem\0"
    "6 - Kermit\0"
    "7 - Compuserve B+\0"
    "8 - ASCII\0";
const char kXferStatusDialogTexts[] =
    "0 - No dialog\0"
    "1 - Modeless dialog box\0"
    "2 - Modal dialog box\0";
const char kBackspaceTexts[] =
    "0 - Destructive\0"
    "1 - Non-Destructive\0";
const char kNotificationTexts[] =
    "0 - Manual\0"
    "1 - Driver\0";
const char kCursorTypeTexts[] =
    "0 - Block\0"
    "1 - Left Bar\0";
const char kKeyTranslationTexts[] =
    "0 - None\0"
    "1 - Manual\0"
    "2 - VT100\0";

const char kParityReplaceDefault[] = "";
// A default text goes into the record as a pointer cast to an integer, because the default member
// is a number for the other types. It must therefore have static storage. This one means 9600
// baud, no parity, 8 data bits and 1 stop bit.
const char kSettingsDefault[] = "9600,n,8,1";

// Reads with a case in the read dispatch come by message (GM), the others from
// the field (GD); writes with a case come by message (SM), and SD where the host
// stores the value itself.
const PropertyRecord kPropBreak = {"Break", DT_BOOL | GD | SM | NS, FIELD(Break), 0, 0, nullptr, 0};
// The value comes by message, not from a stored field, so the 0 in the offset place does not refer
// to the start of the record. The same goes for the other records with GM and a plain 0.
const PropertyRecord kPropCDHolding = {"CDHolding", DT_BOOL | GM | SM | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropCDTimeout = {"CDTimeout", DT_LONG | GD | SM | SV | DV, FIELD(CDTimeout), 0, 0, nullptr, 0};
// Read straight from the field and closed to writing at run time, so no SM is given. The control's
// own code keeps the field current, and the host sees whatever it holds at that moment.
const PropertyRecord kPropCommID = {"CommID", DT_SHORT | GD | RO | NS, FIELD(CommID), 0, 0, nullptr, 0};
const PropertyRecord kPropCommEvent = {"CommEvent", DT_SHORT | GD | RO | NS, FIELD(CommEvent), 0, 0, nullptr, 0};
const PropertyRecord kPropCommPort = {"CommPort", DT_SHORT | GD | SM | SV | DV, FIELD(CommPort), 0, 1, nullptr, 0};
const PropertyRecord kPropCTSHolding = {"CTSHolding", DT_BOOL | GM | SM | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropCTSTimeout = {"CTSTimeout", DT_LONG | GD | SM | SV | DV, FIELD(CTSTimeout), 0, 0, nullptr, 0};
const PropertyRecord kPropDSRHolding = {"DSRHolding", DT_BOOL | GM | SM | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropDSRTimeout = {"DSRTimeout", DT_LONG | GD | SM | SV | DV, FIELD(DSRTimeout), 0, 0, nullptr, 0};
const PropertyRecord kPropDTREnable = {
    "DTREnable", DT_BOOL | GD | SM | SV | DV, FIELD(DTREnable), 0, kTrue, nullptr, 0};
const PropertyRecord kPropHandshaking = {
    "Handshaking", DT_ENUM | GD | SM | SV | DV, FIELD(Handshaking), 0, 0, kHandshakingTexts, 3};
const PropertyRecord kPropInBufferSize = {
    "InBufferSize", DT_SHORT | GD | SM | SV | DV, FIELD(InBufferSize), 0, 1024, nullptr, 0};
const PropertyRecord kPropInBufferCount = {"InBufferCount", DT_SHORT | GM | SM | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropInput = {"Input", DT_HSZ | GM | RO | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropInputLen = {"InputLen", DT_SHORT | GD | SM | SV | DV, FIELD(InputLen), 0, 0, nullptr, 0};
const PropertyRecord kPropInterval = {"Interval", DT_LONG | GD | SM | SV | DV, FIELD(Interval), 0, 0, nullptr, 0};
const PropertyRecord kPropInTimeOut = {"InTimeOut", DT_LONG | GD | SM | SV | DV, FIELD(InTimeOut), 0, 0, nullptr, 0};
const PropertyRecord kPropLineInput = {"LineInput", DT_HSZ | GM | RO | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropNullDiscard = {
    "NullDiscard", DT_BOOL | GD | SM | SV | DV, FIELD(NullDiscard), 0, 0, nullptr, 0};
const PropertyRecord kPropOutBufferSize = {
    "OutBufferSize", DT_SHORT | GD | SM | SV | DV, FIELD(OutBufferSize), 0, 512, nullptr, 0};
const PropertyRecord kPropOutBufferCount = {"OutBufferCount", DT_SHORT | GM | SM | NS, 0, 0, 0, nullptr, 0};
// DT_HLSTR is a string with a stored length, so zero bytes can be part of the data. WriteOutput
// takes both pointer and length from CountedArgument and does not look for a terminator.
const PropertyRecord kPropOutput = {"Output", DT_HLSTR | GM | SM | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropParityReplace = {
    "ParityReplace", DT_HSZ | GM | SM | SV | DV, 0, 0, reinterpret_cast<intptr_t>(kParityReplaceDefault), nullptr, 0};
const PropertyRecord kPropPortOpen = {"PortOpen", DT_BOOL | GD | SM | NS, FIELD(PortOpen), 0, 0, nullptr, 0};
const PropertyRecord kPropRThreshold = {
    "RThreshold", DT_SHORT | GD | SM | SV | DV, FIELD(RThreshold), 0, 0, nullptr, 0};
const PropertyRecord kPropRTSEnable = {"RTSEnable", DT_BOOL | GD | SM | SV | DV, FIELD(RTSEnable), 0, 0, nullptr, 0};
const PropertyRecord kPropSettings = {
    "Settings", DT_HSZ | GM | SM | SV | DV, 0, 0, reinterpret_cast<intptr_t>(kSettingsDefault), nullptr, 0};
const PropertyRecord kPropSThreshold = {
    "SThreshold", DT_SHORT | GD | SM | SV | DV, FIELD(SThreshold), 0, 0, nullptr, 0};
// Carries no NS, since it has to be listed for its popup to be asked for. COMMCONTROLPROC answers
// that request for PROP_About with the window from CreateAboutPopup. Without SV nothing of it is
// saved.
const PropertyRecord kPropAbout = {"(About)", DT_HSZ | GM | SM, 0, 0, 0, nullptr, 0};
// Saved but without DV, so the 0 is not offered as a default. The size a new control starts with
// comes from CreationStep, which asks for 80 columns and 25 rows.
const PropertyRecord kPropColumns = {"Columns", DT_SHORT | GD | SM | SV, FIELD(Columns), 0, 0, nullptr, 0};
const PropertyRecord kPropRows = {"Rows", DT_SHORT | GD | SM | SV, FIELD(Rows), 0, 0, nullptr, 0};
const PropertyRecord kPropCursorRow = {"CursorRow", DT_SHORT | GM | SM | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropCursorColumn = {"CursorColumn", DT_SHORT | GM | SM | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropForeColor = {"ForeColor", DT_SHORT | GM | SM | SV, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropBackColor = {"BackColor", DT_SHORT | GM | SM | SV, 0, 0, 0, nullptr, 0};
// The one record with WO: text can be sent to it at run time but not read back, so it has neither
// GM nor GD.
const PropertyRecord kPropDisp = {"Disp", DT_HLSTR | WO | SM | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropText = {"Text", DT_HLSTR | GM | SM | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropWidth = {"Width", DT_XPOS | GD | SM | SV, FIELD(Width), 0, 0, nullptr, 0};
const PropertyRecord kPropHeight = {"Height", DT_YPOS | GD | SM | SV, FIELD(Height), 0, 0, nullptr, 0};
const PropertyRecord kPropEmulation = {
    "Emulation", DT_ENUM | GD | SM | SV | DV, FIELD(Emulation), 0, 0, kEmulationTexts, 5};
const PropertyRecord kPropAutoProcess = {
    "AutoProcess", DT_ENUM | GD | SM | SV | DV, FIELD(AutoProcess), 0, 0, kAutoProcessTexts, 3};
// SD without SM: the host stores the value and the control gets no message about the change. That
// works because WriteOutput and the CM_OUTPUT branch read the field anew on each call. A property
// whose change must take effect at once needs SM.
const PropertyRecord kPropEcho = {"Echo", DT_BOOL | GD | SD | SV, FIELD(Echo), 0, 0, nullptr, 0};
const PropertyRecord kPropAutoSize = {"AutoSize", DT_BOOL | GD | SM | SV, FIELD(AutoSize), 0, 0, nullptr, 0};
const PropertyRecord kPropAutoScroll = {
    "AutoScroll", DT_ENUM | GD | SM | SV | DV, FIELD(AutoScroll), 0, 0, kAutoScrollTexts, 4};
// SD and SM together: the host keeps the text in the field, and the control is still told of the
// write and can act on it. With SD alone a new name would go unnoticed until something read the
// field.
const PropertyRecord kPropCaptureFilename = {
    "CaptureFilename", DT_HSZ | GD | SD | SM | NS, FIELD(CaptureFilename), 0, 0, nullptr, 0};
const PropertyRecord kPropCaptureMode = {
    "CaptureMode", DT_ENUM | GD | SD | SV | DV, FIELD(CaptureMode), 0, 0, kCaptureModeTexts, 2};
const PropertyRecord kPropScrollRows = {"ScrollRows", DT_SHORT | GD | SM | SV, FIELD(ScrollRows), 0, 0, nullptr, 0};
const PropertyRecord kPropScrollText = {"ScrollText", DT_HSZ | GM | RO | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropColorFilter = {
    "ColorFilter", DT_ENUM | GD | SM | SV | DV, FIELD(ColorFilter), 0, 0, kColorFilterTexts, 2};
const PropertyRecord kPropDownload = {"Download", DT_HSZ | GM | SM | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropUpload = {"Upload", DT_HSZ | GM | SM | NS, 0, 0, 0, nullptr, 0};
// Reads go by message although a field offset is given, so the read dispatch decides what the host
// sees. Changing GM to GD would hand out the raw field instead.
const PropertyRecord kPropXferStatus = {"XferStatus", DT_SHORT | GM | SM | NS, FIELD(XferStatus), 0, 0, nullptr, 0};
const PropertyRecord kPropXferSourceFilename = {"XferSourceFilename", DT_HSZ | GM | SM | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropXferTransferred = {
    "XferTransferred", DT_LONG | GD | SM | NS, FIELD(XferTransferred), 0, 0, nullptr, 0};
const PropertyRecord kPropXferFileSize = {
    "XferFileSize", DT_LONG | GD | SM | NS, FIELD(XferFileSize), 0, 0, nullptr, 0};
const PropertyRecord kPropXferProtocol = {
    "XferProtocol", DT_ENUM | GD | SM | SV | DV, FIELD(XferProtocol), 0, 0, kXferProtocolTexts, 8};
const PropertyRecord kPropXferStatusDialog = {
    "XferStatusDialog", DT_ENUM | GD | SM | SV | DV, FIELD(XferStatusDialog), 0, 0, kXferStatusDialogTexts, 2};
const PropertyRecord kPropSelLength = {"SelLength", DT_LONG | GM | SM | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropSelStart = {"SelStart", DT_LONG | GM | SM | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropSelText = {"SelText", DT_HSZ | GM | SM | NS, 0, 0, 0, nullptr, 0};
const PropertyRecord kPropXferMessage = {"XferMessage", DT_HSZ | GD | RO | NS, FIELD(XferMessage), 0, 0, nullptr, 0};
const PropertyRecord kPropBackspace = {
    "Backspace", DT_ENUM | GD | SD | SV | DV, FIELD(Backspace), 0, 0, kBackspaceTexts, 1};
const PropertyRecord kPropXferDestFilename = {"XferDestFilename", DT_HSZ | GM | SM | NS, 0, 0, 0, nullptr, 0};
// Takes SM besides SD because a change of mode is more than a stored number: the comm timer serves
// as polling timer in one mode and as safety timer in the other.
const PropertyRecord kPropNotification = {
    "Notification", DT_ENUM | GD | SD | SM | SV, FIELD(Notification), 0, 0, kNotificationTexts, 1};
const PropertyRecord kPropXferCarrierAbort = {
    "XferCarrierAbort", DT_BOOL | GD | SD | SV | DV, FIELD(XferCarrierAbort), 0, kTrue, nullptr, 0};
const PropertyRecord kPropFastScroll = {"FastScroll", DT_BOOL | GD | SM | SV, FIELD(FastScroll), 0, 0, nullptr, 0};
const PropertyRecord kPropSmoothScroll = {
    "SmoothScroll", DT_BOOL | GD | SM | SV, FIELD(SmoothScroll), 0, 0, nullptr, 0};
const PropertyRecord kPropCursorType = {
    "CursorType", DT_ENUM | GD | SM | SV | DV, FIELD(CursorType), 0, 0, kCursorTypeTexts, 1};
const PropertyRecord kPropKeyTranslation = {
    "KeyTranslation", DT_ENUM | GD | SD | SV, FIELD(KeyTranslation), 0, 0, kKeyTranslationTexts, 2};

// An entry holds either a record of this control or the number of a standard property, and the
// other member stays empty. Code that follows the record pointer must therefore test it for null
// first, as HelpRequest does.
constexpr PropertyEntry Own(const PropertyRecord& r) { return {&r, 0}; }
constexpr PropertyEntry Std(uint16_t n) { return {nullptr, StdEntry(n)}; }

const EventRecord kEventOnComm = {"OnComm", 0, 0, nullptr, "", 1};

}   // namespace

// The position in this list is the property's number, used by the host in its messages and by the
// PROP_ names, so an entry inserted in the middle renumbers all that follow. Item 26, for
// instance, is Output. Too many entries do not compile, but too few do, and leave empty ones at
// the end. A null record alone does not mark the end, since standard entries have one too; both
// members must be zero.
const PropertyEntry kPropertyList[PROP_COUNT + 1] = {
    Std(IPROP_STD_NAME),            // 0
    Own(kPropBreak),                // 1
    Own(kPropCDHolding),            // 2
    Own(kPropCDTimeout),            // 3
    Own(kPropCommID),               // 4
    Own(kPropCommEvent),            // 5
    Own(kPropCommPort),             // 6
    Own(kPropCTSHolding),           // 7
    Own(kPropCTSTimeout),           // 8
    Own(kPropDSRHolding),           // 9
    Own(kPropDSRTimeout),           // 10
    Own(kPropDTREnable),            // 11
    Own(kPropCommEvent),            // 12: the same record again
    Own(kPropHandshaking),          // 13
    Own(kPropInBufferSize),         // 14
    Own(kPropInBufferCount),        // 15
    Std(IPROP_STD_INDEX),           // 16
    Own(kPropInput),                // 17
    Own(kPropInputLen),             // 18
    Own(kPropInterval),             // 19
    Own(kPropInTimeOut),            // 20
    Own(kPropLineInput),            // 21
    Std(IPROP_STD_HWND),            // 22
    Own(kPropNullDiscard),          // 23
    Own(kPropOutBufferSize),        // 24
    Own(kPropOutBufferCount),       // 25
    Own(kPropOutput),               // 26
    Own(kPropParityReplace),        // 27
    Own(kPropPortOpen),             // 28
    Own(kPropRThreshold),           // 29
    Own(kPropRTSEnable),            // 30
    Own(kPropSettings),             // 31
    Own(kPropSThreshold),           // 32
    Std(IPROP_STD_TAG),             // 33
    Std(IPROP_STD_LEFT),            // 34
    Std(IPROP_STD_TOP),             // 35
    Own(kPropAbout),                // 36
    Own(kPropColumns),              // 37
    Own(kPropRows),                 // 38
    Std(IPROP_STD_FONTNAME),        // 39
    Std(IPROP_STD_FONTSIZE),        // 40
    Own(kPropCursorRow),            // 41
    Own(kPropCursorColumn),         // 42
    Own(kPropForeColor),            // 43
    Own(kPropBackColor),            // 44
    Own(kPropDisp),                 // 45
    Own(kPropText),                 // 46
    Own(kPropWidth),                // 47
    Own(kPropHeight),               // 48
    Own(kPropEmulation),            // 49
    Own(kPropAutoProcess),          // 50
    Own(kPropEcho),                 // 51
    Own(kPropAutoSize),             // 52
    Own(kPropAutoScroll),           // 53
    Std(IPROP_STD_FONTBOLD),        // 54
    Std(IPROP_STD_FONTUNDER),       // 55
    Own(kPropCaptureFilename),      // 56
    Own(kPropCaptureMode),          // 57
    Own(kPropScrollRows),           // 58
    Own(kPropScrollText),           // 59
    Std(IPROP_STD_FONTITALIC),      // 60
    Own(kPropColorFilter),          // 61
    Own(kPropDownload),             // 62
    Own(kPropUpload),               // 63
    Own(kPropXferStatus),           // 64
    Own(kPropXferSourceFilename),   // 65
    Own(kPropXferTransferred),      // 66
    Own(kPropXferFileSize),         // 67
    Own(kPropXferProtocol),         // 68
    Own(kPropXferStatusDialog),     // 69
    Own(kPropSelLength),            // 70
    Own(kPropSelStart),             // 71
    Own(kPropSelText),              // 72
    Own(kPropXferMessage),          // 73
    Own(kPropBackspace),            // 74
    Own(kPropXferDestFilename),     // 75
    Own(kPropNotification),         // 76
    Own(kPropXferCarrierAbort),     // 77
    Std(IPROP_STD_TABSTOP),         // 78
    Own(kPropFastScroll),           // 79
    Own(kPropSmoothScroll),         // 80
    Own(kPropCursorType),           // 81
    Own(kPropKeyTranslation),       // 82
    {nullptr, 0},
};

// The position is again the number. OnComm must stay first, because the model names event 0 as its
// default. It is also the one event with a record of its own; the twelve others are standard and
// carry just a number. kEventCount leaves out the closing entry.
const EventEntry kEventList[kEventCount + 1] = {
    {&kEventOnComm, 0},
    {nullptr, StdEntry(IEVENT_STD_CLICK)},
    {nullptr, StdEntry(IEVENT_STD_DBLCLICK)},
    {nullptr, StdEntry(IEVENT_STD_DRAGDROP)},
    {nullptr, StdEntry(IEVENT_STD_DRAGOVER)},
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

// The model below casts the size to uint16_t, which would cut a larger one without a word: 0x10000
// bytes would be announced as 0.
static_assert(sizeof(ControlRecord) <= 0xFFFF, "the host takes the record size in 16 bits");

// Ties the tables to the control procedure. MODEL_fLoadMsg asks for HM_LOADED, on which
// COMMCONTROLPROC shows or hides a control without emulation; MODEL_fFocusOk lets the control take
// the focus, and MODEL_fArrows lets it have the arrow keys. The numbers near the end are positions
// in the two lists, so they depend on the order there: default property 0 is the standard name,
// and default event 0 is OnComm.
const ControlModelRecord kControlModel = {
    VB_VERSION,
    MODEL_fArrows | MODEL_fFocusOk | MODEL_fLoadMsg,
    COMMCONTROLPROC,
    0,   // class style
    0,   // window style
    uint16_t(sizeof(ControlRecord)),
    8000,   // toolbox picture
    "Comm",
    "VixComm",
    nullptr,
    kPropertyList,
    kEventList,
    0,            // default property
    0,            // default event: OnComm
    PROP_Input,   // value property
    0,
};

namespace {
// Ended by a null pointer, so a further model goes before it. VBGETMODELINFO hands out this list,
// while VBINITCC registers kControlModel directly and would need a call for the new model as well.
const ControlModelRecord* const kModels[] = {&kControlModel, nullptr};
const ModelInfo kModelInfo = {VB_VERSION, kModels};
// Must keep a constant initializer. It is then in place before any start-up code runs, whereas one
// computed at run time could set it back to false after OnLibraryLoad had done its work.
bool g_loaded = false;
}   // namespace

// Called both when the library is mapped and from VBINITCC; the first call does the work. The flag
// is set before the work, so a call made from within it returns at once.
void LoadLibraryState() {
  if (g_loaded) return;
  g_loaded = true;
  // Must come first: LoadIcon below needs the instance, and so do the class, the dialog and the
  // pictures of the About box.
  g_module.instance = RegisterModuleResources("quorrel", &kQuorrelResources);
  g_module.icon = LoadIcon(g_module.instance, 1);
  // Seven eighths of the system icon size, so 32 becomes 28. The multiplication has to come first,
  // since 7 / 8 in integers is 0.
  g_module.iconWidth = int16_t(GetSystemMetrics(SM_CXICON) * 7 / 8);
  g_module.iconHeight = int16_t(GetSystemMetrics(SM_CYICON) * 7 / 8);
  g_module.maxCommPort = 99;
  // Windows gives every program that registers this text the same number, which lets separate
  // programs exchange the message. The number is known only at run time and is 0 on failure, so
  // COMMCONTROLPROC compares it with an if, after testing that it is not 0.
  g_module.transferMessageId = RegisterWindowMessage("HalyardTransfer");
  // A call through this pointer runs the whole receive loop, which raises events. The control may
  // be gone when it returns, so the caller must test alive() before touching the record again.
  g_module.processReceived = AutoProcessLoop;
}

// The library's load step runs when the library is mapped, before any host call.
__attribute__((constructor)) static void OnLibraryLoad() { LoadLibraryState(); }

// Neither argument affects the result: the same model is registered at design time and at run
// time. The load step is repeated so that the instance passed on is valid whichever call came
// first.
extern "C" BOOL VBINITCC(uint16_t version, BOOL runtime) {
  LoadLibraryState();
  return HostRegisterModel(g_module.instance, &kControlModel);
}

// The structure has static storage and stays valid while the library is loaded, so the host has
// nothing to free. The version asked for does not change the answer.
extern "C" const ModelInfo* VBGETMODELINFO(uint16_t version) { return &kModelInfo; }
