// The music view offscreen over a fresh library, with the module's
// descriptor loaded (its trees take the handset nodes) and the skin library
// that gives the layout constants.
#pragma once

#include "compat/commonry/CommonryState.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "media/Kantora/MediaEngine.h"
#include "modules/Tunewick/CMusicFunDLLInfo.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/CTunewickView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QString>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

namespace tunewick::test {

class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr);
        // The view's player bar plays nothing: the test ends songs itself.
        kantora::setMediaEngineFactory([this]() -> std::unique_ptr<kantora::MediaEngine> {
            auto made = std::make_unique<kantora::FakeMediaEngine>();
            made->setDuration(185);
            engine = made.get();
            return made;
        });
        root = std::filesystem::path(std::getenv("VERDIGO_ROOT"));
        ASSERT_TRUE(GetAppDB()->Init((root / "appdb22").u16string().c_str()));
        descriptor.reset(static_cast<CMusicFunDLLInfo*>(InitFunDLLModule(nullptr)));
    }

    void TearDown() override
    {
        view.reset();
        descriptor.reset();
        GetAppDB()->Cleanup();
        kantora::setMediaEngineFactory(nullptr);
    }

    void open(QSize size = QSize(900, 560))
    {
        view = std::make_unique<CTunewickView>();
        view->resize(size);
        view->show();
        view->OnInitialUpdate();
        QApplication::processEvents();
    }

    static CMusicTrack song(const std::u16string& path, const std::u16string& album, const std::u16string& artist)
    {
        CMusicTrack track;
        track.pId = track.pName = path;
        track.pTitle = std::filesystem::path(path).stem().u16string();
        track.pAlbum = album;
        track.pArtist = artist;
        track.m_dwLength = 185;
        track.tImportTime = 1700000000;
        return track;
    }

    // Albums of one song each, written straight as the store's records and
    // read back as the library does at start: the view sees what AddTrack
    // would have made, without rewriting the day's import list per song.
    static void storeAlbums(int count)
    {
        CMusicDB& library = MusicLibrary();
        for (int a = 0; a < count; ++a) {
            const std::u16string number = QString::number(a).toStdU16String();
            const CMusicTrack track = song(u"/music/a" + number + u".mp3", u"Album " + number, u"Artist");
            const std::u16string key = u"album_" + QString::number(a).rightJustified(5, u'0').toStdU16String();
            ASSERT_TRUE(library.store().SetMusicItem(key, kGroupAlbums, u"", track.GetAlbumText()));
            ASSERT_TRUE(track.Save(library.store(), key, nullptr));
        }
        ASSERT_TRUE(library.Init(library.folder()));
    }

    // A real double click on a row of a list: press, release, then the
    // double click.
    static void doubleClickRow(CListCtrl& list, int row)
    {
        QTreeWidget* tree = list.control();
        const QPoint at = tree->visualItemRect(tree->topLevelItem(row)).center();
        QWidget* viewport = tree->viewport();
        const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
            QMouseEvent event(
                type, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &event);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }

    std::filesystem::path root;
    std::unique_ptr<CMusicFunDLLInfo> descriptor;
    std::unique_ptr<CTunewickView> view;
    kantora::FakeMediaEngine* engine = nullptr;
};

} // namespace tunewick::test
