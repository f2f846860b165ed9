// Running without anybody at the screen: headless, or on a display backend
// that has no screen (Qt's offscreen platform). Every message box, modal dialog
// and common dialog is then written to standard error as one line and answered
// from a script of answers, or with its default button when the script has no
// answer for it.
//
// The lines written:
//   msgbox "CAPTION" "TEXT"
//   dialog "CAPTION"
//   filedialog open|save "TITLE"
//   printdialog setup|print
//
// The script: one answer a line, taken in order by the box or dialog of its kind
// ('#' starts a comment line):
//   msgbox ok|cancel|yes|no|abort|retry|ignore
//   dialog [set ID "TEXT"] [check ID 0|1] [select ID "TEXT"] ... ok|cancel|click ID
//   filedialog "PATH" | filedialog cancel | filedialog proposed (the name the program proposed)
//   printdialog ok "FILE.pdf" | printdialog cancel
// The next line of the script answers only a box of its own kind; a box of
// another kind takes its default and leaves the line for a later one.
#pragma once

#include <string>
#include <vector>

#include "platform/win/win.h"

namespace win {

// True when no user can answer: the headless backend, or a backend that said so.
bool Unattended();
void SetUnattended(bool unattended);   // for display backends without a screen

// The script: set directly, or read from the file named by TARNWICK_ANSWERS
// (read once, on the first box that asks).
void SetAnswers(std::vector<std::string> lines);
// The next unused line for a box of this kind ("msgbox", "dialog", ...), taken
// from the script, or empty when the script has none for it now.
std::string TakeAnswer(const std::string& kind);

// The unattended answers of the window layer's own boxes.
int AnswerMessageBox(const char* text, const char* caption, UINT type);
// The button a box of that type answers with when nobody presses one.
int DefaultMessageBoxButton(UINT type);
// Logs the dialog, applies a scripted answer's settings to its controls and
// ends it with the scripted or the default button.
void AnswerDialog(HWND dialog, const char* caption);

// Splits a script line into words; quoted words lose their quotes and escapes.
std::vector<std::string> SplitAnswer(const std::string& line);

}   // namespace win
