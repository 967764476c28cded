// The players on Qt Multimedia come from a library of their own, loaded by
// the first player: the toolbox itself does not bring Qt Multimedia in.
#include "media/Kantora/QtMediaParts.h"

#include "compat/testing/ProcessTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(QtPlayers, QtMultimediaComesOnlyWithThePlayersLibrary)
{
    const std::vector<std::string> needed = verdigo::test::librariesNeededBy("libKantora.so");
    ASSERT_FALSE(needed.empty());
    for (const std::string& name : needed)
        EXPECT_EQ(name.find("Multimedia"), std::string::npos) << name;

    std::string why = "not asked";
    kantora::QtMediaParts* parts = kantora::qtMediaParts(&why);
    ASSERT_NE(parts, nullptr) << why;
    EXPECT_EQ(why, "");
    EXPECT_TRUE(verdigo::test::libraryLoaded("libKantoraQt.so"));
    // Loaded once a run.
    EXPECT_EQ(kantora::qtMediaParts(), parts);
}
