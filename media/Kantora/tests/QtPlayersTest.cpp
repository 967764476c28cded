// The players on Qt Multimedia come from a library of their own, loaded by
// the first player: the toolbox itself does not bring Qt Multimedia in.
#include "media/Kantora/MediaEngine.h"
#include "media/Kantora/QtMediaParts.h"
#include "media/Kantora/tests/Mp3Fixture.h"

#include "compat/testing/ProcessTools.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// A pipe named like a song is no song: the player and the length probe leave
// it alone, where loading it would hold the caller's thread until a writer
// came. They run in a child process of their own (the sound server's client
// library leaks when it finds no server), which is killed when it does not
// answer in time.
TEST(QtPlayers, APipeNamedLikeASongIsNotLoaded)
{
    const auto pipe = kantora::test::workFolder() / "pipe.mp3";
    std::filesystem::remove(pipe);
    ASSERT_TRUE(verdigo::test::makeFifo(pipe));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int argc = 1;
        char name[] = "KantoraTests";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        kantora::setMediaEngineFactory(nullptr);
        std::unique_ptr<kantora::MediaEngine> engine = kantora::makeMediaEngine();
        if (!engine)
            ::_exit(2);
        engine->setSource(pipe.string());
        const bool kept = engine->source() == pipe.string();
        const bool noLength = engine->durationOf(pipe.string()) == 0;
        ::_exit(kept && noLength ? 0 : 1);
    }
    const std::optional<int> status = verdigo::test::waitForChild(child, std::chrono::seconds(15));
    ASSERT_TRUE(status) << "the player waited on the pipe";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}
