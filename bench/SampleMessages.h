// Sample stores for the benchmarks: messages as a phone hands them over.
#pragma once

#include "modules/Postwise/CPostwiseDoc.h"

#include <string>
#include <vector>

namespace bench {

inline std::u16string ascii16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// count messages from 4,000 numbers, one a second; every fourth sent.
inline std::vector<CSmContext> phoneMessages(int count)
{
    std::vector<CSmContext> out;
    const LONG base = ME_CAL_DATE(2024, 1, 1, 8, 0, 0).ToTimeT();
    for (int i = 0; i < count; ++i) {
        CSmContext m;
        m.SetPartyNum(CGsmPhoneNo(ascii16("+44770090" + std::to_string(1000 + i % 4000)).c_str()));
        m.SetTime(ME_CAL_DATE(base + i));
        m.SetStoreType(i % 4 == 3 ? MSG_STORE_SENT : MSG_STORE_INBOX);
        CSmText body(ascii16("Message " + std::to_string(i) + " about the plans for the weekend").c_str());
        m.GetContent().AddItem(&body, true, false);
        out.push_back(m);
    }
    return out;
}

} // namespace bench
