// The tag library's parts behind TagParts (TagsEntry.cpp), each over TagLib.
// Nothing thrown leaves them.
#pragma once

#include "media/Kantora/Id3Tag.h"
#include "media/Kantora/Mp3Property.h"
#include "media/Kantora/TagParts.h"

namespace kantora::tags {

bool tagPicture(const std::uint8_t* data, std::size_t size, AttachedPicture& out);
bool getTag(const char* path, ID3Data& tag);
bool setTag(const char* path, const ID3Data& tag);
std::unique_ptr<TagFile> open(const std::string& path);
bool setBasicTags(const std::string& path, const BasicID3Tags& tags);

} // namespace kantora::tags
