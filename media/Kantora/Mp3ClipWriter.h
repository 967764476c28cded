// The clip engine below CMP3Toolbox: the edit list of clips and the writer
// that copies their frames into one output file. One thread.
#pragma once

#include "kantora_export.h"
#include "media/Kantora/Mp3IndexFile.h"

#include <string>
#include <vector>

namespace kantora {

constexpr std::int32_t kToEnd = 1000000;

struct SEditEntry
{
    std::string path;
    std::string timeText;
    SMP3Time start;
    SMP3Time end;
    bool indexed = false;
};

struct KANTORA_EXPORT SEditList
{
    std::vector<SEditEntry> entries;
    // Parses "start-end" (seconds, optional "m:" and ".ms") and adds an entry.
    void add(const std::string& path, const std::string& timeText);
};

// The time text of a clip in milliseconds: "%u.%u-%u.%u", seconds
// and unpadded milliseconds, so 61500 to 65020 gives "61.500-65.20".
KANTORA_EXPORT std::string clipTimeText(std::uint32_t startMs, std::uint32_t endMs);

// Output path check: 0, or 1 exists, 2 not writable for append, 3 no path,
// 4 folder missing, 5 folder not writable.
int checkOutputPath(const char* path, bool append);

// Writes the entries' frames into output; 0 or a writer status (1 to 7).
int writeClips(std::vector<SEditEntry>& entries, const char* output);

} // namespace kantora
