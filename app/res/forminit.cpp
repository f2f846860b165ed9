// The initial property values of the terminal control on the view's form.
// The initial update replaces the font from the settings and turns AutoSize on.
#include "app/res/karvex_res.h"

#include "platform/framework/vbcontrol.h"

namespace karvex {
namespace {

const VBInitValue kCommValues[] = {
    InitString("Name", "IDC_COMM1"),
    InitNumber("InBufferSize", 8192),
    InitNumber("Index", 0),
    InitNumber("Interval", 55),
    InitNumber("OutBufferSize", 8192),
    InitBool("RTSEnable", true),
    InitString("Tag", ""),
    InitNumber("Columns", 80),
    InitNumber("Rows", 25),
    InitString("FontName", "System"),
    InitBool("FontBold", true),
    InitReal("FontSize", 7.8),
    InitNumber("CursorRow", 0),
    InitNumber("CursorColumn", 0),
    InitNumber("ForeColor", 15),
    InitNumber("BackColor", 0),
    InitNumber("Width", 70),
    InitNumber("Height", 70),
    InitBool("Echo", false),
    InitBool("AutoSize", false),
    InitNumber("ScrollRows", 0),
    InitNumber("Notification", 0),
    InitBool("XferCarrierAbort", false),
    InitBool("FastScroll", true),
    InitBool("SmoothScroll", false),
    InitNumber("KeyTranslation", 0),
};

const DialogInitRecord kFormRecords[] = {
    {IDC_COMM1, kDialogInitVBProperties, kCommValues, int(sizeof kCommValues / sizeof kCommValues[0])},
};

const DialogInitResource kDialogInit[] = {{IDD_TERMINAL_FORM, kFormRecords, 1}};

}   // namespace

void RegisterFormInit(HINSTANCE instance) { RegisterDialogInit(instance, kDialogInit, 1); }

}   // namespace karvex
