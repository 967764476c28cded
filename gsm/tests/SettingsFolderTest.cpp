// The settings folder: where it is, the file names with their fall-backs,
// and names that would leave the folder.
#include "gsm/SettingsFolder.h"
#include "gsm/SyncMLSetting.h"

#include "compat/win/Process.h"
#include "compat/win/Registry.h"
#include "compat/win/TextCodec.h"
#include "gsm/Agent.h"
#include "gsm/Results.h"
#include <memory>

#include "PduTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace Briefpost;

namespace {

// Follows a setting from its numbers and names to a loaded document: the preferred and the
// fall-back file name, the folder they are looked up in, and the agent's loading of either file.
// setFolder writes the per-user registry value that decides the folder, and the tests share that
// value. The first look-up in the folder test therefore counts on it being absent or empty, while
// later steps set it themselves. The helper's ASSERT checks leave only the helper, not the test
// that called it.
void setFolder(const std::u16string& folder)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Veltrax\\Wireless Module", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The size is in bytes and includes the final zero: a folder of 4 characters is stored as (4 +
    // 1) * 2 = 10 bytes.
    ASSERT_EQ(RegSetValueEx(key, u"OTA Config Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                  static_cast<DWORD>((folder.size() + 1) * 2)),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

void write(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes the file at the end of the statement, so it is complete before
    // anything loads it.
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace

TEST(SettingsFolder, FileNamesAndTheirFallBacks)
{
    struct Case
    {
        unsigned short n1;
        unsigned short n2;
        const char* first;
        const char* second;
        const char* choice;
        const char* fallBack;
    };
    // The numbers are padded to three and two digits, the first text is put in capitals and a
    // blank becomes an underscore. The fall-back drops the second text. A missing first text takes
    // its underscore with it, but an empty second one leaves it: 123_45_.xml.
    const Case cases[] = {
        {1, 2, "op", "My Phone", "001_02_OP_My_Phone.xml", "001_02_OP.xml"},
        {1, 2, "", "X", "001_02_X.xml", "001_02.xml"},
        {1, 2, nullptr, "0007", "001_02_0007.xml", "001_02.xml"},
        {123, 45, "", "", "123_45_.xml", "123_45.xml"},
    };
    for (const Case& c : cases) {
        std::string choice;
        std::string fallBack;
        ASSERT_EQ(WapSettingFileNames(c.n1, c.n2, c.first, c.second, &choice, &fallBack), kOk);
        EXPECT_EQ(choice, c.choice);
        EXPECT_EQ(fallBack, c.fallBack);
    }
    std::string choice;
    std::string fallBack;
    ASSERT_EQ(SyncMLSettingFileNames("My Server", &choice, &fallBack), kOk);
    EXPECT_EQ(choice, "SyncFor_My_Server.xml");
    EXPECT_EQ(fallBack, "Sync.xml");
    // Texts that would leave the folder.
    for (const char* bad : {"../x", "a/b", "a\\b", "..", "tab\there"}) {
        // Tried in both places, as either text becomes part of the file name. ".." is refused even
        // without a separator.
        EXPECT_EQ(WapSettingFileNames(1, 2, "", bad, &choice, &fallBack), kErrBadArgument) << bad;
        EXPECT_EQ(WapSettingFileNames(1, 2, bad, "x", &choice, &fallBack), kErrBadArgument) << bad;
        EXPECT_EQ(SyncMLSettingFileNames(bad, &choice, &fallBack), kErrBadArgument) << bad;
    }
}

TEST(SettingsFolder, TheRegistryFolderOrThatOfTheProgram)
{
    // Joining an empty name adds the closing separator that the expected folders have.
    const std::string program = (compat::programFolder() / "").string();
    char out[260];
    ASSERT_EQ(GetDocumentFolder(out, sizeof out, "Wap Setting"), kOk);
    EXPECT_EQ(std::string(out), program + "Wap Setting/");

    const auto root = scratchFolder() / "ota";
    const std::u16string folder = compat::utf8ToUtf16(root.string());
    struct Case
    {
        std::u16string value;
        const char* subfolder;
        std::string expected;
    };
    // Backslashes become slashes, and each join has exactly one separator whether or not the value
    // or the subfolder brings its own.
    const Case cases[] = {
        {folder + u"\\sub", "SyncML Setting\\", root.string() + "/sub/SyncML Setting/"},
        {folder + u"/Grüße/", "Wap Setting", root.string() + "/Grüße/Wap Setting/"},
        // An empty value is no folder: the program's is taken.
        {u"", "Wap Setting/", program + "Wap Setting/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The value is changed for each row, so GetDocumentFolder has to read it anew on each
        // call.
        setFolder(c.value);
        ASSERT_EQ(GetDocumentFolder(out, sizeof out, c.subfolder), kOk);
        EXPECT_EQ(std::string(out), c.expected);
    }
    char tiny[8];
    // A folder that does not fit the caller's buffer is refused, not cut short.
    EXPECT_EQ(GetDocumentFolder(tiny, sizeof tiny, ""), kErrBadArgument);
}

TEST(SettingsFolder, AgentLoadsTheFirstChoiceOrTheFallBack)
{
    const auto root = scratchFolder() / "ota-load";
    // Files left by an earlier run could otherwise be found as a choice or a fall-back.
    std::filesystem::remove_all(root);
    std::u16string folder;
    for (char c : root.string()) {
        folder.push_back(static_cast<char16_t>(c));
    }
    setFolder(folder);
    write(root / "Wap Setting" / "001_02_OP.xml", "<wap-provisioningdoc/>");
    write(root / "Wap Setting" / "001_02_OP_Home.xml",
        "<!DOCTYPE wap-provisioningdoc PUBLIC \"-//WAPFORUM//DTD PROV 1.0//EN\" \"x\"><wap-provisioningdoc/>");
    write(root / "Wap Setting" / "001_03.xml", "<broken");
    write(root / "SyncML Setting" / "Sync.xml", "<SyncSettings/>");

    CSmAgent agent;
    CBuffer xml(0);
    bool provisioning = false;
    // 001_02_OP_Home.xml is there, so the first choice is taken. Both files have the same root
    // element; the DOCTYPE is what makes this one count as provisioning.
    ASSERT_EQ(agent.LoadWapOTASetting(1, 2, "op", "Home", xml, &provisioning), kOk);
    EXPECT_TRUE(provisioning);
    // There is no file for Away, so 001_02_OP.xml is loaded and the flag set by the call before is
    // cleared.
    ASSERT_EQ(agent.LoadWapOTASetting(1, 2, "op", "Away", xml, &provisioning), kOk);
    EXPECT_FALSE(provisioning);
    EXPECT_EQ(std::string(static_cast<const char*>(xml)), "<wap-provisioningdoc/>");
    // Falls back to 001_03.xml, which is not well-formed. The error is kept as the agent's last
    // one, and the buffer loses the text of the load before.
    EXPECT_EQ(agent.LoadWapOTASetting(1, 3, "", 7, xml, &provisioning), kErrBadXml);
    EXPECT_EQ(agent.GetError(), kErrBadXml);
    EXPECT_EQ(xml.GetSize(), 0u);
    EXPECT_EQ(agent.LoadWapOTASetting(9, 9, "", "none", xml, &provisioning), kErrOpen);
    ASSERT_EQ(agent.LoadSyncMLOTASetting(12, xml), kOk);
    EXPECT_EQ(std::string(static_cast<const char*>(xml)), "<SyncSettings/>");
    EXPECT_EQ(agent.LoadSyncMLOTASetting("../../etc/passwd", xml), kErrBadArgument);

    COtaXmlDoc* document = nullptr;
    ASSERT_EQ(agent.LoadWapOTASetting(1, 2, "op", "Home", document), kOk);
    // The loaded document belongs to the caller, so it is put under a unique_ptr at once.
    std::unique_ptr<COtaXmlDoc> owned(document);
    EXPECT_NE(dynamic_cast<CWapProvisioning*>(document), nullptr);
    CSyncMLSetting* setting = nullptr;
    ASSERT_EQ(agent.LoadSyncMLOTASetting("x", setting), kOk);
    std::unique_ptr<CSyncMLSetting> ownedSetting(setting);
    // The file names no port, so this is the default.
    EXPECT_EQ(setting->GetSyncServerPort(), 80);
}
