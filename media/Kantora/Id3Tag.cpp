#include "media/Kantora/Id3Tag.h"

#include "media/Kantora/TagParts.h"

#include "compat/win/ContainedFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

// The bounds are checked here, before the tag library is loaded: a song
// without a tag, or with one past its bound, never loads it.

namespace {

using SongFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The size the ID3v2 header at data announces, header included; 0 without one.
std::size_t announcedTagSize(const std::uint8_t* data, std::size_t size)
{
    if (size < 10 || data[0] != 'I' || data[1] != 'D' || data[2] != '3')
        return 0;
    std::size_t body = 0;
    for (int i = 6; i < 10; ++i)
        body = (body << 7) | (data[i] & 0x7F);
    return body + 10 + ((data[5] & 0x10) ? 10 : 0);
}

// Only a plain file is a song: a pipe named like one would hold the open or
// the read until something writes to it.
SongFile openSong(const char* path)
{
    return SongFile(path ? compat::openRegularFileStream(std::filesystem::path(path)) : nullptr, &std::fclose);
}

bool readHead(const char* path, std::uint8_t (&head)[10], std::size_t& got)
{
    const SongFile in = openSong(path);
    if (!in)
        return false;
    got = std::fread(head, 1, sizeof head, in.get());
    return !std::ferror(in.get());
}

// The announced tag size of the file at path, when it can be read.
bool headTagSize(const char* path, std::size_t& size)
{
    std::uint8_t head[10] = {};
    std::size_t got = 0;
    if (!path || !readHead(path, head, got))
        return false;
    size = announcedTagSize(head, got);
    return true;
}

} // namespace

namespace kantora {

bool readAttachedPicture(const std::uint8_t* data, std::size_t size, AttachedPicture& out)
{
    out = {};
    const std::size_t tagSize = ::announcedTagSize(data, size);
    if (tagSize == 0 || tagSize > kMaxTagBytes)
        return false;
    TagParts* parts = tagParts();
    // Only the tag is handed to the parser; the audio after it is not its business.
    return parts && parts->tagPicture(data, std::min(size, tagSize), out);
}

bool readAttachedPicture(const char* path, AttachedPicture& out)
{
    out = {};
    std::size_t tagSize = 0;
    if (!headTagSize(path, tagSize) || tagSize == 0 || tagSize > kMaxTagBytes)
        return false;
    std::vector<std::uint8_t> tag(tagSize);
    const SongFile in = openSong(path);
    if (!in)
        return false;
    tag.resize(std::fread(tag.data(), 1, tag.size(), in.get()));
    return readAttachedPicture(tag.data(), tag.size(), out);
}

std::size_t announcedTagSize(const char* path)
{
    std::size_t size = 0;
    return headTagSize(path, size) ? size : 0;
}

} // namespace kantora

bool CID3::GetTag(const char* path, ID3Data& tag)
{
    tag = ID3Data();
    std::size_t tagSize = 0;
    if (!headTagSize(path, tagSize) || tagSize > kantora::kMaxWholeTagBytes)
        return false;
    kantora::TagParts* parts = kantora::tagParts();
    return parts && parts->getTag(path, tag);
}

bool CID3::SetTag(const char* path, const ID3Data& tag)
{
    std::size_t tagSize = 0;
    if (!headTagSize(path, tagSize) || tagSize > kantora::kMaxTagBytes)
        return false;
    kantora::TagParts* parts = kantora::tagParts();
    return parts && parts->setTag(path, tag);
}
