// The phone-number filter and the valid phone characters shared by every
// process of the user. Internal to Sundrix; any thread.
#pragma once

#include <cstddef>
#include <string>

namespace sundrix::phone {

// Digits always pass; another character passes only when it is one of valid
// (the shared characters when valid is null) and a letter that passes takes
// the shared letter case. At most capacity - 1 characters are kept.
std::u16string filter(const char16_t* source, const char16_t* valid, int capacity);
// The same into out, which has room for capacity units (the last for the
// 0); the number of characters kept.
std::size_t filterInto(const char16_t* source, const char16_t* valid, int capacity, char16_t* out);

} // namespace sundrix::phone
