/*
 * Checks how stored criteria refuse an element by its names, file, version or class id, and how
 * the installed elements are listed in that same record form. The matching test puts one criterion
 * at a time into the store and asks about a fixed JPEG decoder candidate. The listing test reads
 * the machine's own GStreamer installation, then feeds a listed record back into the store. The
 * store is reached through free functions and outlives a test, so the fixture empties it
 * afterwards.
 */
#include "media/Plexum/FilterSelect.h"
#include "media/Plexum/FilterSelectInternal.h"

#include <gtest/gtest.h>

#include <string>

namespace Plexum {
namespace {

detail::Candidate candidate(const char* display, const char* friendly, const char* path, const char* version,
    const char* clsid = "{00000000-0000-0000-0000-000000000001}")
{
    return {display, friendly, path, version, clsid};
}

struct Criterion
{
    std::string display, friendly, file, version;
    GUID clsid;
    // The record only points into this object's strings, so the Criterion must stay alive and
    // unchanged while the record is in use.
    FilterSelectCriteria record() { return {display.data(), friendly.data(), file.data(), version.data(), clsid}; }
};

class PlexumFilterSelect : public ::testing::Test
{
protected:
    // Runs after a failed assertion too, so criteria left by one test cannot refuse elements in
    // the next.
    void TearDown() override { ClearFilterSelectCriteria(); }
};

TEST_F(PlexumFilterSelect, CriteriaMatchingRules)
{
    // The candidate carries the full path, while the cases below match its file by the bare name
    // "libgstjpeg.so".
    const detail::Candidate jpeg = candidate("jpegdec", "JPEG image decoder", "/usr/lib/gstreamer-1.0/libgstjpeg.so",
        "1.22.0.0", "{11111111-0000-0000-0000-000000000000}");
    const GUID jpegId = GuidFromText("{11111111-0000-0000-0000-000000000000}");
    const struct
    {
        const char* what;
        Criterion criterion;
        bool refused;
    } cases[] = {
        {"empty criterion never matches", {"", "", "", "", GUID{}}, false},
        {"friendly fragment, same case", {"", "JPEG", "", "", GUID{}}, true},
        {"friendly fragment, other case", {"", "jpeg", "", "", GUID{}}, false},
        {"display fragment", {"jpeg", "", "", "", GUID{}}, true},
        {"server file in lower case", {"", "", "libgstjpeg.so", "", GUID{}}, true},
        {"server file as a full path never matches", {"", "", "/usr/lib/gstreamer-1.0/libgstjpeg.so", "", GUID{}},
            false},
        {"server version", {"", "", "", "1.22.0.0", GUID{}}, true},
        {"other version", {"", "", "libgstjpeg.so", "1.20.0.0", GUID{}}, false},
        {"class id alone", {"", "", "", "", jpegId}, true},
        {"other class id, matching name", {"", "JPEG", "", "", GuidFromText("{22222222-0000-0000-0000-000000000000}")},
            false},
        {"class id and friendly name", {"", "JPEG image", "", "", jpegId}, true},
        {"class id, friendly name that differs", {"", "PNG", "", "", jpegId}, false},
    };
    EXPECT_FALSE(detail::refusedByCriteria(jpeg)); // an empty store allows all
    // Copied, not bound by reference: the table is const, and record() is not, because it hands
    // out writable char pointers.
    for (auto c : cases) {
        ClearFilterSelectCriteria();
        FilterSelectCriteria record = c.criterion.record();
        // Adding succeeds for the empty criterion as well; it is stored and simply matches
        // nothing.
        EXPECT_TRUE(AddFilterSelectCriteria(record));
        EXPECT_EQ(detail::refusedByCriteria(jpeg), c.refused) << c.what;
    }
    // Null texts are stored empty.
    ClearFilterSelectCriteria();
    AddFilterSelectCriteria(FilterSelectCriteria{nullptr, nullptr, nullptr, nullptr, GUID{}});
    EXPECT_FALSE(detail::refusedByCriteria(jpeg));
    // Any one criterion that matches refuses.
    Criterion png{"", "PNG", "", "", GUID{}};
    Criterion image{"", "image", "", "", GUID{}};
    // The criterion made of nulls is still stored here. It and "PNG" do not match, but "image" is
    // found inside "JPEG image decoder", so the candidate is refused.
    AddFilterSelectCriteria(png.record());
    AddFilterSelectCriteria(image.record());
    EXPECT_TRUE(detail::refusedByCriteria(jpeg));
}

TEST_F(PlexumFilterSelect, InstalledListInTheCriteriasForm)
{
    FilterSelectCriteria** list = nullptr;
    const int count = GetMatchingFilterList(list);
    ASSERT_GT(count, 0);
    // Without this flag the checks inside the loop would pass unnoticed if avenc_h263 were not
    // listed.
    bool sawEncoder = false;
    for (int i = 0; i < count; ++i) {
        ASSERT_NE(list[i]->displayName, nullptr);
        if (std::string(list[i]->displayName) == "avenc_h263") {
            sawEncoder = true;
            EXPECT_EQ(GuidToText(list[i]->clsid), "{79610717-D3E9-479B-8C9C-06EC9339B3F8}");
            EXPECT_EQ(std::string(list[i]->serverFile).find('/'), 0u); // the full path
            EXPECT_NE(std::string(list[i]->serverVersion).find("1.22"), std::string::npos);
        }
        EXPECT_NE(std::string(list[i]->displayName), "fakesink"); // no output pad
    }
    EXPECT_TRUE(sawEncoder);
    // A record taken whole holds the full path, so it never matches.
    for (int i = 0; i < count; ++i) {
        if (std::string(list[i]->displayName) == "jpegdec") {
            FilterSelectCriteria copy = *list[i];
            // With the class id, names and version cleared, the full path is the one thing left to
            // match on, so the answer below depends on it alone.
            copy.clsid = GUID{};
            copy.displayName = copy.friendlyName = nullptr;
            copy.serverVersion = nullptr;
            AddFilterSelectCriteria(copy);
        }
    }
    // The list goes back with its count. The question below comes after this, so it relies on the
    // store not needing the list's text any more.
    FreeMatchingFilterList(list, count);
    EXPECT_FALSE(detail::refusedByCriteria(candidate(
        "jpegdec", "JPEG image decoder", "/usr/lib/x86_64-linux-gnu/gstreamer-1.0/libgstjpeg.so", "1.22.0.0")));
}

} // namespace
} // namespace Plexum
