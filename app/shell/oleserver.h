// What karvex's start-up asks of its automation server. The automation part
// installs one (InstallAutomation) before start-up runs; a program built
// without it has no server, starts no OLE and publishes nothing.
#pragma once

class CDocTemplate;
class CTerminalForm;

namespace karvex {

class COleServer {
 public:
  virtual ~COleServer() = default;
  // Connects to the automation system; false ends the start with string 100.
  virtual bool Initialize() = 0;
  // Ties the server to the document template (the document's class factory).
  virtual void ConnectTemplate(CDocTemplate* docTemplate) = 0;
  // Embedded or automation start: publishes the document's and Terminal's class
  // factories so that clients can ask for objects.
  virtual void RegisterClassObjects() = 0;
  // In place inside a container's window: publishes both factories when there
  // is a bus, without tying the process's life to its clients (the container's
  // window decides that).
  virtual void RegisterInPlace() {}
  // Normal start: registers the document server and both factories so that a
  // client can start the program by name.
  virtual void UpdateRegistry() = 0;
  // A terminal view is being destroyed: its automation object lets go of it.
  virtual void TerminalViewGone(CTerminalForm* view) { (void)view; }
};

void SetOleServer(COleServer* server);
COleServer* GetOleServer();

// Defined by the automation part; karvex's main calls it when it is built in.
void InstallAutomation();

}   // namespace karvex
