// The body of a short message: text runs and the EMS objects of TS 23.040
// 9.2.3.24.10 (text formatting, sounds, pictures, predefined animations),
// each able to size itself, write its information element and read it back.
// Texts are 8-bit (UTF-8) or UTF-16. One thread at a time per object.
#pragma once

#include "briefpost_export.h"
#include "datamodel/bitmap/CBmpWrp.h"
#include "gsm/SmPdu.h"
#include "sdk/CxPtrList.h"

#include <cstdint>
#include <string>

namespace Briefpost {

enum ESmObjType : int {
    ObjText = 0,
    ObjTextFormat = 1,
    ObjPredefSound = 2,
    ObjUserSound = 3,
    ObjPicture = 4,
    ObjPredefAnimation = 5,
    ObjAnyPort = 0x100,
    ObjPort = 0x101,
};

constexpr int kCodecAuto = -1;

// Text formatting codes of TS 23.040 9.2.3.24.10.1.1.
enum ESmTxtAlign : int { AlignLeft = 0, AlignCenter = 1, AlignRight = 2, AlignLanguage = 3 };
enum ESmTxtFont : int { FontNormal = 0, FontLarge = 1, FontSmall = 2 };
enum ESmTxtColor : int {
    ColorBlack = 0,
    ColorDarkGrey = 1,
    ColorDarkRed = 2,
    ColorDarkYellow = 3,
    ColorDarkGreen = 4,
    ColorDarkCyan = 5,
    ColorDarkBlue = 6,
    ColorDarkMagenta = 7,
    ColorGrey = 8,
    ColorWhite = 9,
    ColorBrightRed = 10,
    ColorBrightYellow = 11,
    ColorBrightGreen = 12,
    ColorBrightCyan = 13,
    ColorBrightBlue = 14,
    ColorBrightMagenta = 15,
};

class BRIEFPOST_EXPORT CSmMedia
{
public:
    explicit CSmMedia(ESmObjType type);
    CSmMedia(const CSmMedia& other);
    CSmMedia& operator=(const CSmMedia& other);
    virtual ~CSmMedia();

    virtual void Reset();
    virtual const void* GetData() const { return m_data; }
    virtual int GetLength() const { return m_length; }
    virtual int GetPosition() const { return m_position; }
    virtual int GetUsedPosition() const { return m_usedPosition; }
    virtual int GetAnchor() const { return m_anchor; }
    virtual void SetAnchor(int anchor) { m_anchor = anchor; }
    virtual void SetPosition(int position) { m_position = position; }
    virtual bool SetData(const void* data, int n);
    virtual CSmMedia* Clone() const = 0;
    virtual void Dump() const { }
    // Octets, or bits when inOctets is false.
    virtual int CalcEncodedSize(bool inOctets, int codec) const = 0;
    // Writes at cursor, moves it, lowers room; 0 when room is too small.
    virtual int Encoder(int codec, unsigned char*& cursor, int& room) const = 0;
    // One item record of a message-body file (a std::FILE*), little-endian;
    // Load reads what follows the type byte the content has read.
    virtual bool Load(void*) { return false; }
    virtual bool Save(void*) const { return false; }

    ESmObjType GetType() const { return m_type; }
    bool IsPort() const { return (m_type & ObjAnyPort) != 0; }

protected:
    ESmObjType m_type;
    int m_position = 0;
    int m_usedPosition = 0;
    unsigned char* m_data = nullptr;
    int m_length = 0;
    int m_anchor = 0;
};

class BRIEFPOST_EXPORT CSmText : public CSmMedia
{
public:
    CSmText();
    CSmText(const char* text, int n = -1);
    CSmText(const char16_t* text, int n = -1);
    CSmText(const CSmText& other) = default;
    CSmText& operator=(const CSmText& other) = default;
    CSmText& operator=(const char* text);

    using CSmMedia::SetData;
    bool SetData(const char* text, int n);
    bool SetData(const char16_t* text, int n);
    const void* GetData() const override;
    // Characters of the text.
    int GetLength() const override;
    // Characters counted in UTF-16 units, whatever the text is stored as.
    int GetNumOfWords() const { return static_cast<int>(Wide().size()); }
    bool IsUnicode() const { return m_unicode; }
    const char* Text() const;
    const char16_t* Text16() const;
    // The text in UTF-16 and UTF-8 whatever it is stored as.
    std::u16string Wide() const;
    std::string Narrow() const;

