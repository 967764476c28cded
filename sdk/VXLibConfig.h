// The two user-interface settings every process of the suite shares: the UI
// language name and the font character set. They live in one named block of
// shared memory that each process maps on first use; the first process to map
// it sets the language "English". Read and written without a lock, as the
// suite sets them rarely.
#pragma once

#include "basaltu_export.h"

class BASALTU_EXPORT VXLibConfig
{
public:
    static void SetCharset(int charset);
    // 1 (DEFAULT_CHARSET) while unset, and for 136 (CHINESEBIG5_CHARSET).
    static int GetUICharset();
    // Keeps the first 255 units.
    static void SetLanguage(const char16_t* name);
    // Points into the shared block.
    static const char16_t* GetUILanguage();

private:
    VXLibConfig() = default;
};
