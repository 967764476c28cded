// vCard files come from other programs and from damaged disks: every byte
// sequence must read without a fault, and each card read must write as 3.0
// and read back as one card with the same properties.
#include "compat/pim/VCard.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace compat::pim;
    const auto result = parseVCards(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const VCard& card : result.cards) {
        for (const VCardProperty& p : card.properties) {
            (void)p.text();
            (void)p.components();
            (void)p.listItems();
            (void)p.binary();
            (void)p.hasType("WORK");
        }
        const auto again = parseVCards(writeVCard(card));
        if (!again.error.empty() || again.cards.size() != 1)
            std::abort();
        const VCard& back = again.cards.front();
        if (back.properties.size() != card.properties.size())
            std::abort();
        for (std::size_t i = 0; i < card.properties.size(); ++i) {
            if (back.properties[i].line != card.properties[i].line
                || back.properties[i].name != card.properties[i].name)
                std::abort();
        }
    }
    return 0;
}
