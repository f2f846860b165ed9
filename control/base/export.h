// The entry points a host looks up in the control library by name. The objects
// are built with hidden visibility; only what carries QUORREL_EXPORT is exported.
#pragma once

#include "platform/vbhost/vbapi.h"

#define QUORREL_EXPORT __attribute__((visibility("default")))

extern "C" {
QUORREL_EXPORT BOOL VBINITCC(uint16_t version, BOOL runtime);
QUORREL_EXPORT const ModelInfo* VBGETMODELINFO(uint16_t version);
QUORREL_EXPORT LRESULT COMMCONTROLPROC(HCTL control, HWND window, UINT msg, WPARAM wp, LPARAM lp);
QUORREL_EXPORT LRESULT ABOUTPOPUPWNDPROC(HWND window, UINT msg, WPARAM wp, LPARAM lp);
QUORREL_EXPORT BOOL ABOUTDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
}
