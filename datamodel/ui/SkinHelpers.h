// Helpers that put skin pieces and animated GIFs onto the control library's
// skinned buttons and bitmaps. GUI thread only, as the controls are.
#pragma once

#include "sundrixui_export.h"

#include "compat/trellis/CxSkinButton.h"
#include "sdk/CxString.h"

// The GIF file's frames become the button's animation (each frame's delay
// as the GIF player times it), extra its fifth picture. 1 on success; 0 for
// an empty name, a file that does not decode or has no frames.
SUNDRIXUI_EXPORT int SetAnimateBtnFmGIFFile(
    CxSkinButton& button, const CxString& file, HBITMAP extra, unsigned long unused = 0);

// The same from a GIF resource (type "ANIMATE_GIF" or "GIF") of a module;
// 0 when the module has no such resource or it does not decode.
SUNDRIXUI_EXPORT int SetAnimateBtnFmGIFRes(CxSkinButton& button, HINSTANCE module, unsigned short id,
    const char16_t* type, HBITMAP extra, unsigned long unused = 0);

// Copies the piece "x,y,w,h[,dx,dy,_,_]" of the module's bitmap name
// (mirrored left to right when asked) into target: (w - 1) x (h - 1) pixels,
// at (x, y), or at (dx, dy) when eight numbers are given. False without a
// module or target, with fewer than four numbers, or without that bitmap.
SUNDRIXUI_EXPORT bool UpdateTitleSkin(
    HINSTANCE skin, HBITMAP target, const CxString& name, const CxString& layout, bool mirror);
