// Base of the objects that make up a short message's content: its kind, its
// place in the message text and its raw data (a C-heap block it owns). Each
// kind sizes and writes its own user-data element and packs itself into a
// named-field package under a caller's prefix. One thread at a time.
#pragma once

#include "sundrix_export.h"

#include "compat/mfc/CArchive.h"
#include "datamodel/SmTypes.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

class SUNDRIX_EXPORT CSmMedia
{
public:
    virtual ~CSmMedia();

    // Frees the raw data; position 0. Kind, used positions and anchor stay.
    virtual void Reset();
    virtual void* GetData() const { return m_pvRawData; }
    virtual int GetLength() const { return m_nRawLength; }
    virtual int GetPosition() const { return m_nBeginPos; }
    virtual void SetPosition(int position) { m_nBeginPos = position; }
    // Replaces the raw data by a copy; false keeps the old data.
    virtual bool SetData(const void* bytes, int length);
    virtual CSmMedia* Clone() const = 0;
    // Size in the user data: bytes, or bits when inBytes is false.
    virtual int EstimateEncodeSize(bool inBytes, ME_SMS_ENCODE encoding) const = 0;
    // Writes the element at out when it fits in room; advances out, lowers
    // room and returns the bytes written (0 when it does not fit).
    virtual int Encoder(ME_SMS_ENCODE encoding, unsigned char*& out, int& room) const = 0;
    virtual bool PackData(CxString prefix, CPackageBlk& package) const;
    virtual bool UnpackData(CxString prefix, CUnpackageBlk& package);
    // Archive record: CSmContent reads the type byte, Load the rest (the
    // position first). False when the archive ran out or is damaged.
    virtual bool Load(CArchive& ar) = 0;
    // Writes the whole record, type byte included.
    virtual bool Save(CArchive& ar) const = 0;
    virtual void Dump() const = 0;

    ESmObjType GetType() const { return m_eType; }
    int GetUsedPosition() const { return m_nUsePos; }
    int GetAnchor() const { return m_nUserAnchor; }
    void SetAnchor(int anchor) { m_nUserAnchor = anchor; }

protected:
    explicit CSmMedia(ESmObjType type);
    CSmMedia(const CSmMedia& other);
    CSmMedia& operator=(const CSmMedia& other);

    // Whether a package may set this object's kind to type.
    virtual bool acceptsType(ESmObjType type) const { return type == m_eType; }
    // Whether the kind keeps raw data in packages.
    virtual bool packsRawData() const { return true; }

    // Type byte and position, the start of every archive record.
    void saveHead(CArchive& ar) const;
    // Reads the position and the 32-bit value after it (an index or a size);
    // on success resets the object and takes the position. False when the
    // archive ran out.
    bool loadPositionAnd(CArchive& ar, int& value);

    ESmObjType m_eType;
    int m_nBeginPos = 0;
    int m_nUsePos = 0;
    void* m_pvRawData = nullptr;
    int m_nRawLength = 0;
    int m_nUserAnchor = 0;
};

namespace sundrix {

// Package key helpers: prefix + suffix, and prefix + "[index]".
SUNDRIX_EXPORT CxString packageKey(const CxString& prefix, const char16_t* suffix);
SUNDRIX_EXPORT CxString packageIndexKey(const CxString& prefix, int index);
// A 4-byte little-endian integer item; false when absent or shorter.
SUNDRIX_EXPORT bool readPackageInt(CUnpackageBlk& package, const CxString& key, int& value);
// The first byte of an item; false when absent or empty.
SUNDRIX_EXPORT bool readPackageByte(CUnpackageBlk& package, const CxString& key, unsigned char& value);
// Archive text: a 4-byte count n, then n UTF-16LE units that end with a NUL.
SUNDRIX_EXPORT void saveArchiveText(CArchive& ar, const char16_t* text);
// Reads that form; text ends at the first NUL. A count that the data does
// not hold, or a negative one, gives false without a matching allocation.
SUNDRIX_EXPORT bool loadArchiveText(CArchive& ar, std::u16string& text);

} // namespace sundrix
