// Hex helpers for the PDU tables.
#pragma once

#include "gsm/Buffer.h"

#include <string>

inline std::string hexOf(const Briefpost::CBuffer& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < bytes.GetSize(); ++i) {
        out.push_back(kDigits[bytes[static_cast<int>(i)] >> 4]);
        out.push_back(kDigits[bytes[static_cast<int>(i)] & 0x0F]);
    }
    return out;
}

inline Briefpost::CBuffer bytesOf(const std::string& hex)
{
    Briefpost::CBuffer text(0);
    text = hex.c_str();
    Briefpost::CBuffer out(0);
    Briefpost::ConvertHexAsc2Bin(text, &out);
    return out;
}
