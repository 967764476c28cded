#include "datamodel/CalendarPackageItems.h"

#include <cstring>
#include <string>

namespace sundrix::calendar {

namespace {

// 4-byte length, a name of no units plus its 0 unit, 4-byte data length,
// one data byte.
constexpr DWORD kSmallestItem = 4 + 2 + 4 + 1;

} // namespace

CxString itemKey(const char16_t* prefix, const char16_t* suffix)
{
    CxString key(prefix);
    key += suffix;
    return key;
}

bool addText(CPackageBlk& package, const CxString& key, const CxString& text)
{
    return package.Add(key, static_cast<const char16_t*>(text));
}

bool addDword(CPackageBlk& package, const CxString& key, DWORD value)
{
    return package.Add(key, static_cast<unsigned int>(value));
}

bool readText(CUnpackageBlk& package, const CxString& key, CxString& out)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(key, data, length))
        return false;
    // The item may lack its 0 unit or sit at an odd offset: copy unit by unit.
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::u16string text;
    for (DWORD i = 0; i + 1 < length; i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0)
            break;
        text += unit;
    }
    out = text.c_str();
    return true;
}

bool readDword(CUnpackageBlk& package, const CxString& key, DWORD& out)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(key, data, length) || length < 4)
        return false;
    const auto* b = static_cast<const unsigned char*>(data);
    out = static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16)
        | (static_cast<DWORD>(b[3]) << 24);
    return true;
}

int maxItemsIn(const CUnpackageBlk& package)
{
    return static_cast<int>(package.GetPackageSize() / kSmallestItem);
}

} // namespace sundrix::calendar
