// Handle types of modules and window-side resources. HINSTANCE points at the
// module object of compat/win (Modules.h); the picture and menu handles are
// filled in by the window layer, so code without Qt only passes them on.
#pragma once

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using FARPROC = void*;

struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HMENU__;
using HMENU = HMENU__*;
