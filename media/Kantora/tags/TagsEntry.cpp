// The entry of libKantoraTags.so: the tag reading and writing over TagLib
// behind TagParts.
#include "media/Kantora/tags/TagLibParts.h"

#include "kantoratags_export.h"

#include <memory>
#include <string>
#include <utility>

namespace kantora {

namespace {

// Nothing TagLib throws (a damaged song, no memory) leaves this library:
// each call that throws answers as for an unreadable song.
template<typename Call>
bool guarded(Call&& call) noexcept
{
    try {
        return call();
    } catch (...) {
        return false;
    }
}

class GuardedFile final : public TagFile
{
public:
    explicit GuardedFile(std::unique_ptr<TagFile> file)
        : m_file(std::move(file))
    { }

    bool newString(const char* frameId, std::string* text) override
    {
        return guarded([&] { return m_file->newString(frameId, text); });
    }
    void property(Mp3Property& property) override
    {
        // Filled whole or not at all.
        Mp3Property read = property;
        if (guarded([&] {
                m_file->property(read);
                return true;
            }))
            property = read;
    }

private:
    std::unique_ptr<TagFile> m_file;
};

class TagLibParts final : public TagParts
{
public:
    bool getTag(const char* path, ID3Data& tag) override
    {
        return guarded([&] { return tags::getTag(path, tag); });
    }
    bool setTag(const char* path, const ID3Data& tag) override
    {
        return guarded([&] { return tags::setTag(path, tag); });
    }
    bool tagPicture(const std::uint8_t* tag, std::size_t size, AttachedPicture& out) override
    {
        return guarded([&] { return tags::tagPicture(tag, size, out); });
    }
    std::unique_ptr<TagFile> open(const std::string& path) override
    {
        std::unique_ptr<TagFile> file;
        guarded([&] {
            if (std::unique_ptr<TagFile> opened = tags::open(path))
                file = std::make_unique<GuardedFile>(std::move(opened));
            return true;
        });
        return file;
    }
    bool setBasicTags(const std::string& path, const BasicID3Tags& tags) override
    {
        return guarded([&] { return tags::setBasicTags(path, tags); });
    }
};

} // namespace

} // namespace kantora

extern "C" KANTORATAGS_EXPORT kantora::TagParts* kantoraTagParts()
{
    static kantora::TagLibParts parts;
    return &parts;
}
