#include "datamodel/ui/SkinHelpers.h"

#include "compat/mfc/ResourceSet.h"
#include "compat/trellis/TrellisDraw.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/ResourceImages.h"
#include "compat/win/Modules.h"
#include "datamodel/ui/GifButtonFrames.h"

#include <QFile>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

namespace {

using BitmapOwner = std::unique_ptr<HBITMAP__, decltype(&DeleteObject)>;

// The first frame now; the others as the animation reaches them (a
// start shows the first frame only).
int applyFrames(CxSkinButton& button, std::shared_ptr<sundrix::GifButtonFrameReader> frames)
{
    if (!frames)
        return 0;
    BitmapOwner first(CreateBitmapFromImage(frames->frame(0)), &DeleteObject);
    if (!first)
        return 0;
    // The button keeps its copy of the first frame and drops the reader when
    // it has made the last one.
    button.SetAnimateSkinOnDemand(first.get(), frames->delaysMs(), [frames](int k) { return frames->frame(k); });
    return 1;
}

// atoi's reading of one number: leading blanks, a sign, digits; else 0.
int leadingNumber(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value < 100000000; ++i)
        value = value * 10 + (text[i] - u'0');
    return static_cast<int>(negative ? -value : value);
}

std::vector<int> layoutNumbers(const CxString& layout)
{
    std::vector<int> numbers;
    const std::u16string_view text(static_cast<const char16_t*>(layout), layout.GetLength());
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(u',', start);
        const std::size_t end = comma == std::u16string_view::npos ? text.size() : comma;
        numbers.push_back(leadingNumber(text.substr(start, end - start)));
        if (comma == std::u16string_view::npos)
            break;
        start = comma + 1;
    }
    if (text.empty())
        numbers.clear();
    return numbers;
}

} // namespace

int SetAnimateBtnFmGIFFile(CxSkinButton& button, const CxString& file, HBITMAP, unsigned long)
{
    // The extra picture is the button's fifth, which it does not draw.
    auto frames = std::make_shared<sundrix::GifButtonFrameReader>();
    if (file.IsEmpty() || !frames->open(static_cast<const char16_t*>(file)))
        return 0;
    return applyFrames(button, std::move(frames));
}

int SetAnimateBtnFmGIFRes(
    CxSkinButton& button, HINSTANCE module, unsigned short id, const char16_t* type, HBITMAP, unsigned long)
{
    if (!module || !module->resources || !type)
        return 0;
    const std::u16string_view kind(type);
    if (kind != u"ANIMATE_GIF" && kind != u"GIF")
        return 0;
    const compat::ImageEntry* entry = module->resources->findImage(id);
    if (!entry || entry->type != compat::ImageType::Gif)
        return 0;
    // The library's pictures must be known to Qt for the read below; the
    // frames are decoded by the reader that keeps their delays, each when
    // the animation first shows it.
    compat::ui::registerResourceImages();
    // Read straight from the library's compiled resources: no temporary
    // file with a guessable name.
    QFile resource(QString::fromStdString(entry->path));
    if (!resource.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = resource.readAll();
    auto frames = std::make_shared<sundrix::GifButtonFrameReader>();
    if (!frames->open(std::vector<std::uint8_t>(bytes.begin(), bytes.end())))
        return 0;
    return applyFrames(button, std::move(frames));
}

bool UpdateTitleSkin(HINSTANCE skin, HBITMAP target, const CxString& name, const CxString& layout, bool mirror)
{
    if (!skin || !target)
        return false;
    const std::vector<int> n = layoutNumbers(layout);
    if (n.size() < 4)
        return false;
    const int x = n[0];
    const int y = n[1];
    const int w = n[2] - 1;
    const int h = n[3] - 1;
    const int dx = n.size() >= 8 ? n[4] : x;
    const int dy = n.size() >= 8 ? n[5] : y;
    BitmapOwner loaded(LoadBitmap(skin, static_cast<const char16_t*>(name)), &DeleteObject);
    if (!loaded)
        return false;
    if (mirror)
        loaded.reset(CreateMirrorBitmap(loaded.get()));
    if (!loaded)
        return false;
    if (w > 0 && h > 0) {
        // QPainter cannot draw on indexed pictures.
        if (target->image.format() == QImage::Format_Indexed8 || target->image.format() == QImage::Format_Mono
            || target->image.format() == QImage::Format_MonoLSB)
            target->image = target->image.convertToFormat(QImage::Format_RGB32);
        QPainter painter(&target->image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(dx, dy), loaded->image, QRect(x, y, w, h));
    }
    return true;
}
