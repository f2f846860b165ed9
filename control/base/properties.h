// Property numbers: positions in the control's property list.
#pragma once

// Gives each property of the control a fixed number that fits 16 bits, and names the error numbers
// used with properties. The numbers run without gaps from 0 to 82, so inserting one in the middle
// would shift every later position. They are not offsets into ControlRecord, whose fields follow
// another order.
enum PropertyNumber : uint16_t {
  PROP_Name = 0, PROP_Break = 1, PROP_CDHolding = 2, PROP_CDTimeout = 3, PROP_CommID = 4,
  PROP_CommEvent = 5, PROP_CommPort = 6, PROP_CTSHolding = 7, PROP_CTSTimeout = 8,
  // CommEvent2 has its own position, 12 beside CommEvent's 5, though ControlRecord holds a single
  // CommEvent field.
  PROP_DSRHolding = 9, PROP_DSRTimeout = 10, PROP_DTREnable = 11, PROP_CommEvent2 = 12,
  PROP_Handshaking = 13, PROP_InBufferSize = 14, PROP_InBufferCount = 15, PROP_Index = 16,
  PROP_Input = 17, PROP_InputLen = 18, PROP_Interval = 19, PROP_InTimeOut = 20,
  PROP_LineInput = 21, PROP_hWnd = 22, PROP_NullDiscard = 23, PROP_OutBufferSize = 24,
  PROP_OutBufferCount = 25, PROP_Output = 26, PROP_ParityReplace = 27, PROP_PortOpen = 28,
  PROP_RThreshold = 29, PROP_RTSEnable = 30, PROP_Settings = 31, PROP_SThreshold = 32,
  PROP_Tag = 33, PROP_Left = 34, PROP_Top = 35, PROP_About = 36, PROP_Columns = 37,
  // Row comes before column here (41, 42), while ControlRecord declares cursorCol before
  // cursorRow.
  PROP_Rows = 38, PROP_FontName = 39, PROP_FontSize = 40, PROP_CursorRow = 41,
  PROP_CursorColumn = 42, PROP_ForeColor = 43, PROP_BackColor = 44, PROP_Disp = 45,
  PROP_Text = 46, PROP_Width = 47, PROP_Height = 48, PROP_Emulation = 49,
  PROP_AutoProcess = 50, PROP_Echo = 51, PROP_AutoSize = 52, PROP_AutoScroll = 53,
  PROP_FontBold = 54, PROP_FontUnderline = 55, PROP_CaptureFilename = 56,
  PROP_CaptureMode = 57, PROP_ScrollRows = 58, PROP_ScrollText = 59, PROP_FontItalic = 60,
  PROP_ColorFilter = 61, PROP_Download = 62, PROP_Upload = 63, PROP_XferStatus = 64,
  PROP_XferSourceFilename = 65, PROP_XferTransferred = 66, PROP_XferFileSize = 67,
  PROP_XferProtocol = 68, PROP_XferStatusDialog = 69, PROP_SelLength = 70, PROP_SelStart = 71,
  PROP_SelText = 72, PROP_XferMessage = 73, PROP_Backspace = 74, PROP_XferDestFilename = 75,
  PROP_Notification = 76, PROP_XferCarrierAbort = 77, PROP_TabStop = 78, PROP_FastScroll = 79,
  PROP_SmoothScroll = 80, PROP_CursorType = 81, PROP_KeyTranslation = 82,
  // One past the last number: a property appended after KeyTranslation (82) takes 83, and this
  // must then be raised to 84 by hand.
  PROP_COUNT = 83,
};

// Property error numbers.
enum : int32_t {
  // Visual Basic's own numbers where it has a matching error, such as 7 for out of memory and 380
  // for an invalid property value.
  ERR_OUT_OF_MEMORY = 7, ERR_TRANSFER_NOT_STARTED = 48, ERR_PORT = 68, ERR_ACCESS = 70,
  ERR_NO_TIMER = 260, ERR_INVALID = 380, ERR_METHOD = 421,
};
