/*
 * Checks which tasks a list is built with, how the chosen interface switches them on and off, how
 * they adapt the catalogue and how UI modes become switches. Tasks that install nothing are
 * supplied through the factory given to Build, so the list's own logic is what gets tested. The
 * calls have an order: load a config, Build, Select a handset with its interface, then
 * ApplySelection, which works from that choice.
 */
#include "setup/cdinstall/CInstallTask.h"
#include "setup/cdinstall/tests/InstallFixture.h"

using namespace setup;
using namespace setup::test;

namespace {

// A task of any section that installs nothing and counts its calls.
class StandInTask : public CInstallTask
{
public:
    StandInTask(const CInstallConfig& config, const std::string& section)
        : CInstallTask(config, section, "", 0)
    { }
    int Install() override { return kTaskInstalled; }
    void AdaptCatalogue(CInstallConfig&, int phase) override { adapted.push_back(phase); }
    std::vector<int> adapted;
};

class TaskList : public InstallFixture
{
protected:
    // The factory is asked with a section name and hands over a unique_ptr, so the list owns its
    // tasks.
    CTaskList build(const CInstallConfig& config)
    {
        CTaskList list;
        list.Build([&config](const std::string& section) { return std::make_unique<StandInTask>(config, section); });
        return list;
    }
    // Keeps list order, so comparing the text checks both which tasks are on and how they are
    // ordered.
    static std::string enabled(const CTaskList& list)
    {
        std::string names;
        for (int i = 0; i < list.Count(); ++i) {
            if (list.At(i)->IsEnabled())
                names += (names.empty() ? "" : ", ") + list.At(i)->SectionName();
        }
        return names;
    }
};

} // namespace

TEST_F(TaskList, TheListKeepsItsOrderAndLeavesOutADriverWithoutItsFolder)
{
    WriteFile(m_disc / "driver" / "setup", "");
    auto config = load("[Tellurio Driver]\nSource Dir=driver\nEXE Path=driver/setup\nTag=DRV\n"
                       "[Tellurio Application]\nUI Mode=basic\nHide ARP=1\n",
        "");
    CTaskList list = build(*config);
    ASSERT_EQ(list.Count(), 6);
    EXPECT_EQ(list.At(0)->SectionName(), kDriverSection);
    EXPECT_EQ(list.At(0)->Tag(), "DRV");
    EXPECT_EQ(list.At(0)->Program(), (m_disc / "driver" / "setup").string());
    EXPECT_EQ(list.At(5)->SectionName(), kNotListedSection);
    // The mode was written as "basic" and is kept in upper case. "Hide ARP=1" is what turns
    // ShowInAddRemove off.
    EXPECT_EQ(list.At(1)->UiMode(), "BASIC");
    EXPECT_FALSE(list.At(1)->ShowInAddRemove());
    EXPECT_EQ(list.Find(kSamplesSection)->LinkedTask(), list.Find(kAppSection));
    // An index past either end gives null and not an error.
    EXPECT_EQ(list.At(6), nullptr);
    EXPECT_EQ(list.At(-1), nullptr);

    // Without "Source Dir" the driver is left out and five tasks remain. DriverTask() still
    // returns it, and the selection dialog reads its warning text from there.
    auto noDriver = load("[Tellurio Driver]\nEXE Path=driver/setup\n", "");
    CTaskList without = build(*noDriver);
    EXPECT_EQ(without.Count(), 5);
    EXPECT_EQ(without.Find(kDriverSection), nullptr);
    ASSERT_NE(without.DriverTask(), nullptr);
    EXPECT_EQ(without.DriverTask()->SectionName(), kDriverSection);
}

TEST_F(TaskList, TheSelectedInterfaceSwitchesTasksOnAndOff)
{
    // "Source Dir=." brings the driver into the list. Samples and Misc start switched off, one by
    // its own key and one by its OS Spec, as the first case shows.
    const std::string install = "[Tellurio Driver]\nSource Dir=.\n"
                                "[Tellurio Samples]\nDisabled by Default=1\nTag=SAMPLES\n"
                                "[Misc]\nOS Spec=XP\n";
    // Included tasks win over ignored ones, and both win over the defaults. A task is named by its
    // section or its tag in any case, so "samples" finds the tag SAMPLES. The modem is the
    // exception: including it is not enough without its program and arguments.
    struct Case
    {
        const char* name;
        std::string interfaceKeys;
        const char* enabled;
    } cases[] = {
        {"defaults", "", "Tellurio Driver, Tellurio Application, Not Listed Task"},
        {"only the unlisted task", "Interface 0 Ignored Tasks=All\nInterface 0 Included Tasks=Not Listed Task\n",
            "Not Listed Task"},
        {"a task off by default comes on by its tag", "Interface 0 Included Tasks=samples\n",
            "Tellurio Driver, Tellurio Application, Tellurio Samples, Not Listed Task"},
        {"another system's task comes on when included", "Interface 0 Included Tasks=MISC\n",
            "Tellurio Driver, Tellurio Application, Misc, Not Listed Task"},
        {"the modem needs its arguments", "Interface 0 Included Tasks=Tellurio Modem\n",
            "Tellurio Driver, Tellurio Application, Not Listed Task"},
        {"with a program and arguments it runs",
            "Interface 0 Modem Setup EXE=modem\nInterface 0 Modem Setup Arguments=-x\n",
            "Tellurio Driver, Tellurio Application, Tellurio Modem, Not Listed Task"},
        {"included wins over ignored",
            "Interface 0 Ignored Tasks=Tellurio Application\n"
            "Interface 0 Included Tasks=tellurio application\n",
            "Tellurio Driver, Tellurio Application, Not Listed Task"},
    };
    // The modem case needs a program that is there and may be executed.
    WriteFile(m_disc / "modem", "#!/bin/sh\n");
    std::filesystem::permissions(m_disc / "modem", std::filesystem::perms::owner_all);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = load(install, "[A B]\nInterface 0=1,1,USB,p\n" + c.interfaceKeys);
        CTaskList list = build(*config);
        // Both pointers lead into the config's own vectors, so they hold only while those are not
        // resized.
        config->Select(&config->handsets[0], &config->handsets[0].interfaces[0]);
        list.ApplySelection(*config);
        EXPECT_EQ(enabled(list), c.enabled);
        // A second choice starts again from the defaults.
        list.ApplySelection(*config);
        EXPECT_EQ(enabled(list), c.enabled);
    }
}

TEST_F(TaskList, TasksAdaptTheCatalogueInListOrder)
{
    auto config = load("[Main]\n", "");
    CTaskList list = build(*config);
    list.AdaptCatalogue(*config, 0);
    list.AdaptCatalogue(*config, 1);
    // The cast is valid because build() makes each task a StandInTask. Each must have seen phase 0
    // before phase 1.
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(static_cast<StandInTask*>(list.At(i))->adapted, (std::vector<int>{0, 1}));
}

TEST_F(TaskList, UiModesGiveTheirSwitches)
{
    // The mode is tried first, then the fallback, then full: "silent" with "BASIC" gives /qb, and
    // "silent" with "loud" gives /qf. Case does not matter.
    struct Case
    {
        const char* mode;
        const char* fallback;
        const char* uiSwitch;
    } cases[] = {
        {"basic", "", "/qb"},
        {"FULL", "NONE", "/qf"},
        {"Reduced", "", "/qr"},
        {"none", "", "/qn"},
        {"silent", "BASIC", "/qb"},
        {"silent", "loud", "/qf"},
        {"", "", "/qf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(UiSwitch(c.mode, c.fallback), c.uiSwitch);
    }
}