    bool ConvertToUCS2();
    bool ConvertToMBCS();
    int Remove(char16_t ch);
    CSmText& operator+=(const CSmText& other);

    CSmMedia* Clone() const override { return new CSmText(*this); }
    int CalcEncodedSize(bool inOctets, int codec) const override;
    // Codec 0 returns septets written; the others octets. fillBits go before
    // the first septet.
    int Encoder(int codec, unsigned char*& cursor, int& room) const override;
    bool Load(void* file) override;
    bool Save(void* file) const override;
    int EncodeBehindHeader(int codec, unsigned char*& cursor, int& room, int fillBits) const;
    // Decodes user data; returns the characters decoded.
    int Decoder(int codec, const unsigned char* data, int length, int fillBits, int septets);
    // A new text with the leading part that fits into bits; this keeps the rest.
    CSmText* Separate(int bits, int codec);

private:
    bool m_unicode = false;
};

class BRIEFPOST_EXPORT CSmTextFormat : public CSmMedia
{
public:
    CSmTextFormat();
    CSmMedia* Clone() const override { return new CSmTextFormat(*this); }
    int CalcEncodedSize(bool inOctets, int codec) const override;
    int Encoder(int codec, unsigned char*& cursor, int& room) const override;
    bool Load(void* file) override;
    bool Save(void* file) const override;
    static CSmMedia* _IeDecoder(const unsigned char*& cursor, const unsigned char* end);

    unsigned char GetFormatByte() const { return m_format; }
    unsigned char GetColorByte() const { return m_color; }
    int GetEffectLen() const { return m_effectLength; }
    CSmTextFormat& SetFormatByte(unsigned char b)
    {
        m_format = b;
        return *this;
    }
    CSmTextFormat& SetColorByte(unsigned char b)
    {
        m_color = b;
        return *this;
    }
    CSmTextFormat& SetEffectLen(int n)
    {
        m_effectLength = n;
        return *this;
    }
    ESmTxtAlign GetAlignment() const { return static_cast<ESmTxtAlign>(m_format & 0x03); }
    ESmTxtFont GetFontSize() const { return static_cast<ESmTxtFont>((m_format >> 2) & 0x03); }
    ESmTxtColor GetFgColor() const { return static_cast<ESmTxtColor>(m_color & 0x0F); }
    ESmTxtColor GetBgColor() const { return static_cast<ESmTxtColor>(m_color >> 4); }
    bool IsBoldStyle() const { return (m_format & 0x10) != 0; }
    bool IsItalicStyle() const { return (m_format & 0x20) != 0; }
    bool IsUnderlineStyle() const { return (m_format & 0x40) != 0; }
    bool IsStrikeStyle() const { return (m_format & 0x80) != 0; }
    // Each setter changes its own bits only.
    CSmTextFormat& SetAlignment(ESmTxtAlign a) { return setBits(m_format, 0x03, a); }
    CSmTextFormat& SetFontSize(ESmTxtFont f) { return setBits(m_format, 0x0C, f << 2); }
    CSmTextFormat& SetFgColor(ESmTxtColor c) { return setBits(m_color, 0x0F, c); }
    CSmTextFormat& SetBgColor(ESmTxtColor c) { return setBits(m_color, 0xF0, c << 4); }
    CSmTextFormat& SetBoldStyle(bool on) { return setBits(m_format, 0x10, on ? 0x10 : 0); }
    CSmTextFormat& SetItalicStyle(bool on) { return setBits(m_format, 0x20, on ? 0x20 : 0); }
    CSmTextFormat& SetUnderlineStyle(bool on) { return setBits(m_format, 0x40, on ? 0x40 : 0); }
    CSmTextFormat& SetStrikeStyle(bool on) { return setBits(m_format, 0x80, on ? 0x80 : 0); }

private:
    CSmTextFormat& setBits(unsigned char& byte, int mask, int value)
    {
        byte = static_cast<unsigned char>((byte & ~mask) | (value & mask));
        return *this;
    }

