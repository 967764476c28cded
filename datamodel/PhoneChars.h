// The phone-number filter and the valid phone characters shared by every
// process of the user. Internal to Sundrix; any thread.
#pragma once

#include <string>

namespace sundrix::phone {

// Digits always pass; another character passes only when it is one of valid
// (the shared characters when valid is null) and a letter that passes takes
// the shared letter case. At most capacity - 1 characters are kept.
std::u16string filter(const char16_t* source, const char16_t* valid, int capacity);

} // namespace sundrix::phone
