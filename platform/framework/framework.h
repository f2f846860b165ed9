// The application framework: application object, documents, frames, views,
// control bars, dialogs, custom controls and the common dialogs.
#pragma once

#include "platform/framework/app.h"
#include "platform/framework/cmdids.h"
#include "platform/framework/cmdtarget.h"
#include "platform/framework/ctrlbar.h"
#include "platform/framework/dialog.h"
#include "platform/framework/doc.h"
#include "platform/framework/filedlg.h"
#include "platform/framework/frame.h"
#include "platform/framework/object.h"
#include "platform/framework/oledlg.h"
#include "platform/framework/oleipfrm.h"
#include "platform/framework/vbcontrol.h"
#include "platform/framework/view.h"
#include "platform/framework/wnd.h"
