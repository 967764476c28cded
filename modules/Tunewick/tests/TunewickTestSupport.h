// A fresh record store and music library folder under the test's root.
#pragma once

#include "compat/commonry/AppDB.h"
#include "datamodel/CFunItemInfo.h"
#include "modules/Tunewick/store/MusicDB.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace tunewick::test {

// The names of a sidebar node's children, in order.
inline std::vector<std::u16string> childNames(const CFunItemInfo& node)
{
    std::vector<std::u16string> names;
    // GetNext returns the item at pos and moves pos on to the next one, so the loop stops once pos
    // turns null. A node without children gives an empty vector.
    POSITION pos = node.m_Children.GetHeadPosition();
    while (pos)
        names.push_back(
            static_cast<const char16_t*>(static_cast<CFunItemInfo*>(node.m_Children.GetNext(pos))->m_strName));
    return names;
}

class LibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // VERDIGO_ROOT has to be set, since a path can't be built from the null that getenv
        // otherwise returns.
        m_root = std::filesystem::path(std::getenv("VERDIGO_ROOT"));
        // A failed assertion leaves SetUp here with m_library still null, and gtest then skips the
        // test body.
        ASSERT_TRUE(m_store.Init((m_root / "appdb22").u16string().c_str()));
        m_library = fresh();
        m_library->Prepare(musicFolder());
    }

    std::filesystem::path musicFolder() const { return m_root / "music"; }

    // Every library made here points at the one m_store, so none may outlive the fixture.
    std::unique_ptr<CMusicDB> fresh()
    {
        auto library = std::make_unique<CMusicDB>();
        library->SetStore(&m_store);
        return library;
    }

    // The library as the next start reads it.
    std::unique_ptr<CMusicDB> reopen()
    {
        auto library = fresh();
        library->Init(musicFolder());
        return library;
    }

    // The path doubles as the track's id, so two songs with the same path share an id. No file is
    // created.
    static CMusicTrack song(const std::u16string& path, const std::u16string& album = u"Album",
        const std::u16string& artist = u"Artist", std::int32_t imported = 1700000000)
    {
        CMusicTrack track;
        track.pId = path;
        track.pName = path;
        track.pTitle = u"Title of " + path;
        track.pAlbum = album;
        track.pArtist = artist;
        track.tImportTime = imported;
        return track;
    }

    std::filesystem::path m_root;
    // Declared before m_library so that it is destroyed after it: the library holds a pointer to
    // this store.
    AppDB m_store;
    std::unique_ptr<CMusicDB> m_library;
};

} // namespace tunewick::test
