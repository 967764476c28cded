// Writes a package: a flat block of named items (u32 item length, UTF-16LE
// name with its 0 unit, u32 data length, data), all integers little-endian.
// The writer owns its buffer; one thread at a time.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinTypes.h"

#include <cstddef>
#include <cstdint>

class BASALTU_EXPORT CPackageBlk
{
public:
    explicit CPackageBlk(int tempFileMode = 1);
    CPackageBlk(const CPackageBlk& other);
    CPackageBlk& operator=(const CPackageBlk& other);
    virtual ~CPackageBlk();

    bool Add(const char16_t* name, const void* data, DWORD length);
    // A null text is stored as the empty text (D = 2).
    bool Add(const char16_t* name, const char16_t* text);
    bool Add(const char16_t* name, unsigned char value);
    bool Add(const char16_t* name, short value);
    bool Add(const char16_t* name, unsigned short value);
    // 32-bit values; LONG, ULONG and DWORD land here.
    bool Add(const char16_t* name, int value);
    bool Add(const char16_t* name, unsigned int value);
    bool Add(const char16_t* name, float value);
    // 64-bit values. On Linux `long` is INT64, so it writes 8 bytes like
    // `long long`; 32-bit fields must be passed as LONG/DWORD.
    bool Add(const char16_t* name, long value);
    bool Add(const char16_t* name, unsigned long value);
    bool Add(const char16_t* name, long long value);
    bool Add(const char16_t* name, unsigned long long value);
    bool Add(const char16_t* name, double value);

    // In temp-file mode the bytes go to a new temporary file and the item
    // carries its path; otherwise a plain Add.
    bool AddTempFile(const char16_t* name, const void* data, DWORD length);

    // Each thread keeps the largest package buffer it has freed (from
    // 256 KiB up to this bound, 256 MiB unless set) for its next large
    // package. Returns the previous bound; a kept buffer over the new one
    // is freed on the calling thread.
    static std::size_t SetKeptBufferCap(std::size_t bytes);
    // The calling thread's kept buffer; 0 when it keeps none.
    static std::size_t KeptBufferBytes();

    // Valid until the next Add or the destructor.
    const unsigned char* GetPackagePtr() const { return m_buffer; }
    DWORD GetPackageSize() const { return m_size; }

protected:
    bool _AllocMem(int pages);
    bool _CheckMemSize(DWORD needed);
    void _WriteMem(DWORD value);
    void _WriteMem(const char16_t* text);
    void _WriteMem(const unsigned char* data, DWORD length);
    void _Free();

    unsigned char* m_buffer = nullptr;
    int m_allocated = 0;
    DWORD m_free = 0;
    DWORD m_total = 0;
    DWORD m_size = 0;
    int m_tempFileMode = 1;
    // Set by a failed allocation; every later Add is refused, so the package
    // never has a hole in the middle.
    bool m_broken = false;

private:
    // Checks and reserves one item, writing everything up to its data.
    bool beginItem(const char16_t* name, std::uint64_t dataLength);
    bool addFixed(const char16_t* name, std::uint64_t value, DWORD width);
    // Appends units text units and the 0 unit that follows them.
    void writeUnits(const char16_t* text, std::size_t units);
};
