// The music view's page window for an online content provider.
#pragma once

#include "modules/MediaShelf/online/ProviderPageWnd.h"

class CMusicWebWnd : public CProviderPageWnd
{
public:
    explicit CMusicWebWnd(QWidget* parent = nullptr)
        : CProviderPageWnd("CMusicWebWnd", parent)
    { }
};
