// Texts between TagLib and the toolbox's 8-bit (UTF-8) strings, and the
// genre frame read back as it was written. Inside the toolbox only.
#pragma once

#include <taglib/id3v2frame.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tstring.h>

#include <string>

namespace kantora::taglibtext {

inline std::string utf8(const TagLib::String& text)
{
    return text.to8Bit(true);
}

inline TagLib::String fromUtf8(const std::string& text)
{
    return TagLib::String(text, TagLib::String::UTF8);
}

inline bool allDigits(const TagLib::String& text)
{
    if (text.isEmpty())
        return false;
    for (auto c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// TagLib splits "(17)Rock" into "17" and "Rock"; numbers go back into
// parentheses so the caller reads the text that was written.
inline std::string genreText(const TagLib::ID3v2::Frame* frame)
{
    const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame);
    if (!text)
        return utf8(frame->toString());
    std::string out;
    for (const TagLib::String& field : text->fieldList())
        out += allDigits(field) && field.size() <= 3 ? "(" + utf8(field) + ")" : utf8(field);
    return out;
}

} // namespace kantora::taglibtext
