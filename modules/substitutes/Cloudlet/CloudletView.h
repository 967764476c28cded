// Cloudlet's view: online space is not available in this suite.
#pragma once

#include "modules/substitutes/SubstituteView.h"

class CloudletView : public SubstituteView
{
public:
    CloudletView();
};
