// The two class factories of the program, alive for the whole process: the
// document's and Terminal's. The automation part publishes them; here they are
// what makes the objects.
#pragma once

class CTermDoc;
class CTerminalForm;

namespace karvex {

class CTermDocFactory {
 public:
  static constexpr const char* kProgId = "Tarnwick";
  static constexpr const char* kClsid = "{B6E92C24-E2BC-4A10-AB94-B9B0FC53D14F}";
  // The one document, made (with its frame and view, hidden) when there is none.
  CTermDoc* CreateDocument();
};

class CTerminalFactory {
 public:
  static constexpr const char* kProgId = "Terminal";
  static constexpr const char* kClsid = "{FB8393B5-CB0F-4350-A017-9181C8D64576}";
  // A Terminal object of its own: a view without a window or a control; the
  // caller owns it.
  CTerminalForm* CreateTerminal();
};

CTermDocFactory& TheDocumentFactory();
CTerminalFactory& TheTerminalFactory();

}   // namespace karvex
