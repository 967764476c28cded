// The sample phone's calendars and events (some repeating, some all-day,
// some with reminders), messages in the inbox, sent and drafts folders by
// conversation (some long enough for several parts) and bookmarks. The same
// every time.
#pragma once

#include <string>

namespace agent {

class PhoneImage;

// Fills the calendar, message and bookmark tables; false with error.
bool makeSamplePim(PhoneImage& image, std::string& error);

} // namespace agent
