#include "compat/mfc/ResourceTypes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace compat {

namespace {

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

bool DialogControl::hasStyle(std::string_view word) const
{
    return hasWord(styles, word);
}

bool DialogTemplate::hasStyle(std::string_view word) const
{
    return hasWord(styles, word);
}

const DialogControl* DialogTemplate::control(int controlId) const
{
    for (const DialogControl& c : controls) {
        if (c.id == controlId)
            return &c;
    }
    return nullptr;
}

} // namespace compat
