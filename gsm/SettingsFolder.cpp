/*
 * Finds the folder of ready-made settings files, builds the names a file may have there and reads
 * the first one that opens. A caller gets a first choice and a fall-back from one of the two name
 * functions and passes both to ReadSettingFile, which asks GetDocumentFolder for the folder. The
 * name functions check the caller's text; ReadSettingFile joins the names to the folder as they
 * come.
 */
#include "gsm/SettingsFolder.h"

#include "gsm/Results.h"
#include "sdk/CxRegSDK.h"
#include "sdk/ExecPath.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace Briefpost {

namespace {

// The settings folder the installer recorded, empty when none is.
std::string registryFolder()
{
    CxRegSDK profile(HKEY_CURRENT_USER, "Software\\Veltrax");
    return profile.GetProfileStringA("Wireless Module", "OTA Config Directory", "").ToUtf8();
}

// Turns "C:\OTA" into "C:/OTA/". Empty text stays empty, as a lone '/' would name the root.
std::string withSlashes(std::string text)
{
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (!text.empty() && text.back() != '/') {
        text.push_back('/');
    }
    return text;
}

// One plain file-name part: no separators, no "..", no control characters.
bool plainPart(const std::string& text)
{
    if (text.find("..") != std::string::npos) {
        return false;
    }
    // The unsigned type matters: as signed chars, the bytes of non-ASCII UTF-8 text would be below
    // 0x20 and be refused.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

std::string blanksToUnderscores(std::string text)
{
    for (char& c : text) {
        if (c == ' ') {
            c = '_';
        }
    }
    return text;
}

// Changes ASCII letters only, whatever the locale, so UTF-8 bytes above 0x7F pass unharmed.
std::string upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 0x20);
        }
    }
    return text;
}

} // namespace

int GetDocumentFolder(char* out, int size, const char* subfolder)
{
    if (!out || size <= 0) {
        return kErrBadArgument;
    }
    // Set before anything can fail, so the later error returns leave an empty string in out.
    out[0] = 0;
    const std::string sub = subfolder && *subfolder ? withSlashes(subfolder) : std::string();
    std::string folder = registryFolder();
    if (folder.empty()) {
        CxString program;
        if (GetCurrentExecPath(program) <= 0) {
            return kErrNoSettingsFolder;
        }
        folder = program.ToUtf8();
    }
    const std::string whole = withSlashes(folder) + sub;
    // Leaves room for the closing zero: with a size of 260, 259 characters fit and 260 do not.
    if (static_cast<int>(whole.size()) >= size) {
        return kErrBadArgument;
    }
    std::memcpy(out, whole.c_str(), whole.size() + 1);
    return kOk;
}

int ReadFileToBuffer(const char* path, CBuffer& buffer)
{
    if (!path) {
        return kErrOpen;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return kErrOpen;
    }
    // Cleared only after the file has opened, so a failed open leaves the buffer's old content.
    buffer.Clear();
    char chunk[4096];
    // A short last read sets the stream's fail state but still delivers bytes, which gcount
    // catches. A file of 5000 bytes comes as 4096 and 904, and the next read ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        if (!buffer.Append(reinterpret_cast<const unsigned char*>(chunk), static_cast<unsigned>(in.gcount()))) {
            return kErrNoMemory;
        }
    }
    buffer.Terminate();
    return kOk;
}

int WapSettingFileNames(unsigned short number1, unsigned short number2, const char* firstText, const char* secondText,
    std::string* firstChoice, std::string* fallBack)
{
    if (!firstChoice || !fallBack) {
        return kErrBadArgument;
    }
    const std::string first = upper(firstText ? firstText : "");
    const std::string second = blanksToUnderscores(secondText ? secondText : "");
    if (!plainPart(first) || !plainPart(second)) {
        return kErrBadArgument;
    }
    // Two unsigned shorts print at most 11 characters, "65535_65535", so 16 are enough.
    char numbers[16];
    std::snprintf(numbers, sizeof numbers, "%03d_%02d", number1, number2);
    // For 7, 1, "abc" and "my net" the names are "007_01_ABC_my_net.xml" and "007_01_ABC.xml".
    // Without a first text they are "007_01_my_net.xml" and "007_01.xml".
    if (first.empty()) {
        *firstChoice = std::string(numbers) + "_" + second + ".xml";
        *fallBack = std::string(numbers) + ".xml";
    } else {
        *firstChoice = std::string(numbers) + "_" + first + "_" + second + ".xml";
        *fallBack = std::string(numbers) + "_" + first + ".xml";
    }
    return kOk;
}

int SyncMLSettingFileNames(const char* name, std::string* firstChoice, std::string* fallBack)
{
    if (!firstChoice || !fallBack) {
        return kErrBadArgument;
    }
    // "my phone" gives "SyncFor_my_phone.xml"; the case of the letters is kept.
    const std::string text = blanksToUnderscores(name ? name : "");
    if (!plainPart(text)) {
        return kErrBadArgument;
    }
    *firstChoice = "SyncFor_" + text + ".xml";
    *fallBack = "Sync.xml";
    return kOk;
}

int ReadSettingFile(const char* subfolder, const std::string& firstChoice, const std::string& fallBack, CBuffer& text)
{
    char folder[4096];
    const int found = GetDocumentFolder(folder, sizeof folder, subfolder);
    if (found != kOk) {
        return found;
    }
    // Any failure here, not just a missing file, leads to the fall-back, whose result is then the
    // one returned.
    if (ReadFileToBuffer((std::string(folder) + firstChoice).c_str(), text) == kOk) {
        return kOk;
    }
    return ReadFileToBuffer((std::string(folder) + fallBack).c_str(), text);
}

} // namespace Briefpost
