// The fitted-text label's layout arithmetic, apart from any painting: a text
// that is wider than the label loses its blank lines, and each line that
// is still too wide is cut to its longest prefix that fits with "..." after
// it. Widths come from the caller's measure. Pure; any thread.
#pragma once

#include "rolodeck_export.h"

#include <functional>
#include <string>
#include <string_view>

namespace rolodeck {

using TextMeasure = std::function<int(std::u16string_view)>;

ROLODECK_EXPORT std::u16string FitTextToWidth(std::u16string_view text, int width, const TextMeasure& measure);

} // namespace rolodeck
