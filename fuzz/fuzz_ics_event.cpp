// Calendar files come from other programs and other people: every byte
// sequence must parse to an event or a reason, never a fault or a hang, and
// an event that was read must write back so that it reads again with the
// same checksum (the sync would otherwise see a change nobody made).
#include "compat/pim/calendar/IcsEvent.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const compat::pim::CalZone zone("Europe/Berlin");
    std::string why;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto document = compat::pim::IcsDocument::parse(text, &why);
    if (!document) {
        if (why.empty())
            std::abort();
        return 0;
    }
    OL_CAL_ITEM item;
    document->read(item, zone);
    document->write(item, zone, 46000.5);
    auto again = compat::pim::IcsDocument::parse(document->text(), &why);
    if (!again)
        std::abort();
    OL_CAL_ITEM back;
    again->read(back, zone);
    if (ComputeItemChecksum(back) != ComputeItemChecksum(item))
        std::abort();
    return 0;
}
