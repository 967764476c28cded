// Twinner's view: the contacts and calendar synchronisation, offered once
// the synchronisation components are installed.
#pragma once

#include "modules/substitutes/SubstituteView.h"

class TwinnerView : public SubstituteView
{
public:
    TwinnerView();
};
