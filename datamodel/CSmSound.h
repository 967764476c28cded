// A sound of a message: a predefined sound by number (EMS element 0x0B) or
// a user-defined iMelody text (0x0C), kept as UTF-16 with its NUL as the raw
// data. One thread at a time.
#pragma once

#include "datamodel/CSmMedia.h"

class SUNDRIX_EXPORT CSmSound : public CSmMedia
{
public:
    explicit CSmSound(int index = -1);
    CSmSound(const CSmSound& other) = default;

    CSmMedia* Clone() const override;
    bool IsPredefSound() const { return m_nSoundIdx != -1; }
    // The melody, or the empty text.
    void* GetData() const override;
    virtual bool GetData(int* index) const;
    int GetLength() const override;
    // Raw bytes are taken as UTF-16 up to the first NUL and terminated.
    bool SetData(const void* bytes, int length) override;
    virtual bool SetData(const char16_t* melody);
    virtual bool SetData(int index);
    int EstimateEncodeSize(bool inBytes, ME_SMS_ENCODE encoding) const override;
    int Encoder(ME_SMS_ENCODE encoding, unsigned char*& out, int& room) const override;
    bool PackData(CxString prefix, CPackageBlk& package) const override;
    bool UnpackData(CxString prefix, CUnpackageBlk& package) override;
    void Dump() const override { }

    const char16_t* GetMelody() const;
    static bool IsValidIMelodyFormat(const char16_t* text);
    // As CSmTextFormat::_IeDecoder, for elements 0x0B and 0x0C.
    static CSmSound* _IeDecoder(const unsigned char*& cursor);

    int m_nSoundIdx;

protected:
    bool acceptsType(ESmObjType type) const override { return type == SMOBJ_PREDEF_SOUND || type == SMOBJ_USER_SOUND; }
};
