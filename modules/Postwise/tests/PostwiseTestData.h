// Messages and contacts for the module's tests.
#pragma once

#include "modules/Postwise/model/MessageModel.h"

#include <string>

namespace postwise::test {

// A message entry of one text from (or to, for other store types) number.
MessageEntry MakeEntry(const std::u16string& number, const std::u16string& text, LONG time,
    EMsgStoreType type = MSG_STORE_INBOX, std::uint32_t listFlags = 0);
// A contact with given and family name and one mobile number.
CPersonalInfo MakePerson(const std::u16string& given, const std::u16string& family, const std::u16string& mobile);
// A fixed local time: 2024-05-06 07:08:09 plus seconds.
LONG BaseTime(int plusSeconds = 0);

} // namespace postwise::test
