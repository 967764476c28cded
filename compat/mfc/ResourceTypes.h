// The resource records a library registers with the resource chain: dialog
// templates, menus and image entries, as the resource compiler writes them
// from a library's res/ sources. Plain values without Qt, so generated tables
// and hand-written code fill them alike.
#pragma once

#include "verdigomfc_export.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace compat {

// Resource ids are 16-bit on the original platform; dialogs, menus, strings
// and images each have their own id space.
using ResourceId = unsigned;

// A control id of -1 is a static that nothing looks up (IDC_STATIC).
constexpr int kStaticControlId = -1;

enum class ControlKind {
    Static,
    Icon,
    Picture,
    Button,
    CheckBox,
    Radio,
    GroupBox,
    Edit,
    ComboBox,
    ListBox,
    ListView,
    TreeView,
    Progress,
    Slider,
    Spin,
    DateTime,
    IpAddress,
    RichEdit,
    ScrollBar,
    Custom,
};

// The kind's word in dialogs.txt ("STATIC", "BUTTON", "CHECKBOX" ...).
VERDIGOMFC_EXPORT std::string_view controlKindName(ControlKind kind);
VERDIGOMFC_EXPORT std::optional<ControlKind> controlKindFromName(std::string_view name);

// The style words of dialog templates and their controls. vxrc refuses any
// other word, so a misspelt style fails the build.
enum class ControlStyle {
    ThreeState, // 3STATE
    Center, // CENTER
    Child, // CHILD
    Default, // DEFAULT
    Disabled, // DISABLED
    DropDown, // DROPDOWN
    Group, // GROUP
    Hidden, // HIDDEN
    MultiLine, // MULTILINE
    NoColumnHeader, // NOCOLUMNHEADER
    Notify, // NOTIFY
    NoWrap, // NOWRAP
    Number, // NUMBER
    OwnerDraw, // OWNERDRAW
    Password, // PASSWORD
    ReadOnly, // READONLY
    Resizable, // RESIZABLE
    Right, // RIGHT
    Simple, // SIMPLE
    SingleSel, // SINGLESEL
    ThickFrame, // THICKFRAME
    Vert, // VERT
};
VERDIGOMFC_EXPORT std::optional<ControlStyle> controlStyleFromName(std::string_view word);
VERDIGOMFC_EXPORT std::string_view controlStyleName(ControlStyle style);

struct VERDIGOMFC_EXPORT DialogControl
{
    ControlKind kind = ControlKind::Static;
    int id = kStaticControlId;
    std::u16string text;
    // Dialog units of the template.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Upper-case style words: DEFAULT HIDDEN DISABLED PASSWORD NUMBER OWNERDRAW NOTIFY ...
    std::vector<std::string> styles;

    bool hasStyle(ControlStyle style) const;
    void addStyle(ControlStyle style) { styles.emplace_back(controlStyleName(style)); }
};

struct VERDIGOMFC_EXPORT DialogTemplate
{
    ResourceId id = 0;
    std::u16string caption;
    // Dialog units.
    int width = 0;
    int height = 0;
    int fontPoints = 8;
    std::u16string fontName;
    std::vector<std::string> styles;
    std::vector<DialogControl> controls;

    bool hasStyle(ControlStyle style) const;
    // The first control with that id, or nullptr.
    const DialogControl* control(int controlId) const;
};

struct MenuItem
{
    enum class Kind { Command, Popup, Separator };
    Kind kind = Kind::Command;
    ResourceId id = 0; // commands only
    std::u16string text;
    std::vector<std::string> styles; // GRAYED, CHECKED ...
    std::vector<MenuItem> children; // popups only
};

struct MenuTemplate
{
    ResourceId id = 0;
    std::vector<MenuItem> items;
};

enum class ImageType { Bitmap, Icon, Cursor, Gif, Png };

VERDIGOMFC_EXPORT std::string_view imageTypeName(ImageType type);
VERDIGOMFC_EXPORT std::optional<ImageType> imageTypeFromName(std::string_view name);

struct ImageEntry
{
    // A numeric key is the resource id; other keys (skin picture names) are
    // looked up by name and have id 0.
    ResourceId id = 0;
    std::string name;
    ImageType type = ImageType::Bitmap;
    // Qt resource path of the picture (":/vx/<library>/<file>").
    std::string path;
    int width = 0;
    int height = 0;
    // Cursors only.
    int hotspotX = 0;
    int hotspotY = 0;
};

} // namespace compat
