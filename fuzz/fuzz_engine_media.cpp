// Arbitrary bytes as media, music and application reply payloads: the first
// byte picks the reader (media folders, media files, playlists, songs, the
// application list, application properties). What a parser builds must
// survive a copy of its tree and the package form of the application object.
#include "compat/win/Paths.h"
#include "engine/MediaReplies.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The package writer's temporary files stay out of the real folders.
    static char root[] = "/tmp/verdigo-fuzz-media-XXXXXX";
    if (!mkdtemp(root))
        std::abort();
    compat::setSuiteRoot(root);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> payload(data + 1, size - 1);
    switch (data[0] % 6) {
    case 0: {
        CMediaDir root(3);
        engine::ParseMediaFolders(payload, root, u"/dcim/camera");
        CMediaDir copy(root);
        if (copy.GetCount(CMediaDir::kSubDirList) != root.GetCount(CMediaDir::kSubDirList))
            __builtin_trap();
        break;
    }
    case 1: {
        CMediaDir folder(3);
        engine::ParseMediaFiles(payload, folder);
        break;
    }
    case 2: {
        CAudioFolder lists(CAudioFolder::ST_PLAYLISTS, 19);
        engine::ParsePlaylists(payload, lists);
        break;
    }
    case 3: {
        CAudioFolder songs(CAudioFolder::ST_ALL_SONGS, 3);
        engine::ParseSongs(payload, songs);
        CAudioFolder copy(songs);
        if (copy.GetCount(CMediaDir::kFileList) != songs.GetCount(CMediaDir::kFileList))
            __builtin_trap();
        break;
    }
    case 4:
    case 5: {
        engine::ME_APPOBJ app;
        if (data[0] % 6 == 4)
            engine::ParseAppHandles(payload, app);
        else
            engine::ParseAppProperty(payload, app);
        CPackageBlk package(0);
        app.PackData(u"CAppMgrCmdBlk::m_obj", package);
        CUnpackageBlk reader(const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize());
        engine::ME_APPOBJ back;
        back.UnpackData(u"CAppMgrCmdBlk::m_obj", reader);
        if (back.handles != app.handles || back.szLabel != app.szLabel || back.nVersionCode != app.nVersionCode)
            __builtin_trap();
        break;
    }
    }
    return 0;
}
