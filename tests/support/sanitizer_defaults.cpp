// Defaults for the sanitizer build, linked into every program and library of it,
// so that a test run by hand behaves as one run by CTest.
extern "C" {

// Leaks inside system libraries that the program cannot free: fontconfig keeps
// its configuration caches for the life of the process, libdbus and Qt's D-Bus
// module (which Qt's X11 platform and its theme load) their connection state, and
// Qt's core, now and then, a small object of its own still held when the process
// ends (seen in some runs of a dialog on X, with no frame of ours in its stack).
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libQt6DBus.so\nleak:libQt6Core.so\n";
}

// A leak matched by the list above is not news: no table of the suppressions
// used at the end (a program whose report must be empty would show one).
const char* __lsan_default_options() { return "print_suppressions=0"; }

const char* __ubsan_default_options() { return "print_stacktrace=1"; }
}
