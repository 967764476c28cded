// The music module's document: nothing of its own, the library lives in the
// store. Host UI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/ui/CDocument.h"

class TUNEWICK_EXPORT CTunewickDoc : public CDocument
{
public:
    CTunewickDoc();
    ~CTunewickDoc() override;
};
