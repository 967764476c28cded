/*
 * Splits, normalises, joins and vets file paths through free functions, and compares each result
 * exactly with a table of literal cases. Drive, share and slash-rooted paths go through the same
 * functions, so the path tables mix both styles. The tests share no state, and a failed EXPECT
 * leaves the remaining rows running, with the trace telling which row it was.
 */
#include "sdk/PathHelpers.h"

#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Failure traces need narrow text, so the case's UTF-16 is converted; null counts as empty.
std::string u8(const char16_t* text)
{
    return compat::utf16ToUtf8(text ? text : u"");
}

} // namespace

TEST(PathHelpers, SplitBothSeparatorStyles)
{
    struct Case
    {
        const char16_t* path;
        const char16_t* name;
        const char16_t* nameOnly;
        const char16_t* type;
        const char16_t* drive;
        const char16_t* folderWithDrive;
        const char16_t* folderWithoutDrive;
    };
    // The type is cut at the last dot of the whole path, even one in a folder: v1.2\readme has the
    // type 2\readme, while its name without type is still readme. A folder that is a root keeps
    // its separator. Without any folder the result is empty when the drive is asked for, and /
    // when it is not.
    const Case cases[] = {
        {u"C:\\dir\\file.txt", u"file.txt", u"file", u"txt", u"C:", u"C:\\dir", u"\\dir"},
        {u"C:\\file.txt", u"file.txt", u"file", u"txt", u"C:", u"C:\\", u"\\"},
        {u"dir\\file", u"file", u"file", u"", u"", u"dir\\", u"dir"},
        {u"file.tar.gz", u"file.tar.gz", u"file.tar", u"gz", u"", u"", u"/"},
        {u"/home/u/song.mp3", u"song.mp3", u"song", u"mp3", u"", u"/home/u", u"/home/u"},
        {u"/song.mp3", u"song.mp3", u"song", u"mp3", u"", u"/", u"/"},
        {u"/home/u/", u"", u"", u"", u"", u"/home/u", u"/home/u"},
        {u"v1.2\\readme", u"readme", u"readme", u"2\\readme", u"", u"v1.2\\", u"v1.2"},
        {u"C:/mixed\\style/f", u"f", u"f", u"", u"C:", u"C:/mixed\\style", u"/mixed\\style"},
        {u"\\\\server\\share\\f.doc", u"f.doc", u"f", u"doc", u"", u"\\\\server\\share", u"\\\\server\\share"},
        {u"", u"", u"", u"", u"", u"", u"/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.path));
        EXPECT_EQ(GetFileName(c.path), c.name);
        EXPECT_EQ(GetFileNameOnly(c.path), c.nameOnly);
        EXPECT_EQ(GetFileType(c.path), c.type);
        EXPECT_EQ(GetFileDrive(c.path), c.drive);
        EXPECT_EQ(GetFilePath(c.path, true), c.folderWithDrive);
        EXPECT_EQ(GetFilePath(c.path, false), c.folderWithoutDrive);
    }
    EXPECT_EQ(GetFileName(nullptr), u"");
}

TEST(PathHelpers, FolderTextsAreNormalisedAndJoined)
{
    struct Case
    {
        const char16_t* folder;
        int result;
        const char16_t* normal;
    };
    const Case cases[] = {
        {u"C:", 1, u"C:\\"},
        {u" C:\\dir\\\\ ", 1, u"C:\\dir"},
        {u"\\\\server", 1, u"\\\\server\\"},
        {u"\\\\server\\share\\", 1, u"\\\\server\\share"},
        {u"/home/u/", 1, u"/home/u"},
        {u"/", 1, u"/"},
        {u"relative\\dir", 0, u"relative\\dir"},
        {u" rel ", 0, u" rel "},
        {u"", 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.folder));
        CxString text(c.folder);
        EXPECT_EQ(TransToPathFormat(text), c.result);
        EXPECT_EQ(text, c.normal);
    }

    struct Join
    {
        const char16_t* folder;
        const char16_t* name;
        const char16_t* joined;
    };
    // The added separator follows the folder's style, and doubled separators in the name shrink to
    // one. A blank folder gives the name alone, but a relative folder gives an empty result.
    const Join joins[] = {
        {u"C:\\dir", u"a.txt", u"C:\\dir\\a.txt"},
        {u"C:\\", u"a.txt", u"C:\\a.txt"},
        {u"C:", u"a.txt", u"C:\\a.txt"},
        {u"C:\\dir\\", u"\\\\sub\\\\a.txt", u"C:\\dir\\sub\\a.txt"},
        {u"/home/u", u"a.txt", u"/home/u/a.txt"},
        {u"/", u"a.txt", u"/a.txt"},
        {u"\\\\server\\share", u"a.txt", u"\\\\server\\share\\a.txt"},
        {u"  ", u"a.txt", u"a.txt"},
        {u"relative", u"a.txt", u""},
    };
    for (const auto& j : joins) {
        SCOPED_TRACE(u8(j.folder));
        EXPECT_EQ(ToFullPathName(j.folder, j.name), j.joined);
    }
}

TEST(PathHelpers, HostileNamesAreRejected)
{
    struct Case
    {
        const char16_t* name;
        int valid;
    };
    // Blanks around a name are accepted, a name made of blanks alone is not.
    const Case cases[] = {
        {u"song.mp3", 1},
        {u" spaced name.txt ", 1},
        {u"noext", 1},
        {u"..", 0},
        {u".", 0},
        {u".hidden", 0}, // no name before the extension
        {u"a/b", 0},
        {u"a\\b", 0},
        {u"c:x", 0},
        {u"what?", 0},
        {u"a*b", 0},
        {u"<x>", 0},
        {u"a|b", 0},
        {u"quote\"", 0},
        {u"tab\tname", 0},
        {u"line\nbreak", 0},
        {u"", 0},
        {u"   ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.name));
        EXPECT_EQ(CheckFileNameOnly(c.name), c.valid);
    }
    EXPECT_EQ(CheckFileNameOnly(nullptr), 0);
}

TEST(PathHelpers, PathChecks)
{
    struct Case
    {
        const char16_t* path;
        int valid;
    };
    // A doubled separator passes as a share's prefix but not further in. A step up with .. fails
    // even where the path would stay on its drive, and a closing separator fails because no file
    // name follows.
    const Case cases[] = {
        {u"C:\\dir\\sub\\file.txt", 1},
        {u"C:\\dir\\file.txt", 1},
        {u"C:\\file.txt", 0}, // a file directly in a drive root
        {u"dir\\file.txt", 0}, // one relative level
        {u"file.txt", 1},
        {u"\\file.txt", 1},
        {u"/home/u/file.txt", 1},
        {u"/file.txt", 1},
        {u"/home/../etc/passwd", 0},
        {u"C:\\dir\\..\\file.txt", 0},
        {u"\\\\server\\share\\file.txt", 1},
        {u"\\\\server\\\\share\\file.txt", 0},
        {u"1:\\dir\\file.txt", 0},
        {u"C:\\di?r\\file.txt", 0},
        {u"C:\\dir\\fi*le.txt", 0},
        {u"C:\\dir\\", 0},
        {u"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.path));
        EXPECT_EQ(CheckFilePathName(c.path), c.valid);
    }
}
