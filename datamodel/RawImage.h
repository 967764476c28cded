// Reading and writing the flat little-endian record images, with every read
// checked against the bytes left. Internal to Sundrix.
#pragma once

#include "compat/win/WinTypes.h"

#include <cstddef>
#include <string>

namespace sundrix::raw {

class Reader
{
public:
    Reader(const void* data, std::size_t size)
        : m_p(static_cast<const unsigned char*>(data))
        , m_size(size)
    { }

    bool u32(DWORD& value)
    {
        if (m_size - m_at < 4)
            return false;
        const unsigned char* p = m_p + m_at;
        value = DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
        m_at += 4;
        return true;
    }

    // Units up to the 0 unit, which is consumed; false when none is left.
    bool text(std::u16string& out)
    {
        out.clear();
        while (m_size - m_at >= 2) {
            const char16_t unit = char16_t(m_p[m_at] | m_p[m_at + 1] << 8);
            m_at += 2;
            if (!unit)
                return true;
            out.push_back(unit);
        }
        return false;
    }

    std::size_t offset() const { return m_at; }

private:
    const unsigned char* m_p;
    std::size_t m_size;
    std::size_t m_at = 0;
};

class Writer
{
public:
    explicit Writer(void* destination)
        : m_p(static_cast<unsigned char*>(destination))
    { }

    void u32(DWORD value)
    {
        if (m_p) {
            unsigned char* p = m_p + m_at;
            p[0] = BYTE(value);
            p[1] = BYTE(value >> 8);
            p[2] = BYTE(value >> 16);
            p[3] = BYTE(value >> 24);
        }
        m_at += 4;
    }

    // Length in characters, the units, then the 0 unit.
    void text(const char16_t* text)
    {
        std::size_t n = 0;
        while (text[n])
            ++n;
        u32(DWORD(n));
        for (std::size_t i = 0; i <= n; ++i) {
            if (m_p) {
                m_p[m_at] = BYTE(text[i]);
                m_p[m_at + 1] = BYTE(text[i] >> 8);
            }
            m_at += 2;
        }
    }

    std::size_t size() const { return m_at; }

private:
    unsigned char* m_p;
    std::size_t m_at = 0;
};

} // namespace sundrix::raw
