// The index tabs of the contact view as the contact list filters by them:
// the filter mode and the kana letters of each tab id. Pure; any thread.
#pragma once

#include "rolodeck_export.h"

#include <vector>

namespace rolodeck {

// Filter modes of the contact list.
constexpr int kIndexAll = 0;
constexpr int kIndexEnglish = 1;
constexpr int kIndexKana = 2;
constexpr int kIndexOther = 3;

// Tab ids 0 "All", 1 to 10 the kana rows, 11 "Eng", 12 "Other".
constexpr int kTabAll = 0;
constexpr int kTabEnglish = 11;
constexpr int kTabOther = 12;
constexpr int kTabCount = 13;

struct IndexFilter
{
    int mode = kIndexAll;
    std::vector<char16_t> letters; // mode kIndexKana only
};

// Any id outside 0 to 12 filters nothing.
ROLODECK_EXPORT IndexFilter IndexFilterForTab(int tabId);
// True when the letter is in none of the kana ranges the "Other" tab
// leaves out.
ROLODECK_EXPORT bool IsOutsideKana(char16_t letter);

} // namespace rolodeck
