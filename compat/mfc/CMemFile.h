// A file held in memory, for archives that do not go to disk (tests, the
// blocks of a package). Grows as it is written. One thread at a time.
#pragma once

#include "compat/mfc/CFile.h"

#include <vector>

class VERDIGOMFC_EXPORT CMemFile : public CFile
{
public:
    CMemFile() = default;
    // Starts with a copy of the bytes, positioned at the start.
    CMemFile(const void* bytes, UINT count);

    bool Open(const char16_t*, UINT) override { return false; }
    UINT Read(void* buffer, UINT count) override;
    bool Write(const void* buffer, UINT count) override;
    LONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override { return m_position; }
    ULONGLONG GetLength() const override { return m_bytes.size(); }
    bool SetLength(ULONGLONG length) override;
    bool Flush() override { return true; }
    bool Close() override { return true; }
    void Abort() override { }
    bool IsOpen() const override { return true; }

    const std::vector<BYTE>& Bytes() const { return m_bytes; }
    // Room for bytes without growing again, when the size is foreseen.
    void Reserve(std::size_t bytes) { m_bytes.reserve(bytes); }
    // Hands the bytes over; the file is empty after.
    std::vector<BYTE> TakeBytes()
    {
        std::vector<BYTE> out;
        out.swap(m_bytes);
        m_position = 0;
        return out;
    }

private:
    std::vector<BYTE> m_bytes;
    std::size_t m_position = 0;
};
