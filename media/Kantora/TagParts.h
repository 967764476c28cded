// What reads and writes tags through TagLib sits in a library of its own
// (libKantoraTags.so), loaded by the first tag read or write: loading the
// modules that use the toolbox (messages, music) neither maps TagLib nor
// binds its symbols. CID3, readAttachedPicture and CMp3InfoAcquirer go
// through it; no TagLib type crosses here, and nothing thrown does.
#pragma once

#include "kantora_export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct BasicID3Tags;
struct ID3Data;
struct Mp3Property;

namespace kantora {

struct AttachedPicture;

// One song opened for reading its tags and header, as CMp3InfoAcquirer
// keeps it between calls.
class TagFile
{
public:
    virtual ~TagFile() = default;
    // The text of the first frame with the four-letter id; false without one.
    virtual bool newString(const char* frameId, std::string* text) = 0;
    // Fills a record already reset; an unreadable song leaves it so.
    virtual void property(Mp3Property& property) = 0;
};

class TagParts
{
public:
    // CID3::GetTag and SetTag, once the tag's size was found within bounds.
    virtual bool getTag(const char* path, ID3Data& tag) = 0;
    virtual bool setTag(const char* path, const ID3Data& tag) = 0;
    // The picture of an ID3v2 tag whose bytes are given whole.
    virtual bool tagPicture(const std::uint8_t* tag, std::size_t size, AttachedPicture& out) = 0;
    virtual std::unique_ptr<TagFile> open(const std::string& path) = 0;
    // CMp3InfoAcquirer::SetID3Tags.
    virtual bool setBasicTags(const std::string& path, const BasicID3Tags& tags) = 0;

protected:
    ~TagParts() = default;
};

// The library's entry, loaded once a run and kept; null, with why, when it
// cannot be loaded (the reason is logged once). Any thread.
KANTORA_EXPORT TagParts* tagParts(std::string* why = nullptr);

// The library's one export.
using GetTagParts = TagParts* (*)();
inline constexpr const char* kGetTagParts = "kantoraTagParts";

} // namespace kantora
