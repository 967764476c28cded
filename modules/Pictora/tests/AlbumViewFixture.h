// The fixture the album view tests share: a fresh album store with its
// descriptor and PC tree, nodes made in it, and the view once shown.
#pragma once

#include "compat/commonry/AppDB.h"
#include "modules/Pictora/tests/AlbumTestStore.h"
#include "modules/Pictora/tests/AlbumTestView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace pictora::test {

class AlbumViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        descriptor = OpenTestAlbum();
        ASSERT_NE(descriptor, nullptr);
        root = descriptor->GetPCItemInfo();
    }

    void TearDown() override
    {
        view.reset();
        descriptor.reset();
        GetAppDB()->Cleanup();
    }

    CFunItemInfo* addNode(CFunItemInfo* parent, int kind, const std::u16string& name)
    {
        return AddNode(*descriptor, parent, kind, name);
    }

    std::filesystem::path dataOf(CFunItemInfo* node) { return NodeData(node); }

    bool enabled(UINT id) { return CommandEnabled(*view, id); }

    std::unique_ptr<CAlbumFunDLLInfo> descriptor;
    CFunItemInfo* root = nullptr;
    std::unique_ptr<CAlbumViewAlbum> view;
};

} // namespace pictora::test
