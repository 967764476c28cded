// The folder of ready-made over-the-air settings files and the names of the
// files in it. The folder is the registry store's value "OTA Config
// Directory" of "Software\Veltrax\Wireless Module", or the program's own
// folder when that is not set.
#pragma once

#include "briefpost_export.h"
#include "gsm/Buffer.h"

#include <string>

namespace Briefpost {

constexpr const char* kWapSettingFolder = "Wap Setting/";
constexpr const char* kSyncMLSettingFolder = "SyncML Setting/";

// The folder with the subfolder behind it, ending in '/', into out (size
// bytes, 260 in the original callers). 0xE030001E without a folder,
// 0xE030000B when it does not fit.
BRIEFPOST_EXPORT int GetDocumentFolder(char* out, int size, const char* subfolder);
// The whole file; 0xE0300002 when it cannot be read.
BRIEFPOST_EXPORT int ReadFileToBuffer(const char* path, CBuffer& buffer);

// The first-choice and fall-back file names of a WAP settings file and of a
// SyncML settings file. 0xE030000B when a caller's text would not give one
// plain file name (a separator, "..", a control character).
BRIEFPOST_EXPORT int WapSettingFileNames(unsigned short number1, unsigned short number2, const char* firstText,
    const char* secondText, std::string* firstChoice, std::string* fallBack);
BRIEFPOST_EXPORT int SyncMLSettingFileNames(const char* name, std::string* firstChoice, std::string* fallBack);

// Reads the first choice, else the fall-back, from the subfolder.
BRIEFPOST_EXPORT int ReadSettingFile(
    const char* subfolder, const std::string& firstChoice, const std::string& fallBack, CBuffer& text);

} // namespace Briefpost
