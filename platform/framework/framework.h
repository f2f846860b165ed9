// The application framework: application object, documents, frames, views,
// control bars, dialogs, custom controls and the common dialogs.
#pragma once

#include "app.h"
#include "cmdids.h"
#include "cmdtarget.h"
#include "ctrlbar.h"
#include "dialog.h"
#include "doc.h"
#include "filedlg.h"
#include "frame.h"
#include "object.h"
#include "vbcontrol.h"
#include "view.h"
#include "wnd.h"
