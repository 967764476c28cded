// A byte stream on a CFile in MFC's archive form: little-endian integers of
// fixed widths and length-prefixed strings, buffered. Loading past the end
// or a failed write makes the archive failed: reads then give 0 and nothing
// is read beyond the data, and the caller tests Failed() (where MFC would
// throw). One thread at a time; the file must outlive the archive.
#pragma once

#include "compat/mfc/CFile.h"

#include <string>
#include <string_view>
#include <vector>

class VERDIGOMFC_EXPORT CArchive
{
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

    CArchive(CFile* file, UINT mode, int bufferSize = 4096);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    // A storing archive flushes what it holds unless closed, aborted or
    // made with bNoFlushOnDelete.
    ~CArchive();

    bool IsLoading() const { return (m_mode & load) != 0; }
    bool IsStoring() const { return (m_mode & load) == 0; }
    CFile* GetFile() const { return m_file; }

    // Bytes read: fewer than count when the data ends, which alone does
    // not fail the archive.
    UINT Read(void* buffer, UINT count);
    // Exactly count bytes or a failed archive.
    bool ReadExact(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    // Storing: writes the buffered bytes to the file.
    bool Flush();
    // Storing: where the next byte goes in the file, counting the buffered ones.
    ULONGLONG GetStorePosition() const { return m_file ? m_file->GetPosition() + m_end : 0; }
    // Flushes (storing) and detaches from the file; false when anything
    // failed during the archive's life.
    bool Close();
    // Detaches without writing what is buffered.
    void Abort();

    bool Failed() const { return m_failed; }

    CArchive& operator<<(BYTE v);
    CArchive& operator<<(char v) { return *this << static_cast<BYTE>(v); }
    CArchive& operator<<(signed char v) { return *this << static_cast<BYTE>(v); }
    CArchive& operator<<(WORD v);
    CArchive& operator<<(short v) { return *this << static_cast<WORD>(v); }
    CArchive& operator<<(char16_t v) { return *this << static_cast<WORD>(v); }
    CArchive& operator<<(DWORD v);
    CArchive& operator<<(int v) { return *this << static_cast<DWORD>(v); }
    CArchive& operator<<(unsigned long long v);
    CArchive& operator<<(long long v) { return *this << static_cast<unsigned long long>(v); }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    // Linux long is 64-bit where the files hold 32: pick a width on purpose.
    CArchive& operator<<(long) = delete;
    CArchive& operator<<(unsigned long) = delete;
    CArchive& operator<<(bool) = delete;

    CArchive& operator>>(BYTE& v);
    CArchive& operator>>(char& v) { return readAs<BYTE>(v); }
    CArchive& operator>>(signed char& v) { return readAs<BYTE>(v); }
    CArchive& operator>>(WORD& v);
    CArchive& operator>>(short& v) { return readAs<WORD>(v); }
    CArchive& operator>>(char16_t& v) { return readAs<WORD>(v); }
    CArchive& operator>>(DWORD& v);
    CArchive& operator>>(int& v) { return readAs<DWORD>(v); }
    CArchive& operator>>(unsigned long long& v);
    CArchive& operator>>(long long& v) { return readAs<unsigned long long>(v); }
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(long&) = delete;
    CArchive& operator>>(unsigned long&) = delete;
    CArchive& operator>>(bool&) = delete;

    // A string as MFC's Unicode build writes it: 0xFF 0xFFFE, the length
    // in units (1, 3 or 7 bytes), the UTF-16LE units without terminator.
    void WriteString16(std::u16string_view text);
    // Reads that form, or the unmarked 8-bit form (UTF-8 here), into text;
    // false (and an empty text) when the data ends early.
    bool ReadString16(std::u16string& text);

private:
    template<typename Wire, typename T>
    CArchive& readAs(T& v)
    {
        Wire w{};
        *this >> w;
        v = static_cast<T>(w);
        return *this;
    }
    bool readLength(std::uint32_t& length, bool& wide);
    bool fill();

    CFile* m_file;
    UINT m_mode;
    std::vector<BYTE> m_buffer;
    std::size_t m_begin = 0; // loading: next unread byte
    std::size_t m_end = 0; // loading: bytes held; storing: bytes buffered
    bool m_failed = false;
    bool m_atEnd = false;
};

// Stream forms of the strings above.
VERDIGOMFC_EXPORT CArchive& operator<<(CArchive& ar, std::u16string_view text);
// Without it a literal would pick the (deleted) bool form.
VERDIGOMFC_EXPORT CArchive& operator<<(CArchive& ar, const char16_t* text);
VERDIGOMFC_EXPORT CArchive& operator>>(CArchive& ar, std::u16string& text);
