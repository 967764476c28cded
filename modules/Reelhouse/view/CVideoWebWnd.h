// The video view's page window for an online content provider.
#pragma once

#include "modules/MediaShelf/online/ProviderPageWnd.h"

class CVideoWebWnd : public CProviderPageWnd
{
public:
    explicit CVideoWebWnd(QWidget* parent = nullptr)
        : CProviderPageWnd("CVideoWebWnd", parent)
    { }
};
