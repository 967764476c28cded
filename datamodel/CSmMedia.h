// Base of the objects that make up a short message's content: its kind, its
// place in the message text and its raw data (a C-heap block it owns). Each
// kind sizes and writes its own user-data element and packs itself into a
// named-field package under a caller's prefix. One thread at a time.
#pragma once

#include "sundrix_export.h"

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

} // namespace sundrix
