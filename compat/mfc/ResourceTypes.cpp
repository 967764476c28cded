/*
 * Translates control kinds, image types and style words between enum values and their upper-case
 * text, and answers queries on dialog templates. Each enum has one table that serves both
 * directions by linear scan, so the two cannot disagree. Unknown input gives an empty view or
 * nullopt. Names match exactly, so "button" finds no kind. Templates store styles as words, which
 * is why hasStyle turns the enum into its word before comparing.
 */
#include "compat/mfc/ResourceTypes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace compat {

namespace {

// The size is spelled out: a 21st entry needs it raised, and a size larger than the list would
// leave trailing pairs of Static with an empty name, which controlKindFromName would match for
// empty input.
constexpr std::array<std::pair<ControlKind, std::string_view>, 20> kControlKinds{{
    {ControlKind::Static, "STATIC"},
    {ControlKind::Icon, "ICON"},
    {ControlKind::Picture, "PICTURE"},
    {ControlKind::Button, "BUTTON"},
    {ControlKind::CheckBox, "CHECKBOX"},
    {ControlKind::Radio, "RADIO"},
    {ControlKind::GroupBox, "GROUPBOX"},
    {ControlKind::Edit, "EDIT"},
    {ControlKind::ComboBox, "COMBOBOX"},
    {ControlKind::ListBox, "LISTBOX"},
    {ControlKind::ListView, "LISTVIEW"},
    {ControlKind::TreeView, "TREEVIEW"},
    {ControlKind::Progress, "PROGRESS"},
    {ControlKind::Slider, "SLIDER"},
    {ControlKind::Spin, "SPIN"},
    {ControlKind::DateTime, "DATETIME"},
    {ControlKind::IpAddress, "IPADDRESS"},
    {ControlKind::RichEdit, "RICHEDIT"},
    {ControlKind::ScrollBar, "SCROLLBAR"},
    {ControlKind::Custom, "CUSTOM"},
}};

// ICON is also in kControlKinds; the look-ups return different enums, so the words do not clash.
constexpr std::array<std::pair<ImageType, std::string_view>, 5> kImageTypes{{
    {ImageType::Bitmap, "BITMAP"},
    {ImageType::Icon, "ICON"},
    {ImageType::Cursor, "CURSOR"},
    {ImageType::Gif, "GIF"},
    {ImageType::Png, "PNG"},
}};

bool hasWord(const std::vector<std::string>& words, std::string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

} // namespace

std::string_view controlKindName(ControlKind kind)
{
    for (const auto& [k, name] : kControlKinds) {
        if (k == kind)
            return name;
    }
    return {};
}

std::optional<ControlKind> controlKindFromName(std::string_view name)
{
    for (const auto& [kind, n] : kControlKinds) {
        if (n == name)
            return kind;
    }
    return std::nullopt;
}

std::string_view imageTypeName(ImageType type)
{
    for (const auto& [t, name] : kImageTypes) {
        if (t == type)
            return name;
    }
    return {};
}

std::optional<ImageType> imageTypeFromName(std::string_view name)
{
    for (const auto& [type, n] : kImageTypes) {
        if (n == name)
            return type;
    }
    return std::nullopt;
}

namespace {

// This array takes its size from the list. A new style needs its enum value and a line here;
// without the line, controlStyleName gives an empty view and addStyle stores an empty word.
constexpr std::pair<ControlStyle, std::string_view> kStyleNames[] = {
    {ControlStyle::ThreeState, "3STATE"},
    {ControlStyle::Center, "CENTER"},
    {ControlStyle::Child, "CHILD"},
    {ControlStyle::Default, "DEFAULT"},
    {ControlStyle::Disabled, "DISABLED"},
    {ControlStyle::DropDown, "DROPDOWN"},
    {ControlStyle::Group, "GROUP"},
    {ControlStyle::Hidden, "HIDDEN"},
    {ControlStyle::MultiLine, "MULTILINE"},
    {ControlStyle::NoColumnHeader, "NOCOLUMNHEADER"},
    {ControlStyle::Notify, "NOTIFY"},
    {ControlStyle::NoWrap, "NOWRAP"},
    {ControlStyle::Number, "NUMBER"},
    {ControlStyle::OwnerDraw, "OWNERDRAW"},
    {ControlStyle::Password, "PASSWORD"},
    {ControlStyle::ReadOnly, "READONLY"},
    {ControlStyle::Resizable, "RESIZABLE"},
    {ControlStyle::Right, "RIGHT"},
    {ControlStyle::Simple, "SIMPLE"},
    {ControlStyle::SingleSel, "SINGLESEL"},
    {ControlStyle::ThickFrame, "THICKFRAME"},
    {ControlStyle::Vert, "VERT"},
};

} // namespace

std::optional<ControlStyle> controlStyleFromName(std::string_view word)
{
    for (const auto& [style, name] : kStyleNames)
        if (name == word)
            return style;
    return std::nullopt;
}

std::string_view controlStyleName(ControlStyle style)
{
    for (const auto& [known, name] : kStyleNames)
        if (known == style)
            return name;
    return {};
}

bool DialogControl::hasStyle(ControlStyle style) const
{
    return hasWord(styles, controlStyleName(style));
}

bool DialogTemplate::hasStyle(ControlStyle style) const
{
    return hasWord(styles, controlStyleName(style));
}

// Ids may repeat: asking for kStaticControlId gives the first such control in template order. The
// pointer goes into controls, so changing that vector can invalidate it.
const DialogControl* DialogTemplate::control(int controlId) const
{
    for (const DialogControl& c : controls) {
        if (c.id == controlId)
            return &c;
    }
    return nullptr;
}

} // namespace compat
