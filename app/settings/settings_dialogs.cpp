// The settings dialogs' templates: Terminal Settings (101), File Transfer
// Settings (104), Modem Settings (113) and Colors (116), in dialog units.
#include "app/settings/settings.h"
#include "app/settings/settings_ids.h"
#include "platform/win/resource.h"

namespace {

// Lays out four dialogs as constant tables and registers them once as a module's resources. Each
// control array gives class, text, id, style and rectangle, and kDialogs joins an array to a
// template name, caption, frame style, size and font. kTable wraps kDialogs, and SettingsResources
// hands it over on the first call and returns the module handle. CSettingsDialog's constructor
// stores that handle, so the tables are registered before a dialog runs. The control ids are what
// the dialogs' exchange code uses to reach a control, so table and code must agree on them.
constexpr uint32_t kPopup = WS_POPUP | WS_CAPTION;
// The same frame as kPopup plus a system menu, and shown as soon as it is created.
constexpr uint32_t kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
// The user can only pick from such a list, not type into it. The baud list spells out CBS_DROPDOWN
// instead, so a rate that is not listed can be typed.
constexpr uint32_t kDropList = uint32_t(CBS_DROPDOWNLIST) | WS_VSCROLL | WS_TABSTOP;
// ES_AUTOHSCROLL lets a text grow longer than the box is wide; without it typing would stop at the
// right edge.
constexpr uint32_t kEdit = WS_BORDER | uint32_t(ES_AUTOHSCROLL) | WS_TABSTOP;
constexpr uint32_t kCheck = BS_AUTOCHECKBOX;
// An auto radio button clears the others of its group when clicked. A group runs from a control
// with WS_GROUP up to the next one that has it, so that flag must stay on the first button of a
// set.
constexpr uint32_t kRadio = BS_AUTORADIOBUTTON;
constexpr uint32_t kGroupBox = BS_GROUPBOX;

// The template's last line (kPortProblem) says why the chosen port cannot be
// opened; the dialog is that much taller than the original one.
const DialogItemTemplate kTermSettingsItems[] = {
    {"button", "&COM Options:", -1, kGroupBox, 5, 5, 115, 130},
    {"static", "&Port:", -1, uint32_t(SS_RIGHT) | WS_GROUP, 10, 20, 40, 10},
    {"combobox", "", kPortList, kDropList, 55, 20, 55, 35},
    {"static", "&Baud Rate:", -1, SS_RIGHT, 10, 35, 40, 10},
    {"combobox", "", kBaudList, uint32_t(CBS_DROPDOWN) | WS_VSCROLL | WS_TABSTOP, 55, 35, 55, 35},
    {"static", "&Data Bits:", -1, SS_RIGHT, 10, 50, 40, 10},
    {"combobox", "", kDataBitsList, kDropList, 55, 50, 55, 35},
    {"static", "P&arity:", -1, SS_RIGHT, 10, 65, 40, 10},
    {"combobox", "", kParityList, kDropList, 55, 65, 55, 35},
    {"static", "&Stop Bits:", -1, SS_RIGHT, 10, 80, 40, 10},
    {"combobox", "", kStopBitsList, kDropList, 55, 80, 55, 35},
    {"static", "F&low:", -1, SS_RIGHT, 7, 94, 40, 10},
    {"button", "DTR/DSR", kDtrDsrCheck, kCheck | WS_TABSTOP, 55, 95, 50, 10},
    {"button", "RTS/CTS", kRtsCtsCheck, kCheck, 55, 105, 50, 10},
    {"button", "XON/XOFF", kXonXoffCheck, kCheck, 55, 115, 50, 10},
    {"button", "&TTY Options:", -1, kGroupBox | WS_GROUP, 125, 5, 70, 55},
    {"button", "Autowrap", kAutowrapCheck, kCheck | WS_TABSTOP, 135, 20, 50, 10},
    {"button", "New Line", kNewLineCheck, kCheck, 135, 30, 50, 10},
    {"button", "Local Echo", kLocalEchoCheck, kCheck, 135, 40, 50, 10},
    {"button", "Control &Options", -1, kGroupBox, 5, 140, 190, 35},
    {"button", "Use CN_RECEIVE Notifications", kCnReceiveCheck, kCheck | WS_TABSTOP, 9, 159, 115, 10},
    {"button", "Display Errors", kDisplayErrorsCheck, kCheck, 129, 159, 60, 10},
    {"button", "Ok", IDOK, uint32_t(BS_DEFPUSHBUTTON) | WS_TABSTOP, 60, 182, 40, 14},
    {"button", "Cancel", IDCANCEL, uint32_t(BS_PUSHBUTTON) | WS_TABSTOP, 113, 182, 40, 14},
    // Six emulations where the original had five: the buttons stand 11 units
    // apart and the box reaches down to the Control Options box.
    {"button", "Emulation", -1, kGroupBox | WS_GROUP, 124, 61, 71, 78},
    {"button", "None", kEmulationNoneRadio, kRadio | WS_GROUP, 130, 71, 57, 11},
    {"button", "TTY", kEmulationTtyRadio, kRadio, 130, 82, 64, 11},
    {"button", "Ansi", kEmulationAnsiRadio, kRadio, 130, 93, 62, 11},
    {"button", "VT-52", kEmulationVt52Radio, kRadio | WS_TABSTOP, 130, 104, 61, 11},
    {"button", "VT-100", kEmulationVt100Radio, kRadio, 130, 115, 55, 11},
    {"button", "VT-220", kEmulationVt220Radio, kRadio, 130, 126, 55, 11},
    {"static", "", kPortProblem, uint32_t(SS_LEFT) | WS_GROUP, 5, 199, 190, 10},
    {"button", "&Reconnect when the device returns", kReconnectCheck, kCheck | WS_GROUP | WS_TABSTOP, 9, 210, 180, 10},
};

// The radio ids run without gaps from kProtocolFirstRadio + 0 to + 8, and the array follows the
// ids, not the screen: + 1 stands at y 35, below + 2 at y 20. Moving a button means changing its
// y, not its id.
const DialogItemTemplate kFileTransferItems[] = {
    {"button", "OK", IDOK, uint32_t(BS_DEFPUSHBUTTON) | WS_TABSTOP, 15, 150, 50, 14},
    {"button", "Cancel", IDCANCEL, uint32_t(BS_PUSHBUTTON) | WS_TABSTOP, 70, 150, 50, 14},
    {"button", "&XModem Checksum", kProtocolFirstRadio + 0, kRadio | WS_GROUP | WS_TABSTOP, 15, 5, 95, 14},
    {"button", "XModem-&1K", kProtocolFirstRadio + 1, kRadio, 15, 35, 95, 14},
    {"button", "XModem &CRC", kProtocolFirstRadio + 2, kRadio, 15, 20, 95, 14},
    {"button", "&Kermit", kProtocolFirstRadio + 3, kRadio, 15, 95, 95, 14},
    {"button", "YModem-&G", kProtocolFirstRadio + 4, kRadio, 15, 65, 95, 14},
    {"button", "&ZModem", kProtocolFirstRadio + 5, kRadio, 15, 80, 95, 14},
    {"button", "Ymodem-Batch", kProtocolFirstRadio + 6, kRadio, 15, 50, 95, 14},
    {"button", "Compuserve &B+", kProtocolFirstRadio + 7, kRadio, 15, 110, 95, 14},
    {"button", "&ASCII", kProtocolFirstRadio + 8, kRadio, 15, 125, 95, 14},
};

// The array order sets the Tab order only. Loading and saving go by edit id through kKeys in
// modem.cpp, where InitString comes first although its edit is second here.
const DialogItemTemplate kModemItems[] = {
    {"button", "OK", IDOK, uint32_t(BS_DEFPUSHBUTTON) | WS_TABSTOP, 172, 124, 30, 14},
    {"button", "Cancel", IDCANCEL, uint32_t(BS_PUSHBUTTON) | WS_TABSTOP, 208, 124, 30, 14},
    {"static", "Highest Baud Rate", 1007, SS_LEFT, 8, 9, 70, 12},
    {"edit", "", kHighestBaudEdit, kEdit, 8, 19, 85, 14},
    {"static", "Initialization String", 1009, SS_LEFT, 112, 9, 70, 12},
    {"edit", "", kInitStringEdit, kEdit, 112, 19, 150, 14},
    {"static", "Attention", 1011, SS_LEFT, 8, 38, 70, 12},
    {"edit", "", kAttentionEdit, kEdit, 8, 49, 125, 14},
    {"static", "Busy", 1013, SS_LEFT, 137, 39, 70, 12},
    {"edit", "", kBusyEdit, kEdit, 137, 49, 125, 14},
    {"static", "Hangup", 1015, SS_LEFT, 8, 64, 70, 12},
    {"edit", "", kHangupEdit, kEdit, 8, 74, 125, 14},
    {"static", "Connect", 1017, SS_LEFT, 137, 64, 70, 12},
    {"edit", "", kConnectEdit, kEdit, 137, 74, 125, 14},
    {"static", "Reset", 1019, SS_LEFT, 8, 89, 70, 12},
    {"edit", "", kResetEdit, kEdit, 8, 99, 125, 14},
    {"static", "Answer", 1021, SS_LEFT, 137, 89, 70, 12},
    {"edit", "", kAnswerEdit, kEdit, 137, 99, 125, 14},
    {"static", "Dial Prefix", 1023, SS_LEFT, 8, 114, 70, 12},
    {"edit", "", kDialPrefixEdit, kEdit, 8, 124, 125, 14},
};

// The buttons use kColorsOk and kColorsCancel where the other templates use IDOK and IDCANCEL. The
// background list comes before the foreground one, so Tab reaches it first although it stands
// lower.
const DialogItemTemplate kColorsItems[] = {
    {"button", "OK", kColorsOk, uint32_t(BS_DEFPUSHBUTTON) | WS_TABSTOP, 98, 19, 30, 14},
    {"button", "Cancel", kColorsCancel, uint32_t(BS_PUSHBUTTON) | WS_TABSTOP, 96, 51, 35, 14},
    {"static", "Foreground", 1020, SS_LEFT, 13, 8, 52, 10},
    {"static", "Background", 1022, SS_LEFT, 11, 43, 52, 10},
    {"combobox", "", kBackgroundList, kDropList, 11, 53, 71, 30},
    {"combobox", "", kForegroundList, kDropList, 12, 19, 71, 30},
};

// N is deduced from the array itself, so passing a pointer does not compile and a count cannot go
// stale when a row is added: kColorsItems gives 6.
template <size_t N>
constexpr int Count(const DialogItemTemplate (&)[N]) {
  return int(N);
}

// The four numbers after the style are x, y, width and height, and the height must cover the
// lowest control. In Terminal Settings the Reconnect box ends at 210 + 10 = 220 of 222, so another
// row below it needs a taller dialog.
const DialogTemplateResource kDialogs[] = {
    {kTermSettingsTemplate, "Terminal Settings...", kPopup, 25, 20, 200, 222, "Helv", 8, kTermSettingsItems,
     Count(kTermSettingsItems)},
    {kFileTransferTemplate, "File Transfer Settings", kModal, 0, 0, 132, 174, "MS Sans Serif", 8, kFileTransferItems,
     Count(kFileTransferItems)},
    {kModemTemplate, "Modem Settings", kModal & ~WS_VISIBLE, 0, 0, 284, 150, "MS Sans Serif", 8, kModemItems,
     Count(kModemItems)},
    {kColorsTemplate, "Colors", kModal, 0, 0, 148, 85, "MS Sans Serif", 8, kColorsItems, Count(kColorsItems)},
};

// Only the dialog pair is filled; the other tables are null with a count of 0. The dialog count
// comes from the array size, 4 here.
const ResourceTable kTable = {nullptr, 0, nullptr, 0, kDialogs, int(sizeof kDialogs / sizeof kDialogs[0]), nullptr, 0};

}   // namespace

HINSTANCE SettingsResources() {
  // A local static is initialised once, even with several threads calling, so every dialog gets
  // the same handle and the table is not registered again.
  static HINSTANCE inst = RegisterModuleResources("karvex-settings", &kTable);
  return inst;
}
