// Feeds outside bytes to the EMS element decoders (as a user-data header)
// and to the content's package reader, and writes back what they made.
#include "datamodel/CSmContent.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
