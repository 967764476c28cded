#include "host/panes/AboutTexts.h"

#include "compat/commonry/CommonryState.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/TextCodec.h"
#include "sdk/CxString.h"
#include "sdk/ResourceInfo.h"

namespace keystone {

namespace {

constexpr UINT kProductLine = 57349;
constexpr UINT kModelLine = 57350;
constexpr UINT kWiFi = 57352;

std::u16string text(const CxString& value)
{
    return std::u16string(static_cast<const char16_t*>(value), static_cast<std::size_t>(value.GetLength()));
}

// Shared texts are filled by other programs: never read past their array.
template<std::size_t N>
std::u16string sharedText(const char16_t (&text)[N])
{
    std::size_t n = 0;
    while (n < N && text[n] != 0)
        ++n;
    return std::u16string(text, n);
}

// The line's text comes from the language file: the value goes in place of
// its first "%s" as text, never through a format routine, so a translation
// with other or more conversions cannot read past the one value given.
std::u16string fillIn(std::u16string format, const std::u16string& value)
{
    if (const std::size_t at = format.find(u"%s"); at != std::u16string::npos)
        format.replace(at, 2, value);
    return format;
}

} // namespace

std::u16string FormatAboutVersion(int major, int minor, int build, int revision)
{
    CxString out;
    out.Format(u"%-d.%-d Build %d.%d (%s)", major, minor, build, revision, u"Mar  3 2011");
    return text(out);
}

std::u16string ReadAboutVersion(const std::filesystem::path& programFolder)
{
    int a = 0;
    int b = 0;
    int c = 0;
    int d = 0;
    const std::u16string engine = compat::utf8ToUtf16((programFolder / "Veyor").string());
    if (!GetVersionFromResource(VERTYPE_FILE, engine.c_str(), &a, &b, &c, &d)) {
        a = b = c = d = 0;
        GetVersionFromResource(VERTYPE_FILE, nullptr, &a, &b, nullptr, nullptr);
    }
    return FormatAboutVersion(a, b, c, d);
}

std::u16string AboutProductLine(bool wifiOnly)
{
    const std::u16string wifi = wifiOnly ? compat::ui::loadString(kWiFi) : std::u16string();
    return fillIn(compat::ui::loadString(kProductLine), wifi);
}

std::u16string AboutModelLine(
    const std::u16string& model, const std::u16string& oemName, const std::u16string& modelName)
{
    if (model.empty())
        return {};
    return fillIn(compat::ui::loadString(kModelLine), oemName.empty() ? modelName : oemName);
}

std::u16string CurrentAboutModelLine()
{
    return AboutModelLine(g_szTL_Model.str(), g_szOEMName.str(), sharedText(g_cap.szModelName));
}

std::u16string StartProductLogLine(const std::u16string& product, const std::u16string& model)
{
    return model.empty() ? product + u"\n" : product + u" (" + model + u")\n";
}

} // namespace keystone