    unsigned char m_format = 3;
    unsigned char m_color = 9;
    int m_effectLength = 0;
};

class BRIEFPOST_EXPORT CSmSound : public CSmMedia
{
public:
    explicit CSmSound(int number = -1);
    CSmMedia* Clone() const override { return new CSmSound(*this); }
    using CSmMedia::GetData;
    using CSmMedia::SetData;
    void SetData(int number);
    bool SetData(const char* melody);
    bool GetData(int* number) const;
    const char* GetMelody() const;
    int GetLength() const override;
    bool IsPredefSound() const { return m_number >= 0; }
    static bool IsValidIMelodyFormat(const char* text);
    int CalcEncodedSize(bool inOctets, int codec) const override;
    int Encoder(int codec, unsigned char*& cursor, int& room) const override;
    bool Load(void* file) override;
    bool Save(void* file) const override;
    static CSmMedia* _IeDecoder(const unsigned char*& cursor, const unsigned char* end);

private:
    int m_number;
};

class BRIEFPOST_EXPORT CSmAnimation : public CSmMedia
{
public:
    explicit CSmAnimation(int number = -1);
    CSmMedia* Clone() const override { return new CSmAnimation(*this); }
    using CSmMedia::GetData;
    using CSmMedia::SetData;
    void SetData(int number) { m_number = number; }
    bool GetData(int* number) const;
    bool IsPredefAnimation() const { return m_number >= 0; }
    int CalcEncodedSize(bool inOctets, int codec) const override;
    int Encoder(int codec, unsigned char*& cursor, int& room) const override;
    bool Load(void* file) override;
    bool Save(void* file) const override;
    static CSmMedia* _IeDecoder(const unsigned char*& cursor, const unsigned char* end);

private:
    int m_number;
};

// A picture: its data is one packed device-independent bitmap (CBmpWrp),
// sent as black and white (a pixel of black colour is a set bit).
class BRIEFPOST_EXPORT CSmPicture : public CSmMedia
{
public:
    CSmPicture();
    CSmMedia* Clone() const override { return new CSmPicture(*this); }
    // Copies the bitmap's header, colour table and rows; false, with the
    // picture left as it was, for a header that describes no bitmap whole.
    bool SetData(const CBmpWrp& bitmap);
    // A packed bitmap of n bytes, checked the same way; none for n of 0.
    bool SetData(const void* data, int n) override;
    // The stored bitmap, null for an empty picture.
    const CBmpWrp* GetBitmap() const;
    int GetWidth() const;
    int GetHeight() const;
    int CalcEncodedSize(bool inOctets, int codec) const override;
    int Encoder(int codec, unsigned char*& cursor, int& room) const override;
    bool Load(void* file) override;
    bool Save(void* file) const override;
    static CSmMedia* _IeDecoder(const unsigned char*& cursor, const unsigned char* end);

private:
    // The IE id, shape and pixel octets as sent.
    void sentShape(int* id, int* width, int* height) const;
};

class BRIEFPOST_EXPORT CSmContent
{
public:
    CSmContent();
    CSmContent(const CSmContent& other);
    CSmContent& operator=(const CSmContent& other);
    virtual ~CSmContent();

    CxTypedPtrList<CSmMedia*>& GetItems() { return m_items; }
    const CxTypedPtrList<CSmMedia*>& GetItems() const { return m_items; }
    CSmMedia* GetItem(int index) const;
    CSmMedia* GetItem(ESmObjType type, int n) const;
    int GetItemCount(ESmObjType type) const;
    int GetItemCount() const { return m_items.GetCount(); }
    virtual void Dump() const { }
    // The message-body file (a std::FILE*): the item count, then each item
    // as its type byte and record. A file that does not read whole leaves
    // the content empty.
    virtual bool Load(void* file);
    virtual bool Save(void* file) const;
    int AddItem(CSmMedia* item, bool clone, bool setPosition);
    CSmMedia* DelItem(int index);
    int GetLastInsPos() const;
    bool IsEnhancedContent() const;
    bool IsIntegrity() const { return m_integrity; }
    void SetIntegrity(bool on) { m_integrity = on; }
    bool GetFullText(CSmText* out) const;
    int RemoveChar(char ch);
    void Reset();

private:
    CxTypedPtrList<CSmMedia*> m_items;
    bool m_integrity = true;
};

} // namespace Briefpost
