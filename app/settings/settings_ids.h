// Control ids of the settings dialogs' templates.
#pragma once

enum : int {
  // Terminal Settings
  kPortList = 544,
  kBaudList = 545,
  kDataBitsList = 546,
  kParityList = 547,
  kStopBitsList = 548,
  kDtrDsrCheck = 549,
  kRtsCtsCheck = 550,
  kXonXoffCheck = 551,
  kAutowrapCheck = 552,
  kNewLineCheck = 553,
  kLocalEchoCheck = 554,
  kCnReceiveCheck = 556,
  kDisplayErrorsCheck = 557,
  kPortProblem = 558,
  kReconnectCheck = 559,
  kEmulationNoneRadio = 1031,
  kEmulationTtyRadio = 1034,
  kEmulationAnsiRadio = 1035,
  kEmulationVt52Radio = 1036,
  kEmulationVt100Radio = 1037,
  kEmulationVt220Radio = 1038,
  // File Transfer Settings: nine radio buttons from 1000 in template order
  kProtocolFirstRadio = 1000,
  kProtocolButtons = 9,
  // Modem Settings
  kHighestBaudEdit = 1008,
  kInitStringEdit = 1010,
  kAttentionEdit = 1012,
  kBusyEdit = 1014,
  kHangupEdit = 1016,
  kConnectEdit = 1018,
  kResetEdit = 1020,
  kAnswerEdit = 1022,
  kDialPrefixEdit = 1024,
  // Colors
  kForegroundList = 1028,
  kBackgroundList = 1027,
  kColorsOk = 1032,
  kColorsCancel = 1033,
};
