/*
 * Supplies the recording and faking side of the control tests: a parent that stores messages, a
 * skin module backed by picture files written at run time, a tray whose icons can be clicked from
 * code, and a log capture. The tray and the log capture work by installing themselves in a global
 * slot on construction and giving it up on destruction, so their lifetime decides what the code
 * under test sees.
 */
#include "compat/trellis/tests/TrellisTestSupport.h"

#include "compat/pixmill/CxGifWriter.h"
#include "compat/ui/CMenu.h"
#include "compat/win/WinMessages.h"

#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

namespace verdigo::test {

// Splits wParam into control id and notification code. Returning TRUE marks the command as
// handled.
BOOL TestParent::OnCommand(WPARAM wParam, LPARAM)
{
    commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return TRUE;
}

// WM_COMMAND lies below WM_USER and so is not stored here; it is recorded by OnCommand instead.
// Stored messages still go to the base class.
LRESULT TestParent::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_USER)
        messages.push_back({message, wParam, lParam});
    return CWndT<QWidget>::WindowProc(message, wParam, lParam);
}

// The module points at this object's own resource set, so the handle from module() is valid only
// while the TestSkin lives.
TestSkin::TestSkin()
    : m_set("TestSkin")
{
    m_module.name = u"TestSkin";
    m_module.resources = &m_set;
    const std::pair<UINT, QRgb> states[] = {{4101, kNormal}, {4104, kDown}, {4102, kOver}, {4103, kDisabled}};
    for (const auto& [id, colour] : states)
        add(id, statePicture(colour, QString::number(id)));
    const std::pair<UINT, QRgb> captions[] = {{4031, kNormal}, {4030, kDown}, {4028, kOver}, {4029, kDisabled}};
    for (const auto& [id, colour] : captions) {
        QImage caption = solid(46, 12, 0xFFFF00FF);
        QPainter p(&caption);
        p.setPen(QColor::fromRgb(colour));
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 7));
        p.drawText(caption.rect(), Qt::AlignCenter, QStringLiteral("New"));
        // Painting must be finished before the image is saved in add().
        p.end();
        add(id, caption);
    }
}

// Writes the picture into the temporary folder, which is deleted with this object, and registers
// its path. The size is taken from the image, so the entry agrees with the file.
bool TestSkin::add(UINT id, const QImage& image)
{
    const QString file = m_folder.filePath(QStringLiteral("%1.png").arg(id));
    EXPECT_TRUE(image.save(file, "PNG"));
    compat::ImageEntry entry;
    entry.id = id;
    entry.type = compat::ImageType::Png;
    entry.path = file.toStdString();
    entry.width = image.width();
    entry.height = image.height();
    return m_set.addImage(entry);
}

QImage TestSkin::solid(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage TestSkin::statePicture(QRgb colour, const QString& label)
{
    // A rounded tile on magenta, so the corners test the colour key.
    QImage image = solid(46, 32, 0xFFFF00FF);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(colour));
    p.drawRoundedRect(QRectF(2, 2, 42, 28), 6, 6);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Liberation Sans"), 6));
    p.drawText(QRect(2, 22, 42, 8), Qt::AlignCenter, label);
    p.end();
    return image;
}

// Every row has its own shade, so a vertical shift or stretch is visible. At the last row, y = 54,
// the colour is (178, 220, 227), so no channel leaves the 0 to 255 range.
QImage TestSkin::barPicture()
{
    QImage image(187, 55, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(0xE8 - y, 0xF7 - y / 2, 0xF5 - y / 3));
    return image;
}

QByteArray TestSkin::twoFrameGif()
{
    CxGifWriter writer;
    writer.OpenMemory();
    writer.Append(solid(46, 32, kNormal), 10);
    writer.Append(solid(46, 32, kOver), 10);
    // The writer is closed before its bytes are read, and the returned QByteArray is a copy that
    // outlives it.
    EXPECT_TRUE(writer.Close()) << writer.GetLastError();
    const auto& bytes = writer.Bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Emitting aboutToShow runs the directly connected handlers within this call, so the items read
// next are the rebuilt ones. No window is opened, and without a menu the list is empty.
std::vector<std::string> FakeTrayIcon::openMenu()
{
    if (!menu)
        return {};
    emit menu->aboutToShow();
    return menuItems(menu);
}

void FakeTrayIcon::leftClick()
{
    if (onClick)
        onClick(compat::trellis::TrayClick::LeftUp);
}

FakeTray::FakeTray()
{
    compat::trellis::TrayService::install(this);
}

FakeTray::~FakeTray()
{
    compat::trellis::TrayService::install(nullptr);
}

std::unique_ptr<compat::trellis::TrayPresence> FakeTray::create()
{
    auto icon = std::make_unique<FakeTrayIcon>();
    // Only a plain pointer is kept, since the caller takes ownership. An entry must not be used
    // once its tray icon is gone.
    icons.push_back(icon.get());
    return icon;
}

// The marks are appended in a fixed order so that whole strings can be compared: a ticked item
// with id 25024 ends in "#25024 [x]". Bold type is what counts as the default item.
std::vector<std::string> menuItems(const QMenu* menu)
{
    std::vector<std::string> items;
    if (!menu)
        return items;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            items.emplace_back("-");
            continue;
        }
        std::string item = action->menu() ? "> " : "";
        item += action->text().toStdString();
        // The action's own data wins when it is set; otherwise the id comes from CMenu. An id of 0
        // is left out of the text.
        const UINT id = action->data().isValid() ? action->data().toUInt() : CMenu::commandOf(action);
        if (id)
            item += " #" + std::to_string(id);
        if (action->isChecked())
            item += " [x]";
        if (!action->isEnabled())
            item += " (off)";
        if (action->font().bold())
            item += " (default)";
        items.push_back(item);
    }
    return items;
}

namespace {
// There is one slot for the capture and one for the earlier handler, so only one LogCapture may
// live at a time.
LogCapture* g_capture = nullptr;
QtMessageHandler g_previous = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_capture)
        g_capture->lines.push_back(text.toStdString());
    // Messages are passed on, so capturing does not hide them from the normal log.
    if (g_previous)
        g_previous(type, context, text);
}
} // namespace

LogCapture::LogCapture()
{
    g_capture = this;
    g_previous = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    // The earlier handler is put back before the pointer is cleared.
    qInstallMessageHandler(g_previous);
    g_capture = nullptr;
}

// Counts lines, not occurrences: a line that contains the text twice adds one.
int LogCapture::count(const std::string& text) const
{
    int n = 0;
    for (const std::string& line : lines)
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

} // namespace verdigo::test
