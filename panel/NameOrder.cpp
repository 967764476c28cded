/*
 * Decides which name templates are in force and stores the user's choice. The handset template
 * comes from the registry, then from the language's entry in the ini file, then from the built-in
 * default, and is finally matched against the fixed list. The result is thus one of the five
 * templates, whatever text was stored.
 */
#include "panel/NameOrder.h"

#include "compat/commonry/CommonryState.h"
#include "datamodel/SundrixGlobals.h"
#include "sdk/CxRegSDK.h"
#include "sdk/ProfileFile.h"

namespace panel {

namespace {

CxRegSDK guiKey()
{
    CxString key = g_szRegRootPath;
    key += u"\\GUI";
    return CxRegSDK(HKEY_CURRENT_USER, key);
}

} // namespace

int HandsetTemplateIndex(std::u16string_view text)
{
    for (std::size_t i = 0; i < kHandsetTemplates.size(); ++i) {
        if (kHandsetTemplates[i] == text)
            return static_cast<int>(i);
    }
    return 0;
}

NAMEORDER_INFO LoadNameOrder(const std::u16string& language, const std::u16string& iniPath)
{
    NAMEORDER_INFO info{};
    CxRegSDK reg = guiKey();
    const std::u16string defaultSim(kDefaultSimTemplate);
    const CxString sim = reg.GetProfileStringW(u"[PhoneBk]", u"SIMNameOrder", defaultSim.c_str());
    commonry::copyText(info.sim, std::size(info.sim), sim);
    // The empty default marks a value that was never stored, which sends the choice on to the ini
    // file.
    CxString handset = reg.GetProfileStringW(u"[PhoneBk]", u"TLNameOrder", u"");
    std::u16string chosen(static_cast<const char16_t*>(handset));
    if (chosen.empty()) {
        const std::u16string fallback(kDefaultHandsetTemplate);
        chosen = fallback;
        // A zero handle means the file could not be opened and leaves the fallback in place;
        // RD_END belongs to a successful RD_BEGIN only.
        if (const DWORD ini = RD_BEGIN(iniPath.c_str(), false)) {
            const CxString text = RD_STRING(language.c_str(), u"ME", fallback.c_str(), ini, false);
            chosen.assign(static_cast<const char16_t*>(text));
            RD_END(ini);
        }
        // The profile reader's limit.
        if (chosen.size() > 1000)
            chosen.resize(1000);
    }
    // The built-in fallback is found at index 3, whereas text that matches no template ends at
    // index 0.
    const std::u16string_view used = kHandsetTemplates[static_cast<std::size_t>(HandsetTemplateIndex(chosen))];
    commonry::copyText(info.handset, std::size(info.handset), std::u16string(used).c_str());
    return info;
}

void StoreHandsetTemplate(int index)
{
    if (index < 0 || index >= static_cast<int>(kHandsetTemplates.size()))
        return;
    const std::u16string text(kHandsetTemplates[static_cast<std::size_t>(index)]);
    CxRegSDK reg = guiKey();
    reg.WriteProfileStringW(u"[PhoneBk]", u"TLNameOrder", text.c_str());
    reg.WriteProfileStringW(u"[Message]", u"TLNameOrder", text.c_str());
}

} // namespace panel
