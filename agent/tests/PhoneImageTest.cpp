/*
 * Checks the phone image and its storage folder on real files below VERDIGO_ROOT. The tests cover
 * path resolution, contacts kept across a reopening, a damaged database, the sample data, and
 * batches that land whole or not at all. They use different folder names below the root, so one
 * test does not meet another's image even when they share it.
 */
#include "agent/PhoneImage.h"
#include "agent/SampleData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// VERDIGO_ROOT must be set before the tests run, as getenv gives null for a missing variable and a
// path cannot be built from null.
fs::path root()
{
    return fs::path(std::getenv("VERDIGO_ROOT"));
}

} // namespace

TEST(PhoneImage, PhonePathsNeverLeaveTheStorageFolder)
{
    const fs::path storage = root() / "storage";
    fs::create_directories(storage / "DCIM");
    fs::create_directories(root() / "outside");
    // This throws if the link is already there, so the root has to start out empty.
    fs::create_directory_symlink(root() / "outside", storage / "escape");
    struct Case
    {
        const char* name;
        std::string path;
        bool inside;
    };
    // A path is judged by its components as well as by where it leads: "DCIM/./a" would stay
    // inside and is still refused. A leading slash stands for the storage folder, but alone it
    // names nothing in it. The target need not exist, as "Music/new" shows.
    const Case cases[] = {
        {"plain file", "DCIM/a.jpg", true},
        {"leading slash", "/DCIM/a.jpg", true},
        {"new folder", "Music/new", true},
        {"parent step", "DCIM/../../x", false},
        {"only parent", "..", false},
        {"dot", "DCIM/./a", false},
        {"empty", "", false},
        {"empty component", "DCIM//a", false},
        {"trailing slash", "DCIM/", false},
        {"backslash", "DCIM\\..\\x", false},
        {"control character", "DCIM/a\nb", false},
        {"delete character", std::string("a\x7F"), false},
        {"symlink out", "escape/secret", false},
        {"the root itself", "/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto resolved = agent::resolveInside(storage, c.path);
        EXPECT_EQ(resolved.has_value(), c.inside);
        if (resolved) {
            // With position 0, rfind can match only at the start, so this is a prefix test. The
            // added slash keeps a neighbour such as "storage2" from counting as inside "storage".
            EXPECT_EQ(resolved->string().rfind(fs::canonical(storage).string() + "/", 0), 0u);
        }
    }
}

// The root's resolution is kept between requests: a storage folder swapped
// for a link to somewhere else afterwards never lets a path out of it.
TEST(PhoneImage, AStorageFolderSwappedForALinkKeepsPathsIn)
{
    const fs::path storage = root() / "swapped";
    fs::create_directories(storage / "DCIM");
    fs::create_directories(root() / "elsewhere" / "DCIM");
    // This first call has to come before the swap, so that a resolution of the root is already
    // kept when the folder changes.
    ASSERT_TRUE(agent::resolveInside(storage, "DCIM/a.jpg"));
    fs::rename(storage, root() / "old-storage");
    fs::create_directory_symlink(root() / "elsewhere", storage);
    // The folder elsewhere has a DCIM of its own, so the refusal comes from the swapped root and
    // not from a missing folder.
    EXPECT_FALSE(agent::resolveInside(storage, "DCIM/a.jpg"));
    EXPECT_TRUE(agent::resolveInside(root() / "elsewhere", "DCIM/a.jpg"));
}

TEST(PhoneImage, ContactsSurviveReopening)
{
    std::string error;
    {
        // The inner scope ends this image before the folder is opened again, so the contact read
        // later comes from the disk and not from this object.
        auto image = agent::PhoneImage::open(root() / "img", error);
        ASSERT_TRUE(image) << error;
        ASSERT_TRUE(image->addContact({{0, 0x0700, 0, {'Z', 'o', 0xC3, 0xAB}}, {0, 0x0A00, 0, {}}}));
    }
    auto image = agent::PhoneImage::open(root() / "img", error);
    ASSERT_TRUE(image) << error;
    // The first contact added to a new image gets handle 1.
    const auto contact = image->contact(1);
    ASSERT_TRUE(contact);
    ASSERT_EQ(contact->fields.size(), 2u);
    EXPECT_EQ(contact->fields[0].data, (std::vector<std::uint8_t>{'Z', 'o', 0xC3, 0xAB}));
    EXPECT_TRUE(contact->fields[1].data.empty()); // empty values are kept
}

TEST(PhoneImage, ADamagedDatabaseIsReportedNotReplaced)
{
    fs::create_directories(root() / "bad");
    // 4096 bytes of x are no database. The size checked at the end would differ if open had put a
    // fresh database in the file's place.
    std::ofstream(root() / "bad" / "phone.db") << std::string(4096, 'x');
    std::string error;
    EXPECT_FALSE(agent::PhoneImage::open(root() / "bad", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(fs::file_size(root() / "bad" / "phone.db"), 4096u);
}

TEST(SampleData, SamePhoneForTheSameCountAndOnlyInAnEmptyImage)
{
    std::string error;
    auto a = agent::PhoneImage::open(root() / "a", error);
    auto b = agent::PhoneImage::open(root() / "b", error);
    ASSERT_TRUE(a && b);
    // Both images are filled separately with the same count and then compared field by field, so
    // the sample contacts must not depend on the time or on chance.
    ASSERT_TRUE(agent::makeSamplePhone(*a, 30, error)) << error;
    ASSERT_TRUE(agent::makeSamplePhone(*b, 30, error)) << error;
    const auto handles = a->contactHandles();
    ASSERT_TRUE(handles);
    ASSERT_EQ(handles->size(), 30u);
    bool photo = false;
    bool labelled = false;
    for (const auto handle : *handles) {
        const auto ca = a->contact(handle);
        const auto cb = b->contact(handle);
        ASSERT_TRUE(ca && cb);
        EXPECT_EQ(ca->fields, cb->fields);
        EXPECT_EQ(ca->fields.front().type, agent::kTypeName);
        for (const auto& field : ca->fields) {
            // The first two bytes of a JPEG are 0xFF 0xD8. One such photo among the 30 contacts is
            // enough to set the flag.
            photo = photo
                || (field.type == agent::kTypePhoto && field.data.size() > 2
                    && static_cast<unsigned char>(field.data[0]) == 0xFF
                    && static_cast<unsigned char>(field.data[1]) == 0xD8);
            std::string value;
            std::string label;
            agent::splitValueLabel(field.data, value, label);
            labelled = labelled || (field.type != agent::kTypePhoto && !label.empty());
        }
    }
    EXPECT_TRUE(photo);
    EXPECT_TRUE(labelled);
    EXPECT_FALSE(a->accounts().empty());
    EXPECT_FALSE(a->groups(0).empty());
    EXPECT_TRUE(fs::is_directory(a->storageFolder() / "DCIM" / "Camera"));

    // The image already holds contacts, so a second fill is refused, and the 30 stay as they were
    // instead of becoming 35 or 5.
    EXPECT_FALSE(agent::makeSamplePhone(*a, 5, error));
    EXPECT_EQ(a->contactHandles()->size(), 30u);
}

TEST(PhoneImageBatch, LandsWholeOnCommitAndNotAtAllWithout)
{
    std::string error;
    auto image = agent::PhoneImage::open(root() / "batch", error);
    ASSERT_TRUE(image) << error;
    const std::vector<agent::ContactElement> anna = {{0, agent::kTypeName, 0, {'A', 'n', 'n', 'a'}}};
    const std::vector<agent::ContactElement> ben = {{0, agent::kTypeName, 0, {'B', 'e', 'n'}}};
    {
        // The batch lasts as long as its scope. Writes made in it can be read through the same
        // image before the commit, which is why one contact is counted here and none after the
        // scope.
        agent::PhoneImage::Batch batch(*image);
        ASSERT_TRUE(batch.open());
        ASSERT_TRUE(image->addContact(anna));
        EXPECT_EQ(image->contactHandles()->size(), 1u);
        // Dropped without a commit: nothing of it stays.
    }
    EXPECT_TRUE(image->contactHandles()->empty());

    {
        agent::PhoneImage::Batch batch(*image);
        ASSERT_TRUE(batch.open());
        ASSERT_TRUE(image->addContact(anna));
        // A call that fails inside the batch is undone alone.
        EXPECT_EQ(image->modifyContact(99999, ben), agent::WriteResult::NotFound);
        // This add works after the failed change, so the failure ended neither the batch nor the
        // add of anna before it.
        ASSERT_TRUE(image->addContact(ben));
        // Only one batch at a time.
        agent::PhoneImage::Batch inner(*image);
        // The refused inner batch must leave the outer one alone: the commit that follows still
        // succeeds.
        EXPECT_FALSE(inner.open());
        EXPECT_TRUE(batch.commit());
    }
    EXPECT_EQ(image->contactHandles()->size(), 2u);
    // Calls after the batch are transactions of their own again.
    ASSERT_TRUE(image->addContact(ben));
    // The first image is still open here, so this second one sees what was committed: anna and ben
    // from the batch and the ben added after it. Equal contacts are not merged, hence 3.
    auto again = agent::PhoneImage::open(root() / "batch", error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->contactHandles()->size(), 3u);
}
