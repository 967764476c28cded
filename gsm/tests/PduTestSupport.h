// Hex helpers for the PDU tables.
#pragma once

#include "compat/win/Paths.h"
#include "gsm/Buffer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>

inline std::string hexOf(const Briefpost::CBuffer& bytes)
{
    Briefpost::CBuffer text(0);
    Briefpost::ConvertBin2HexAsc(bytes, &text);
    return std::string(static_cast<const char*>(text), text.GetSize());
}

// The text's bytes in hexadecimal, with the terminating zero.
inline std::string hexText(const std::string& text)
{
    Briefpost::CBuffer bytes(0);
    bytes.Copy(reinterpret_cast<const unsigned char*>(text.c_str()), static_cast<unsigned>(text.size() + 1));
    return hexOf(bytes);
}

inline Briefpost::CBuffer bytesOf(const std::string& hex)
{
    Briefpost::CBuffer text(0);
    text = hex.c_str();
    Briefpost::CBuffer out(0);
    Briefpost::ConvertHexAsc2Bin(text, &out);
    return out;
}

// The test's own root folder, made afresh for each test and removed after it:
// ctest runs the cases side by side, so nothing goes to a shared folder.
inline std::filesystem::path scratchFolder()
{
    return compat::suiteRoot().value_or(std::filesystem::path(testing::TempDir()));
}
