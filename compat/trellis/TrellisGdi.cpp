/*
 * Turns pictures into bitmap handles on the heap and logs what goes wrong. Both LoadBitmap
 * overloads look the picture up in the module's resources and pass the entry, found or null, to
 * loadEntry, which decodes it and wraps it through CreateBitmapFromImage. A failed load comes back
 * as null, and reportOnce logs a picture that is absent or does not decode.
 */
#include "compat/trellis/TrellisGdi.h"

#include "compat/ui/ResourceImages.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"

#include <QDebug>

#include <set>
#include <string>

HBITMAP CreateBitmapFromImage(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    return new HBITMAP__{image};
}

QImage BitmapImage(HBITMAP bitmap)
{
    return bitmap ? bitmap->image : QImage();
}

BOOL DeleteObject(HBITMAP bitmap)
{
    if (!bitmap)
        return FALSE;
    // Other copies of the handle dangle from here on, so a caller must drop them too.
    delete bitmap;
    return TRUE;
}

namespace {

HBITMAP loadEntry(const compat::ImageEntry* entry, const std::string& what)
{
    if (!entry) {
        compat::trellis::reportOnce(what, "no picture " + what + " in the skin module; drawn without it");
        return nullptr;
    }
    const QPixmap pixmap = compat::ui::loadResourcePixmap(*entry);
    if (pixmap.isNull()) {
        compat::trellis::reportOnce(what, "picture " + what + " does not decode; drawn without it");
        return nullptr;
    }
    return CreateBitmapFromImage(pixmap.toImage());
}

std::string moduleName(HINSTANCE module)
{
    return module ? compat::utf16ToUtf8(module->name) : std::string("(none)");
}

} // namespace

HBITMAP LoadBitmap(HINSTANCE module, UINT id)
{
    if (!module || !module->resources || id == 0)
        return nullptr;
    return loadEntry(module->resources->findImage(static_cast<compat::ResourceId>(id)),
        std::to_string(id) + " of " + moduleName(module));
}

HBITMAP LoadBitmap(HINSTANCE module, const char16_t* name)
{
    if (!module || !module->resources || !name || !*name)
        return nullptr;
    const std::string key = compat::utf16ToUtf8(name);
    return loadEntry(module->resources->findImage(std::string_view(key)), key + " of " + moduleName(module));
}

namespace compat::trellis {

void report(const QString& message)
{
    qWarning().noquote() << QStringLiteral("TrellisU: ") + message;
}

void reportOnce(std::string_view key, std::string_view message)
{
    static std::set<std::string, std::less<>> reported;
    if (reported.find(key) != reported.end())
        return;
    // The key goes in before the message is logged and stays until the process ends, so a second
    // message under the same key is dropped even if its words differ.
    reported.emplace(key);
    report(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
}

} // namespace compat::trellis
