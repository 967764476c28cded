// Feeds outside bytes to the EMS element decoders (as a user-data header),
// to a message's received-segment builder and long-message assembly, and to
// the content's package reader, and writes back what they made.
#include "datamodel/CSmAssemble.h"
#include "datamodel/CSmContent.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 8192)
        return 0;
    // Exact-size copy: a read past the end trips the sanitizer.
    std::vector<unsigned char> bytes(data, data + size);
    const unsigned char* cursor = bytes.data();
    const unsigned char* end = bytes.data() + bytes.size();
    CSmContent content;
    while (cursor < end) {
        const unsigned char* before = cursor;
        CSmMedia* object = CSmContent::DecodeInfoElement(cursor, end);
        if (cursor <= before || cursor > end)
            std::abort();
        if (object)
            content.AddItem(object, false, false);
    }
    for (int i = 0; i < content.GetItemCount(); ++i) {
        unsigned char out[140];
        unsigned char* at = out;
        int room = sizeof out;
        const int n = content.GetItem(i)->Encoder(SMS_ENCODE_7BIT, at, room);
        if (n < 0 || at - out != n || room != static_cast<int>(sizeof out) - n)
            std::abort();
    }

    // As a received segment: a header of 1 + bytes[0] bytes, the rest as text.
    if (!bytes.empty() && std::size_t(bytes[0]) + 1 <= bytes.size()) {
        std::vector<unsigned char> header(bytes.begin(), bytes.begin() + bytes[0] + 1);
        std::u16string text;
        for (std::size_t i = header.size(); i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        CSmContext sms;
        sms.ConstructContent(header.data(), text.c_str());
        CSmAssemble assemble;
        const int total = 1 + bytes[0] % 3;
        if (assemble.SetTarget(bytes[0], total, nullptr)) {
            assemble.AddPart(
                1 + static_cast<int>(size % static_cast<std::size_t>(total)), text.c_str(), header.data(), false);
            CSmContext whole;
            assemble.DoAssemble(&whole);
        }
        sms.CalcSmUsedCount(nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    CUnpackageBlk reader(bytes.data(), static_cast<DWORD>(bytes.size()));
    CSmContent unpacked;
    unpacked.UnpackData(CxString(u"P"), reader);
    for (int i = 0; i < unpacked.GetItemCount(); ++i) {
        CSmMedia* item = unpacked.GetItem(i);
        item->EstimateEncodeSize(true, SMS_ENCODE_AUTO);
        unsigned char out[140];
        unsigned char* at = out;
        int room = sizeof out;
        item->Encoder(SMS_ENCODE_UCS2, at, room);
    }
    return 0;
}
