/*
 * Describes the synchronisation libraries, finds their exports and gives a model its first contact
 * field mapping. The page starts a run by its index in kPimSyncs and tells whose stage has arrived
 * by the rows' stage numbers, so the ranges of five must not overlap.
 */
#include "modules/substitutes/Twinner/PimSyncs.h"

#include "compat/win/Modules.h"
#include "modules/substitutes/Twinner/TwinnerControls.h"
#include "sdk/CxRegSDK.h"
#include "sdk/ModuleMessages.h"

#include <string>

namespace twinner {

// The page prepares the contacts mapping for row 0, so the order decides more than the place of
// the buttons.
const PimSync kPimSyncs[2] = {
    {u"Bookmesh", "PbSyncDialog", 15103, kSyncContactsButton, modmsg::kSyncDialogOpen,
        {15126, 15127, 15128, 15129, 15138}},
    {u"Datemesh", "CalSyncDialog", 15104, kSyncCalendarButton, modmsg::kCalSyncDialogOpen,
        {15144, 15145, 15146, 15147, 15148}},
};

PimSyncEntry LoadPimSync(const PimSync& sync)
{
    // The library is not freed here, as the returned pointer leads into it.
    HINSTANCE library = LoadLibraryW(sync.library);
    return library ? reinterpret_cast<PimSyncEntry>(GetProcAddress(library, sync.exportName)) : nullptr;
}

namespace {

// PC field number to the phone's field type: names, the common numbers and
// e-mail addresses, birthday, note, anniversary and picture.
constexpr std::pair<int, unsigned> kContactFields[] = {
    {0, 0x0701},
    {1, 0x0702},
    {3, 0x0700},
    {4, 0x0703},
    {30, 0x0B06},
    {36, 0x0B02},
    {40, 0x0B03},
    {41, 0x0B0A},
    {48, 0x0800},
    {49, 0x0801},
    {50, 0x0802},
    {67, 0x0720},
    {68, 0x0A00},
    {71, 0x0722},
    {74, 0xFE50},
};

std::u16string decimal(int value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

void EnsureContactMapping(std::u16string_view model, int target)
{
    CxRegSDK key(HKEY_CURRENT_USER, (u"Software\\Veltrax\\Verdigo\\GUI\\V2P1\\" + std::u16string(model)).c_str());
    const std::u16string section = u"Mapping Of " + decimal(target);
    // A section that exists is left alone, even one with fewer fields, so a mapping made earlier
    // is kept.
    if (key.IsSessionExist(section.c_str()))
        return;
    // Field 30, for example, is stored under the name "30" with the number 0x0B06, which is 2822.
    for (const auto& [field, type] : kContactFields)
        key.WriteProfileInt(section.c_str(), decimal(field).c_str(), int(type));
}

} // namespace twinner
