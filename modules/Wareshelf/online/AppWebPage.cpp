/*
 * Composes the address of the application start page from the configured page, a network adapter's
 * text and the phone's model. The overload without parameters gathers these from the settings and
 * globals, then hands them to the other, which only builds text.
 */
#include "modules/Wareshelf/online/AppWebPage.h"

#include "compat/commonry/CommonryState.h"
#include "datamodel/NicAddress.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Wareshelf/dialogs/AskUser.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxStringList.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <iterator>

namespace wareshelf {

namespace {

// Query values go percent-encoded: an adapter or model text never adds
// parameters of its own.
std::u16string encoded(const std::u16string& value)
{
    // Percent-encoded bytes are plain ASCII, so the Latin-1 conversion loses nothing: "a b&c"
    // becomes "a%20b%26c".
    const QByteArray bytes = QString::fromStdU16String(value).toUtf8().toPercentEncoding();
    return QString::fromLatin1(bytes).toStdU16String();
}

} // namespace

std::u16string BuildStartUrl(
    const std::u16string& startPage, const std::vector<std::u16string>& adapters, const std::u16string& model)
{
    // An empty result stands for no usable page, including an unset one.
    if (startPage.rfind(u"https://", 0) != 0)
        return {};
    std::u16string uid;
    // The last adapter counts, without its first two characters: "ab1234" gives "1234". Two
    // characters or fewer leave uid empty.
    if (!adapters.empty() && adapters.back().size() > 2)
        uid = adapters.back().substr(2);
    return startPage + u"?client=verdigo" + u"&version=2.1" + u"&uid=" + encoded(uid) + u"&model=" + encoded(model);
}

std::u16string BuildStartUrl()
{
    const std::u16string startPage
        = static_cast<const char16_t*>(AppMgrSettings().GetProfileStringW(u"", u"OnlineStartPage", u""));
    CxStringList list;
    std::vector<std::u16string> adapters;
    if (GetNICMacAddress(list) > 0) {
        for (POSITION pos = list.GetHeadPosition(); pos;)
            adapters.push_back(static_cast<const char16_t*>(list.GetNext(pos)));
    }
    std::u16string model;
    if (!g_bRestartPhone) {
        const ME_CAPABILITY cap = g_cap;
        model.assign(cap.szModel, std::size(cap.szModel));
        // The array may be filled without a terminating 0. Then find gives npos and min keeps the
        // full length.
        model.resize(std::min(model.find(u'\0'), model.size()));
    }
    return BuildStartUrl(startPage, adapters, model);
}

} // namespace wareshelf
