// One item of a phone media tree (picture, video, song or folder): its handle
// on the phone, names on the PC and the phone, size, times and attribute
// words. A leaf knows its parent folder (not owned) and builds its path by
// walking up. Packs itself under a caller's prefix. One thread at a time.
#pragma once

#include "sundrix_export.h"

#include "compat/win/WinTypes.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

class CMediaDir;

class SUNDRIX_EXPORT CMediaFile
{
public:
    // Bit of m_dwContentType that marks a directory.
    static constexpr DWORD kDirectoryBit = 0x10000000;

    CMediaFile(DWORD contentType, DWORD permission);
    CMediaFile(const CMediaFile& other);
    CMediaFile& operator=(const CMediaFile& other);
    virtual ~CMediaFile();

    // The folder part of the path ('\' separated), or the name itself when
    // the item has no folder above it.
    virtual CxString GetPath(int handset) const;
    // Names from the phone (handset non-zero) or the PC. Folders above are
    // joined with '\'; separator only goes before this item's own name.
    virtual CxString GetFullPathNameW(int handset, char16_t separator) const;
    virtual DWORD IsDir() const { return m_dwContentType & kDirectoryBit; }
    // Null when memory runs out.
    virtual CMediaFile* Clone() const;
    virtual void Dump() const { }
    // Appends each key directly to prefix; the flag has no effect.
    virtual bool PackData(CxString prefix, CPackageBlk& package, bool flag) const;
    // An absent key leaves its member as it was.
    virtual bool UnpackData(CxString prefix, CUnpackageBlk& package, bool flag);

    // asNumber non-zero: the handle becomes the decimal text of the pointer
    // value itself, not of the text it points at.
    void SetHandle(const char16_t* value, int asNumber);
    void SetMemoryHandle() { SetHandle(reinterpret_cast<const char16_t*>(this), 1); }
    void* GetMemoryHandle() const;
    const CxString& GetHandle() const { return m_szID; }
    int IsValidHandle() const { return m_szID.IsEmpty() ? 0 : 1; }

    CMediaDir* GetParent() const { return m_pParent; }
    void SetParent(CMediaDir* parent) { m_pParent = parent; }

    DWORD m_dwContentType;
    CxString m_szID;
    CxString m_szName;
    CxString m_sDescription;
    int m_nSize = 0;
    DWORD m_dwPermission;

protected:
    CMediaDir* m_pParent = nullptr;

public:
    CxString m_szUid;
    DWORD m_dwHandsetAttr = 0;
    CxString m_szHandsetName;
    // A value the owner attaches; travels as its 4 bytes.
    DWORD m_pExtData = 0;
    LONG m_tCreatedTime = 0;
    LONG m_tModifyTime = 0;
};
