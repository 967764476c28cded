// The entry of libKantoraTags.so: the tag reading and writing over TagLib
// behind TagParts.
#include "media/Kantora/tags/TagLibParts.h"

#include "kantoratags_export.h"

namespace kantora {

namespace {

class TagLibParts final : public TagParts
{
public:
    bool getTag(const char* path, ID3Data& tag) override { return tags::getTag(path, tag); }
    bool setTag(const char* path, const ID3Data& tag) override { return tags::setTag(path, tag); }
    bool tagPicture(const std::uint8_t* tag, std::size_t size, AttachedPicture& out) override
    {
        return tags::tagPicture(tag, size, out);
    }
    std::unique_ptr<TagFile> open(const std::string& path) override { return tags::open(path); }
    bool setBasicTags(const std::string& path, const BasicID3Tags& tags) override
    {
        return tags::setBasicTags(path, tags);
    }
};

} // namespace

} // namespace kantora

extern "C" KANTORATAGS_EXPORT kantora::TagParts* kantoraTagParts()
{
    static kantora::TagLibParts parts;
    return &parts;
}
