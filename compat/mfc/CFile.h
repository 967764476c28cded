// A file on disk with the MFC CFile interface the libraries call: open by
// path, read, write, seek, length, close. Failures are results (false, 0 or
// -1 with GetError() holding errno), never exceptions. With modeReplace a
// file written from scratch replaces its old version only when Close
// succeeds. One thread at a time per object.
#pragma once

#include "verdigomfc_export.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/WinTypes.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

using ULONGLONG = std::uint64_t;
using LONGLONG = std::int64_t;

struct CFileStatus
{
    std::time_t m_ctime = 0;
    std::time_t m_mtime = 0;
    std::time_t m_atime = 0;
    ULONGLONG m_size = 0;
    BYTE m_attribute = 0; // 0x01 read-only, 0x10 directory, 0x80 normal
    std::u16string m_szFullName;
};

class VERDIGOMFC_EXPORT CFile
{
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000, // no line-end translation on Linux: same as binary
        typeBinary = 0x8000,
        // Our own: with modeCreate and modeWrite the bytes go to a temporary
        // file beside the target, which Close syncs and renames over it.
        // Abort, a failed write or destruction without Close leaves the old
        // file as it was.
        modeReplace = 0x01000000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    // Closes an open file; a replacing file is discarded, not committed.
    virtual ~CFile();

    // Share flags are accepted and not enforced. A folder is refused.
    virtual bool Open(const char16_t* path, UINT flags);
    bool Open(const std::filesystem::path& path, UINT flags);

    // Bytes read; fewer than count only at the end or on an error.
    virtual UINT Read(void* buffer, UINT count);
    virtual bool Write(const void* buffer, UINT count);
    // The new position, or -1 on failure (the position then stays).
    virtual LONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd();
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual bool SetLength(ULONGLONG length);
    virtual bool Flush();
    // False when a write-back, sync or the replacing rename failed.
    virtual bool Close();
    // Closes without reporting; a replacing file is discarded.
    virtual void Abort();

    virtual bool IsOpen() const { return m_fd >= 0; }
    const std::u16string& GetFilePath() const { return m_path; }
    // errno of the last failure, 0 when none.
    int GetError() const { return m_error; }

    static bool GetStatus(const char16_t* path, CFileStatus& status);

protected:
    int m_error = 0;

private:
    bool fail();
    void discardTemp();

    int m_fd = -1; // with modeReplace, borrowed from m_replacement
    std::u16string m_path;
    compat::AtomicFile m_replacement;
};
