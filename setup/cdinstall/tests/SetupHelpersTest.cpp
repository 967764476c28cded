/*
 * Checks the installer's free helper functions by topic: versions, splitters, paths, languages,
 * file deletion, temporary folders and child processes. Many tests are tables run in a loop, with
 * SCOPED_TRACE naming the row that failed. Tests that look at messages create a LogCapture first,
 * which gathers the helpers' log in one global string. The file tests work on real files below the
 * suite's root and temporary folders.
 */
#include "setup/cdinstall/shared/SetupHelpers.h"

#include "compat/win/Paths.h"
#include "compat/win/Process.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace setup;
namespace fs = std::filesystem;

namespace {

std::string g_logged;

// A function with C varargs has no place for state of its own, so the text goes to the global. A
// message is cut at 1023 characters, the buffer less its closing zero.
void recordLog(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_logged += line;
}

// The text is emptied before the routine is hooked in. The destructor unhooks it even when an
// ASSERT leaves the test early, so later tests do not log here.
struct LogCapture
{
    LogCapture()
    {
        g_logged.clear();
        SetLogRoutine(&recordLog);
    }
    ~LogCapture() { SetLogRoutine(nullptr); }
};

// The folders come first because an ofstream does not create them. The stream is a temporary, so
// the file is flushed and closed when the statement ends.
void touch(const fs::path& file, const std::string& text = "x")
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

} // namespace

TEST(SetupTexts, VersionsCompareByTheirFourNumbers)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.2", "1.2.0.0", 0},
        {"1.10.0.0", "1.9.0.0", 1},
        {"1.9", "1.10", -1},
        {"2.0.0.1", "2.0.0.0", 1},
        {"", "0.0.0.0", 0},
        {"abc", "1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected);
    }
}

