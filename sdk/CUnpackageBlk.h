// Reads a package written by CPackageBlk. The reader only points into the
// caller's buffer (never copies or frees it) and checks every length against
// the bytes left, so a damaged package reads as "not found". One thread at a time.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinTypes.h"

#include <memory>
#include <string>
#include <string_view>

class BASALTU_EXPORT CUnpackageBlk
{
public:
    explicit CUnpackageBlk(unsigned char* buffer = nullptr, DWORD size = 0);
    virtual ~CUnpackageBlk();

    bool SetData(unsigned char* buffer, DWORD size);

    // data points into the caller's buffer; false, null and 0 when absent.
    bool GetData(const char16_t* name, void*& data, DWORD& length);

    // Temp-file mode: reads the value from the temporary file the item names,
    // deletes the file and hands out a malloc block the caller frees. Files
    // outside the suite's temp folder read as missing. Otherwise GetData.
    bool GetTempFileData(const char16_t* name, void*& data, DWORD& length);

    int IsEnableTemplate() const { return m_enableTemplate; }

    // Reads the same package as source and answers from source's name index
    // (built now when source has none), so that parts of a large package can
    // be read on other threads, each with a reader of its own. Lookups never
    // change the index: readers that share it may run side by side. source's
    // buffer must outlive this reader's use of it, as with SetData.
    bool ReadAlongside(CUnpackageBlk& source);

    unsigned char* GetPackagePtr() const { return m_buffer; }
    DWORD GetPackageSize() const { return m_size; }

protected:
    // Offset of the found item's data length field, or 0xFFFFFFFF.
    DWORD _FindMember(const char16_t* name);

    unsigned char* m_buffer = nullptr;
    DWORD m_size = 0;
    DWORD m_reserved = 0;
    int m_enableTemplate = 1;

private:
    struct NameIndex;

    DWORD findMember(const char16_t* name);
    DWORD lookUp(std::string_view wanted);
    // cut: the walk stopped at its bound before finding the name.
    DWORD scanFor(const std::string_view& wanted, bool& cut) const;
    DWORD nextItemIfNamed(std::string_view wanted) const;
    void buildIndex();
    // False when it could not; index is then the caller's to fill.
    bool buildIndexInTwoWalks(NameIndex& index);
    // Hands the index's table to this thread's next reader.
    void releaseIndex();

    // Names as they stand in the package (0 unit included) to the first
    // item's data length field. Built once a reader looks up many names, so
    // reading a whole record list is not quadratic.
    std::shared_ptr<const NameIndex> m_index;
    int m_lookups = 0;
    // The item after the last one found: readers mostly ask for the names in
    // the order they were written.
    DWORD m_next = 0;
    bool readTempFile(const char16_t* name, void*& data, DWORD& length);
    // The temp-file item name of the last GetTempFileData, its buffer kept:
    // a reply of many objects asks for two of them per object.
    std::u16string m_tempName;
};
