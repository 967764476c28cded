/*
 * Maps files into memory by path and by descriptor and checks the views. The size argument works
 * both ways: the caller passes the length wanted, or 0 for the whole file, and reads the mapped
 * length from it afterwards. A view is given back through unmapView, while a failed mapping yields
 * null.
 */
#include "compat/win/FileMapping.h"
#include "compat/win/Paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(FileMapping, WriteViewExtendsAndReadViewSeesTheBytes)
{
    fs::path file = compat::tempFolder() / "mapped.bin";
    std::uint32_t size = 4096;
    void* view = compat::mapFileView(file, true, size);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(size, 4096u);
    // Only five bytes are stored, yet the file ends up 4096 long: the write view sets the length,
    // not the data.
    std::memcpy(view, "hello", 5);
    EXPECT_TRUE(compat::unmapView(view));
    EXPECT_EQ(fs::file_size(file), 4096u);

    std::uint32_t whole = 0;
    void* readView = compat::mapFileView(file, false, whole);
    ASSERT_NE(readView, nullptr);
    EXPECT_EQ(whole, 4096u);
    EXPECT_EQ(std::memcmp(readView, "hello", 5), 0);
    EXPECT_TRUE(compat::unmapView(readView));
    // A second unmap of the same address has to be reported as a failure.
    EXPECT_FALSE(compat::unmapView(readView));
}

TEST(FileMapping, FailuresGiveNull)
{
    fs::path empty = compat::tempFolder() / "empty.bin";
    std::ofstream(empty).close();
    struct Case
    {
        const char* what;
        fs::path file;
        bool write;
        std::uint32_t size;
    };
    const Case cases[] = {
        {"missing file read", compat::tempFolder() / "missing.bin", false, 0},
        {"empty file, whole size", empty, false, 0},
        {"read past the end", empty, false, 16},
        {"a folder", compat::tempFolder(), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because the call takes the size by reference and the table is const.
        std::uint32_t size = c.size;
        EXPECT_EQ(compat::mapFileView(c.file, c.write, size), nullptr);
    }
    std::uint32_t size = 0;
    EXPECT_EQ(compat::mapDescriptorView(-1, false, size), nullptr);
}

TEST(FileMapping, DescriptorStaysOpenForTheCaller)
{
    fs::path file = compat::tempFolder() / "fd.bin";
    int fd = open(file.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    std::uint32_t size = 100;
    void* view = compat::mapDescriptorView(fd, true, size);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(compat::unmapView(view));
    // The descriptor still accepts a write after the unmap, so closing it remains the caller's
    // job.
    EXPECT_EQ(write(fd, "x", 1), 1);
    close(fd);
}
