/*
 * Checks the Win32 module calls against real fixture libraries: LoadLibraryW, GetModuleHandleW,
 * GetProcAddress and FreeLibrary, together with the resource set that a load adds to the
 * process-wide chain. Loaded modules and that chain outlive a single test, while the log callback
 * has to be taken back by the test that sets it.
 */
#include "compat/win/Modules.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/win/Process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <dlfcn.h>

TEST(ModulesTest, LoadsALibraryOnceByNameFromTheProgramFolder)
{
    std::vector<std::string> log;
    // The callback holds log by reference, so it has to be unset before log goes out of scope.
    compat::setModuleLog([&](const std::string& line, bool) { log.push_back(line); });

    HINSTANCE module = LoadLibraryW(u"ModuleFixtureGood");
    ASSERT_NE(module, nullptr) << moduleLoadError();
    EXPECT_EQ(module->name, u"ModuleFixtureGood");
    EXPECT_EQ(module->path, compat::programFolder() / "libModuleFixtureGood.so");
    ASSERT_NE(module->resources, nullptr);
    EXPECT_EQ(module->resources, compat::ResourceChain::process().find("ModuleFixtureGood"));

    // Other spellings of the name give the same module, and it attached once.
    for (const char16_t* name : {u"ModuleFixtureGood", u"ModuleFixtureGood.dll", u"libModuleFixtureGood.so"}) {
        EXPECT_EQ(LoadLibraryW(name), module);
        EXPECT_EQ(GetModuleHandleW(name), module);
    }
    // GetProcAddress returns an untyped pointer, so the cast must repeat the signature of the
    // exported function. The count is still 1 after four loads.
    auto attachCount = reinterpret_cast<int (*)()>(GetProcAddress(module, "ModuleFixtureAttachCount"));
    ASSERT_NE(attachCount, nullptr);
    EXPECT_EQ(attachCount(), 1);

    // Exported data is found like a function.
    auto* titleBar = static_cast<std::int32_t*>(GetProcAddress(module, "AppSkinTitleBar_H"));
    ASSERT_NE(titleBar, nullptr);
    EXPECT_EQ(*titleBar, 23);
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "AppSkinTitleBar_H"), nullptr);

    // Loaded locally: its names do not leak into the global scope.
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, "ModuleFixtureAttachCount"), nullptr);

    // Never unloaded: its code stays callable after FreeLibrary.
    EXPECT_TRUE(FreeLibrary(module));
    // RTLD_NOLOAD loads nothing and gives a handle only when the library is already resident, so a
    // non-null result proves that it stayed.
    EXPECT_NE(::dlopen(module->path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(attachCount(), 1);

    compat::setModuleLog(nullptr);
    EXPECT_NE(std::find(log.begin(), log.end(), "loaded " + module->path.string()), log.end());
}

TEST(ModulesTest, RefusesNamesThatAreNotPlainLibraryNames)
{
    // ModuleFixtureGood exists, so refusing it behind a path shows that the path is not simply
    // stripped. Both slash kinds are covered.
    for (const char16_t* name : {u"", u"../ModuleFixtureGood", u"/tmp/libModuleFixtureGood.so",
             u"sub/ModuleFixtureGood", u"..\\ModuleFixtureGood", u".", u"..", u".hidden", u"Missing"}) {
        SCOPED_TRACE(std::u16string(name).size());
        EXPECT_EQ(LoadLibraryW(name), nullptr);
        EXPECT_FALSE(moduleLoadError().empty());
    }
    // Tested outside the loop because building a std::u16string from null is undefined.
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(GetModuleHandleW(u"NeverLoaded"), nullptr);
}

TEST(ModulesTest, AFailedAttachFailsTheLoad)
{
    std::vector<std::pair<std::string, bool>> log;
    compat::setModuleLog([&](const std::string& line, bool failure) { log.emplace_back(line, failure); });
    EXPECT_EQ(LoadLibraryW(u"ModuleFixtureBadAttach"), nullptr);
    EXPECT_NE(moduleLoadError().find("attach step of ModuleFixtureBadAttach failed"), std::string::npos)
        << moduleLoadError();
    // The set must not stay behind in the chain when the attach step fails.
    EXPECT_EQ(compat::ResourceChain::process().find("ModuleFixtureBadAttach"), nullptr);
    // A second try fails the same way instead of handing out a module.
    EXPECT_EQ(LoadLibraryW(u"ModuleFixtureBadAttach"), nullptr);
    compat::setModuleLog(nullptr);

    bool failureLogged = false;
    // A find result of 0 means that the line starts with the text. One such line flagged as a
    // failure is enough, although two loads were tried.
    for (const auto& [line, failure] : log)
        failureLogged = failureLogged || (failure && line.find("attach failed: ModuleFixtureBadAttach") == 0);
    EXPECT_TRUE(failureLogged);
}

TEST(ModulesTest, TheProgramModuleIsThereWithoutLoading)
{
    HINSTANCE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program, GetModuleHandleW(nullptr));
    EXPECT_EQ(program->path, compat::programPath());
    // A link dependency is found by name.
    HINSTANCE mfc = GetModuleHandleW(u"VerdigoMfc");
    ASSERT_NE(mfc, nullptr);
    EXPECT_EQ(mfc->path.filename(), "libVerdigoMfc.so");
}
