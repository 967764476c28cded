/*
 * Builds registry keys from g_szRegRootPath and reads or writes paths and sound settings through a
 * CxRegSDK made for each call. The root is read anew every time, so a changed root takes effect on
 * the next call. Sample and tool-data lookups fall back to the program folder, while path lists
 * are spread over numbered slots.
 */
#include "datamodel/ToolPaths.h"

#include "datamodel/SundrixGlobals.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxStringList.h"
#include "sdk/SystemHelpers.h"

namespace {

// Bounds reading and writing alike, so no slot is written that GetToolPathList would not look at.
constexpr int kMaxToolPaths = 16;

// The program folder joined with the given parts. Linux paths take "/".
CxString programFolderPath(std::initializer_list<const char16_t*> parts)
{
    CxString path;
    GetCurrentExecPath(path);
    for (const char16_t* part : parts) {
        path += u'/';
        path += part;
    }
    return path;
}

CxString toolKey(const CxString& tool)
{
    CxString key;
    key.Format(
        u"%s\\%s\\%s", static_cast<const char16_t*>(g_szRegRootPath), u"GUI", static_cast<const char16_t*>(tool));
    return key;
}

CxString slotName(int index)
{
    CxString name;
    name.Format(u"[%d]", index);
    return name;
}

} // namespace

CxString GetProductSamplePath(const CxString& name)
{
    CxRegSDK profile(HKEY_CURRENT_USER, g_szRegRootPath);
    return profile.GetProfileStringW(u"SAMPLE", name, programFolderPath({name}));
}

CxString GetToolDataPath(const CxString& name)
{
    CxRegSDK profile(HKEY_CURRENT_USER, g_szRegRootPath);
    return profile.GetProfileStringW(u"TOOLDATA", name, programFolderPath({u"TOOLDATA", name}));
}

int GetToolPathList(CxStringList& list, const CxString& tool, const CxString& section)
{
    CxRegSDK profile(HKEY_CURRENT_USER, toolKey(tool));
    int appended = 0;
    for (int i = 0; i < kMaxToolPaths; ++i) {
        // The empty default makes a missing slot look like an empty one. Both are skipped without
        // ending the scan, so a gap at [1] does not hide [2].
        const CxString path = profile.GetProfileStringW(section, slotName(i), u"");
        if (!path.IsEmpty()) {
            list.AddTail(path);
            ++appended;
        }
    }
    return appended;
}

int SetToolPathList(const CxStringList& list, const CxString& tool, const CxString& section)
{
    CxRegSDK profile(HKEY_CURRENT_USER, toolKey(tool));
    int written = 0;
    for (POSITION pos = list.GetHeadPosition(); pos && written < kMaxToolPaths;) {
        const CxString path = list.GetNext(pos);
        // An empty path still uses up a slot number, so the count read back later can be smaller
        // than the count returned here.
        profile.WriteProfileStringW(section, slotName(written), path);
        ++written;
    }
    return written;
}

namespace {

// Before the host names the suite's root, the players use the default root.
CxRegSDK soundKey()
{
    // With an empty root, toolKey would give "\GUI\[Sound]", which lacks the suite's part of the
    // path.
    if (g_szRegRootPath.IsEmpty())
        return CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI\\[Sound]");
    return CxRegSDK(HKEY_CURRENT_USER, toolKey(u"[Sound]"));
}

} // namespace

int GetSoundSetting(const char16_t* name, int defaultValue)
{
    return soundKey().GetProfileIntW(u"", name, defaultValue);
}

bool SetSoundSetting(const char16_t* name, int value)
{
    return soundKey().WriteProfileInt(u"", name, value) != 0;
}

std::u16string GetSoundText(const char16_t* name)
{
    const CxString text = soundKey().GetProfileStringW(u"", name, u"");
    const char16_t* units = text;
    // A std::u16string cannot be built from a null pointer, so null becomes an empty text.
    return units ? std::u16string(units) : std::u16string();
}

bool SetSoundText(const char16_t* name, const char16_t* value)
{
    return soundKey().WriteProfileStringW(u"", name, value) != 0;
}
