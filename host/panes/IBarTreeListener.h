// What the sidebar hears from its tree pair, in slot order.
#pragma once

#include "compat/ui/UiTypes.h"

class IBarTreeListener
{
public:
    virtual ~IBarTreeListener() = default;
    virtual void OnItemInserted(int side, void* data) = 0;
    virtual void OnPaneToggled(int open, int immediate) = 0;
    virtual void OnSelChanged(int side, HTREEITEM item) = 0;
    virtual void OnItemRClick(HTREEITEM item) = 0;
    virtual void OnItemLabelEdited(HTREEITEM item, const char16_t* label) = 0;
};
