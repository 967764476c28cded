// What the substitute modules' entries share: one template with a plain
// document and the module's view, and a descriptor whose PC root shows one
// sidebar picture.
#pragma once

#include "compat/ui/CDocTemplate.h"
#include "compat/win/WinHandles.h"

class CFunDLLInfo;

struct SubstituteModule
{
    int resourceId;
    const char16_t* library;
    const char16_t* funName;
    int image; // in the sidebar's image list; the selected one is the next
};

// Null when the host has no application object yet.
CFunDLLInfo* InitSubstituteModule(HINSTANCE module, const SubstituteModule& about, CDocTemplate::ViewFactory view);
