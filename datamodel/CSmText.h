// A run of message text: UTF-16 with its NUL as the raw data. Measures and
// writes itself in the GSM 7-bit alphabet or UCS-2 and splits off the head
// that fits a segment. One thread at a time.
#pragma once

#include "datamodel/CSmMedia.h"

class SUNDRIX_EXPORT CSmText : public CSmMedia
{
public:
    CSmText(const char16_t* text = u"");
    CSmText(const CSmText& other);
    CSmText& operator=(const CSmText& other);
    CSmText& operator=(const char16_t* text);

    CSmMedia* Clone() const override;
    // The text, or the empty text when there is none.
    void* GetData() const override;
    int GetLength() const override;
    // Raw bytes are taken as UTF-16 up to the first NUL and terminated, so a
    // text from a damaged package never reads past its block.
    bool SetData(const void* bytes, int length) override;
    virtual bool SetData(const char16_t* text);
    int EstimateEncodeSize(bool inBytes, ME_SMS_ENCODE encoding) const override;
    int Encoder(ME_SMS_ENCODE encoding, unsigned char*& out, int& room) const override;
    void Dump() const override { }

    const char16_t* GetText() const;
    int GetNumOfWords() const { return GetLength(); }
    operator const char16_t*() const { return GetText(); }
    char16_t operator[](int i) const { return GetText()[i]; }

    CSmText operator+(const CSmText& other) const;
    CSmText& operator+=(const CSmText& other);

    // Deletes every ch in place; raw length and used positions stay.
    int Remove(char16_t ch);

    // A new text with the head that fits in bits; this keeps the rest.
    // Null when this text has no data or memory runs out.
    CSmText* Separate(int bits, ME_SMS_ENCODE encoding);

    // The coding a text of this content gets: 7-bit when the alphabet holds
    // every character, else UCS-2.
    static ME_SMS_ENCODE ChooseEncoding(const char16_t* text);
};
