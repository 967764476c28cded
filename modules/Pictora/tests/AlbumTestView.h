// The album view as the tests show it, and the plain pictures they put in
// albums: one colour, so a tile or a cover shows whose it is.
#pragma once

#include "compat/ui/CCmdUI.h"
#include "modules/Pictora/view/CAlbumViewAlbum.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace pictora::test {

inline std::unique_ptr<CAlbumViewAlbum> ShowTestView()
{
    auto view = std::make_unique<CAlbumViewAlbum>(TestAlbumState());
    view->resize(760, 520);
    view->show();
    view->OnInitialUpdate();
    verdigo::test::pumpUntilIdle();
    return view;
}

// Whether the view allows the command now.
inline bool CommandEnabled(CAlbumViewAlbum& view, UINT id)
{
    CCmdUI probe(id);
    view.SendMessage(modmsg::WM_QUERY_CMD_UI, id, reinterpret_cast<LPARAM>(&probe));
    return probe.enabled.value_or(false);
}

inline std::filesystem::path PaintPicture(const std::filesystem::path& file, QColor colour, QSize size = {200, 120})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.save(QString::fromStdU16String(file.u16string()));
    return file;
}

// Equal but for what JPEG and scaling change.
inline bool CloseColours(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
        && std::abs(a.blue() - b.blue()) < 24;
}

} // namespace pictora::test