TEST(SetupTexts, SplittersFollowTheirRules)
{
    // The lambdas capture nothing, so they convert to the plain function pointer and one loop can
    // run the three splitters. In a command line a quoted path loses its quotes, while quotes in
    // the middle of an argument stay and hold it together: a="x y" is one field.
    struct Case
    {
        const char* name;
        int (*split)(const char*, StringList*);
        const char* text;
        int count;
        StringList fields;
    } cases[] = {
        {"text keeps empty", [](const char* t, StringList* l) { return SplitText(t, l, ":", true); }, "a::b", 3,
            {"a", "", "b"}},
        {"text drops empty", [](const char* t, StringList* l) { return SplitText(t, l, ":", false); }, "a::b", 2,
            {"a", "b"}},
        {"text on white", [](const char* t, StringList* l) { return SplitText(t, l, " \t", false); }, " 255\t 0  ", 2,
            {"255", "0"}},
        {"comma quoted", [](const char* t, StringList* l) { return SplitCommaList(t, l, true); }, " 1 , \"a, b\" ,c", 3,
            {"1", "\"a, b\"", "c"}},
        {"comma empty", [](const char* t, StringList* l) { return SplitCommaList(t, l, true); }, "", 1, {""}},
        {"comma untrimmed", [](const char* t, StringList* l) { return SplitCommaList(t, l, false); }, "a ,b", 2,
            {"a ", "b"}},
        {"command quoted path", SplitCommandLine, "\"/opt/My Setup/run\" -x", 2, {"/opt/My Setup/run", "-x"}},
        {"command leading blanks", SplitCommandLine, "  a b  ", 4, {"", "a", "b"}},
        {"command quote inside", SplitCommandLine, "a=\"x y\" z", 2, {"a=\"x y\"", "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stale entry shows that a splitter empties the list before it fills it. Without a
        // list the count is still returned, and a null text gives -1.
        StringList fields{"stale"};
        EXPECT_EQ(c.split(c.text, &fields), c.count);
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(c.split(c.text, nullptr), c.count);
        EXPECT_EQ(c.split(nullptr, &fields), -1);
    }
}

TEST(SetupTexts, MultiStringsEndAtTheDoubleZeroOrTheSize)
{
    StringList list{"stale"};
    // The empty string after "two" ends the list, so "three" is not reached although the size
    // covers it.
    const char both[] = "one\0two\0\0three";
    SplitMultiString(both, sizeof both, list);
    EXPECT_EQ(list, (StringList{"one", "two"}));
    // Six bytes are "one", a zero and "tw": a last string cut off by the size is still kept.
    SplitMultiString(both, 6, list);
    EXPECT_EQ(list, (StringList{"one", "tw"}));
    SplitMultiString(both, 0, list);
    EXPECT_TRUE(list.empty());
}

TEST(SetupPaths, NamesAndFoldersArePartsOfThePath)
{
    EXPECT_EQ(FolderOf("setup"), "/");
    EXPECT_EQ(FolderOf("/media/disc/Modem/setup"), "/media/disc/Modem");
    EXPECT_EQ(GetFileNamePart("/a/b/Install.log"), "Install.log");
    EXPECT_EQ(GetFileNamePart("plain"), "plain");
    // The extension comes back in lower case and without its dot.
    EXPECT_EQ(GetExtension("/a/Help.CHM"), "chm");
    EXPECT_EQ(GetExtension("/a/noext"), "");
    std::string name = "Install.log";
    // Changes the text in place and tells whether there was an extension, so the second call
    // returns false.
    EXPECT_TRUE(StripExtension(name));
    EXPECT_EQ(name, "Install");
    EXPECT_FALSE(StripExtension(name));
}

TEST(SetupPaths, FullPathsResolveAgainstAnExistingFolderElseTheProgramFolder)
{
    const fs::path disc = *compat::suiteRoot() / "disc";
    fs::create_directories(disc);
    const std::string program = compat::programFolder().string();
    EXPECT_EQ(GetFullPathIn("Models.ini", disc.c_str()), (disc / "Models.ini").string());
    // The test does not create x: the dots are resolved from the path's text, without need of the
    // file.
    EXPECT_EQ(GetFullPathIn("../disc/./x", disc.c_str()), (disc / "x").string());
    EXPECT_EQ(GetFullPathIn("", disc.c_str()), disc.string());
    EXPECT_EQ(GetFullPathIn("Models.ini", (disc / "missing").c_str()), program + "/Models.ini");
    EXPECT_EQ(GetFullPathIn("Models.ini", nullptr), program + "/Models.ini");
    EXPECT_EQ(GetFullPathIn("/abs/file", disc.c_str()), "/abs/file");
    // An empty result is the answer both for a null name and for one that is too long, here 5000
    // characters.
    EXPECT_EQ(GetFullPathIn(nullptr, disc.c_str()), "");
    EXPECT_EQ(GetFullPathIn(std::string(5000, 'a').c_str(), disc.c_str()), "");
}

TEST(SetupLanguages, AbbreviationsNamesAndLocales)
{
    EXPECT_EQ(GetLanguageName("CHS"), "Chinese (Simplified)");
    EXPECT_EQ(GetLanguageName("CHT"), "Chinese (Traditional)");
    EXPECT_EQ(GetLanguageName("deu"), "German");
    EXPECT_EQ(GetLanguageName("ENU"), "English");
    EXPECT_EQ(GetLanguageName("SRB"), "Serbian");
    EXPECT_EQ(GetLanguageName("XYZ"), "");
    // Only the exact upper-case forms get the Chinese names.
    EXPECT_EQ(GetLanguageName("chs"), "Chinese");
    // In such an id the low ten bits are the language and the bits above are its regional form:
    // 0x500A is language 0x0A with form 0x14.
    EXPECT_EQ(LanguageIdFromCode("bgr"), 0x0402);
    EXPECT_EQ(LanguageIdFromCode("ESU"), 0x500A);

    // The part after the dot, the encoding, has no effect. "C" and an unknown name both fall back
    // to 0x0409.
    struct Case
    {
        const char* lang;
        LCID locale;
        const char* id;
        const char* abbreviation;
    } cases[] = {
        {"de_DE.UTF-8", 0x0407, "0407", "DEU"},
        {"en_US.UTF-8", 0x0409, "0409", "ENU"},
        {"zh_TW.UTF-8", 0x0404, "0404", "CHT"},
        {"zh_CN", 0x0804, "0804", "CHS"},
        {"sk_SK.UTF-8", 0x041B, "041B", "SKY"},
        {"C.UTF-8", 0x0409, "0409", "ENU"},
        {"xx_YY", 0x0409, "0409", "ENU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        EXPECT_EQ(LocaleFromName(c.lang), c.locale);
        EXPECT_EQ(GetLocaleInfoText(c.locale, kLocaleLanguageId), c.id);
        EXPECT_EQ(GetLanguageAbbreviation(c.locale), c.abbreviation);
    }
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "de_AT.UTF-8", 1);
    // LC_ALL and LC_MESSAGES outrank LANG, so they are cleared before LANG is set. de_AT gets the
    // same abbreviation as de_DE.
    EXPECT_EQ(GetLocaleText(kLocaleAbbreviation), "DEU");
    EXPECT_EQ(GetLocaleText(kLocaleEnglishLanguage), "German");
}

TEST(SetupFiles, DeletionsAreLoggedAndNeverFollowLinks)
{
    LogCapture log;
    const fs::path root = *compat::suiteRoot();
    const fs::path outside = root / "outside";
    touch(outside / "keep.txt");
    const fs::path tree = root / "tree";
    touch(tree / "a.txt");
    touch(tree / "sub" / "b.txt");
    // One link to a folder and one to a file: deleting the tree has to remove the links themselves
    // and leave what they point to.
    fs::create_directory_symlink(outside, tree / "sub" / "link");
    fs::create_symlink(outside / "keep.txt", tree / "file-link");

    EXPECT_FALSE(DeleteFileLogged((root / "missing").string()));
    EXPECT_NE(
        g_logged.find("Delete " + (root / "missing").string() + " [Failed] (file not found)\n"), std::string::npos);
    // A link handed in as the tree itself is refused, whereas the same link goes when it is met
    // inside the tree.
    EXPECT_FALSE(DeleteFolderTree((tree / "sub" / "link").string()));
    EXPECT_TRUE(DeleteFolderTree(tree.string()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_NE(g_logged.find("[OK]"), std::string::npos);
}

TEST(SetupFiles, OnlyTheInstallersOwnTempFoldersAreRemoved)
{
    LogCapture log;
    const fs::path temp = compat::tempFolder();
    const fs::path own = temp / "vxt1A2B.tmp";
    touch(own / "install");
    const fs::path foreign = temp / "other";
    touch(foreign / "f");
    const fs::path elsewhere = *compat::suiteRoot() / "vxtElsewhere";
    touch(elsewhere / "f");
    const fs::path linked = temp / "vxtLink";
    fs::create_directory_symlink(elsewhere, linked);

    // A folder must have the prefix, lie in the temporary folder and be no link. "other" fails the
    // first, "vxtElsewhere" the second and "vxtLink" the third, also when reached through "..".
    // The good folder comes last, after the refusals.
    struct Case
    {
        fs::path path;
        bool removed;
    } cases[] = {
        {foreign, false},
        {elsewhere, false},
        {linked, false},
        {temp / "sub" / ".." / "vxtLink", false},
        {temp, false},
        {own, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(RemoveOwnTempFolder(c.path.string()), c.removed);
    }
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(foreign / "f"));
    EXPECT_TRUE(fs::exists(elsewhere / "f"));
    EXPECT_NE(g_logged.find("not a temporary folder of the installer"), std::string::npos);
}

TEST(SetupFiles, TempFileNamesAreNewFilesInTheSuitesTempFolder)
{
    // The name is also created as a file, which reserves it: the second call has to find another
    // one. A null prefix means "vxt".
    const std::string made = MakeTempFileName(nullptr);
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(IsRegularFile(made));
    EXPECT_EQ(fs::path(made).parent_path(), compat::tempFolder());
    EXPECT_EQ(GetFileNamePart(made).rfind("vxt", 0), 0u);
    EXPECT_NE(MakeTempFileName("vxt"), made);
    EXPECT_EQ(GetTempFolder().back(), '/');
}

TEST(SetupProcesses, CommandsRunAsArgumentVectorsAndTooLongOnesAreRefused)
{
    LogCapture log;
    std::string output;
    // No shell stands between the caller and the program, so the blank in "a b" and the text
    // "$HOME;x" arrive unchanged. The "sh" after the script becomes $0, which leaves two arguments
    // for "$@".
    EXPECT_EQ(
        RunAndCapture({"/bin/sh", "-c", "printf '%s|' \"$@\"; exit 3", "sh", "a b", "$HOME;x"}, output, INFINITE), 3);
    EXPECT_EQ(output, "a b|$HOME;x|");

    // The last argument adds the error output to the captured text. The output of the run before
    // is replaced, not extended.
    EXPECT_EQ(RunAndCapture({"/bin/sh", "-c", "echo out; echo err >&2"}, output, INFINITE, {}, true), 0);
    EXPECT_EQ(output, "out\nerr\n");

    pid_t started = 0;
    EXPECT_EQ(RunAndWait({"/bin/sh", "-c", "exit 7"}, INFINITE, [&](pid_t pid) { started = pid; }), 7);
    EXPECT_GT(started, 0);

    // The second argument alone has kMaxCommandLength characters, so together with the program's
    // name the command is over the limit.
    StringList huge{"/bin/true", std::string(kMaxCommandLength, 'x')};
    EXPECT_EQ(RunAndWait(huge, INFINITE), -1);
    EXPECT_EQ(RunAndCapture(huge, output, INFINITE), -1);
    EXPECT_NE(g_logged.find("Command refused, longer than 32767 bytes: /bin/true"), std::string::npos);

    // -1 stands for a command that did not start: an empty one, an absent program or a relative
    // path. It cannot be mistaken for an exit code, which lies between 0 and 255.
    EXPECT_EQ(RunAndWait({}, INFINITE), -1);
    EXPECT_EQ(RunAndWait({"/nonexistent/setup"}, INFINITE), -1);
    EXPECT_EQ(RunAndWait({"relative/setup"}, INFINITE), -1);
}

TEST(SetupProcesses, AProgramStillRunningAfterTheWaitGives259)
{
    // It ends when the pipe's write end, which only the test holds, closes.
    int ends[2];
    // O_CLOEXEC keeps both ends from the child, and the next line lifts that for the read end
    // alone. A child that also held the write end would never see the end of input and would not
    // stop.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(ends[0], F_SETFD, 0), 0);
    pid_t child = 0;
    // A wait of 0 returns at once, while the shell is still blocked in its read.
    const int code
        = RunAndWait({"/bin/sh", "-c", "read x <&" + std::to_string(ends[0])}, 0, [&](pid_t pid) { child = pid; });
    EXPECT_EQ(code, kStillActive);
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_TRUE(child > 0);
}

TEST(SetupProcesses, TheArgumentVectorIsTheProgramsOwn)
{
    StringList list;
    EXPECT_GE(GetCommandArguments(list), 1);
    EXPECT_EQ(fs::path(list.front()).filename(), compat::programName());
}
