// One item of the sidebar trees: the module's item, its tree item and the
// side (0 PC tree, 1 handset tree). Every tree item's data points at one.
#pragma once

#include "compat/ui/UiTypes.h"

class CFunItemInfo;

struct SIDEBAR_ENTRY
{
    CFunItemInfo* pItem = nullptr;
    HTREEITEM hTreeItem = nullptr;
    int nSide = 0;
};
