// A label that cuts each text line wider than itself to its longest prefix
// that fits with "..." after it: the contact view's title and the editor's
// name, phone, e-mail and account labels. Everything else (colours, font,
// transparency, flashing, 3-D text, rotation) is CLabel's. The window text
// itself is never changed. Host UI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/trellis/CLabel.h"

#include <QString>

class ROLODECK_EXPORT CFitLabel : public CLabel
{
public:
    CFitLabel();
    ~CFitLabel() override;

    // The text as drawn: prefix characters resolved ("&&" is one "&"), then
    // fitted to the client width in the label's font.
    QString FittedText() const;
    QString displayText() const override { return FittedText(); }
};
