// Member-by-member access to a command package under a key prefix: the
// writer adds integers, raw blocks, texts and temp-file data; the reader
// replaces a member only when its key is present with the right width, and
// never reads past an item. Both are short-lived helpers on one thread.
#pragma once

#include "sundrix_export.h"

#include "datamodel/HeapBytes.h"

#include <cstdint>
#include <string>
#include <string_view>

class CPackageBlk;
class CUnpackageBlk;

namespace relay {

// The smallest item a package can hold (length fields and a 0 unit): no
// count read from a package may promise more items than that allows.
inline constexpr DWORD kMinPackageItemBytes = 12;

// The key of a numbered item: the pattern's "%d" replaced by the index
// ("DIR_%d_" and 2 give "DIR_2_").
SUNDRIX_EXPORT std::u16string indexedKey(std::u16string_view pattern, std::size_t index);

class SUNDRIX_EXPORT FieldWriter
{
public:
    FieldWriter(CPackageBlk& package, std::u16string prefix)
        : m_package(package)
        , m_prefix(std::move(prefix))
    { }

    void u32(std::u16string_view name, std::uint32_t value);
    void raw(std::u16string_view name, const void* data, DWORD length);
    void u64(std::u16string_view name, std::uint64_t value);
    void text(std::u16string_view name, std::u16string_view value);
    // Written only when the buffer holds bytes; its true length travels.
    // Returns true when the item was written.
    bool data(std::u16string_view name, const HeapBytes& bytes);

    std::u16string key(std::u16string_view name) const { return m_prefix + std::u16string(name); }

private:
    // The prefix and name in a buffer kept from item to item.
    const char16_t* keyOf(std::u16string_view name);

    CPackageBlk& m_package;
    std::u16string m_prefix;
    std::u16string m_key;
};

class SUNDRIX_EXPORT FieldReader
{
public:
    FieldReader(CUnpackageBlk& package, std::u16string prefix)
        : m_package(package)
        , m_prefix(std::move(prefix))
    { }

    bool has(std::u16string_view name) const;
    // Each returns true and sets value when the key holds an item of the width.
    template<class T>
    bool u32(std::u16string_view name, T& value) const
    {
        std::uint32_t v = 0;
        if (!fixed(name, &v, 4))
            return false;
        value = static_cast<T>(v);
        return true;
    }
    bool u64(std::u16string_view name, std::uint64_t& value) const { return fixed(name, &value, 8); }
    bool raw(std::u16string_view name, void* target, DWORD length) const { return fixed(name, target, length); }
    // Units up to the first 0 unit or the item's end.
    bool text(std::u16string_view name, std::u16string& value) const;
    // The data rule of the payload objects: missing or empty clears the
    // buffer; new data is taken only into an empty buffer, else dropped.
    void data(std::u16string_view name, HeapBytes& bytes) const;
    // Bytes the package holds: the bound of any count read from it.
    DWORD packageSize() const;

    std::u16string key(std::u16string_view name) const
    {
        std::u16string joined;
        joined.reserve(m_prefix.size() + name.size());
        joined.append(m_prefix).append(name);
        return joined;
    }
    CUnpackageBlk& package() const { return m_package; }

private:
    bool fixed(std::u16string_view name, void* target, DWORD length) const;
    // The prefix and name in a buffer kept from lookup to lookup: a reply of
    // many objects asks for hundreds of thousands of keys.
    const char16_t* keyOf(std::u16string_view name) const;

    CUnpackageBlk& m_package;
    std::u16string m_prefix;
    mutable std::u16string m_key;
};

} // namespace relay
