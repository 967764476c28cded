/*
 * Turns the command line into a start request. Switches must make up the whole line, in any case,
 * so "/HIDE /PIMSYNC" matches none and yields the defaults. A web address is known by its prefix
 * instead, and is passed on as received because upper-casing could change its meaning.
 */
#include "panel/PanelCommandLine.h"

#include <QString>

namespace panel {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::u16string upper(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return out;
}

} // namespace

StartRequest ParseCommandLine(std::u16string_view line)
{
    StartRequest request;
    const std::u16string text = upper(line);
    if (text == u"/HIDE") {
        request.notHidden = false;
    } else if (text == u"/PIMSYNC") {
        request.startMode = kStartPimSync;
    } else if (text == u"/PIMSYNCSETUP") {
        request.startMode = kStartPimSyncSetup;
    } else if (text == u"/MOBILEINTERNET") {
        request.startMode = kStartMobileInternet;
    } else {
        for (std::u16string_view prefix : {u"VXVD-APP:", u"VXVD-MUSIC:", u"VXVD-VIDEO:"}) {
            if (text.starts_with(prefix)) {
                request.startMode = kStartWeb;
                request.webInstallData = std::u16string(line);
                break;
            }
        }
    }
    return request;
}

std::u16string JoinArguments(int argc, char** argv)
{
    std::u16string line;
    // Starts at 1 to leave out the program name.
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += u' ';
        line += QString::fromLocal8Bit(argv[i]).toStdU16String();
    }
    return line;
}

} // namespace panel
