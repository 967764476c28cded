// Test helpers of the control library: a parent window that records what
// its controls send, a small skin module with pictures of known colours,
// and a capture of the log.
#pragma once

#include "compat/mfc/ResourceSet.h"
#include "compat/trellis/TrayPresence.h"
#include "compat/ui/CWnd.h"
#include "compat/win/Modules.h"

#include <QByteArray>
#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

namespace verdigo::test {

// WS_CHILD | WS_VISIBLE.
inline constexpr DWORD kChildVisible = 0x50000000;

class TestParent : public CWndT<QWidget>
{
public:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // (id, code) of each WM_COMMAND.
    std::vector<std::pair<UINT, UINT>> commands;
    // Every message at or above WM_USER: (message, wParam, lParam).
    struct Message
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Message> messages;
};

// A module whose pictures are files: state pictures 46 x 32 (4101 normal,
// 4104 down, 4102 over, 4103 disabled) with magenta corners, captions
// 46 x 12 (4031, 4030, 4028, 4029).
class TestSkin
{
public:
    static constexpr QRgb kNormal = 0xFF2A9D8F;
    static constexpr QRgb kDown = 0xFF1D6F65;
    static constexpr QRgb kOver = 0xFF5CC2B5;
    static constexpr QRgb kDisabled = 0xFFA8A8A8;

    TestSkin();
    HINSTANCE module() { return &m_module; }
    // Adds a picture file under id; returns false when the id is taken.
    bool add(UINT id, const QImage& image);

    static QImage solid(int width, int height, QRgb colour);
    static QImage statePicture(QRgb colour, const QString& label);
    static QImage barPicture();
    static QByteArray twoFrameGif();

private:
    QTemporaryDir m_folder;
    compat::ResourceSet m_set;
    HINSTANCE__ m_module;
};

// The desktop's tray for tests: every icon lands in a FakeTrayIcon the test
// can click and whose menu it can open as the desktop would.
class FakeTrayIcon : public compat::trellis::TrayPresence
{
public:
    void setIcon(const QIcon& icon) override
    {
        this->icon = icon;
        ++iconSets;
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(QMenu* menu) override { this->menu = menu; }
    void show() override { shown = true; }
    void hide() override { shown = false; }

    // What the desktop does on a right click: asks the menu to get ready
    // and shows it; returns its items as text.
    std::vector<std::string> openMenu();
    void leftClick();

    QIcon icon;
    int iconSets = 0;
    QString toolTip;
    QMenu* menu = nullptr;
    bool shown = false;
};

class FakeTray : public compat::trellis::TrayService
{
public:
    FakeTray();
    ~FakeTray() override;
    std::unique_ptr<compat::trellis::TrayPresence> create() override;

    std::vector<FakeTrayIcon*> icons; // owned by the tray icons
};

// The items of a menu as "text #id [x]" ("-" for a separator; [x] checked,
// (off) disabled, "> text" for a pop-up).
std::vector<std::string> menuItems(const QMenu* menu);

// Collects Qt's log while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    int count(const std::string& text) const;
    std::vector<std::string> lines;
};

} // namespace verdigo::test
