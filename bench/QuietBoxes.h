// Benchmarks run without a person: every message box a module shows is
// answered OK at once, for as long as the object lives.
#pragma once

#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiTypes.h"

namespace bench {

class QuietBoxes : public compat::ui::MessageBoxService
{
public:
    QuietBoxes() { install(this); }
    ~QuietBoxes() override { install(nullptr); }
    QuietBoxes(const QuietBoxes&) = delete;
    QuietBoxes& operator=(const QuietBoxes&) = delete;
    int show(const compat::ui::MessageBoxRequest&) override { return IDOK; }
};

} // namespace bench
