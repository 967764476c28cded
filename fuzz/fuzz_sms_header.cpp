// Feeds outside bytes as the user-data header of a received message: the
// element walk and every EMS element reader behind it.
#include "gsm/PduDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 200) {
        return 0;
    }
    // data[0] picks the coding, the rest is the user data (header first).
    const unsigned char schemes[3] = {0x00, 0x04, 0x08};
    std::vector<unsigned char> pdu = {0x00, 0x44, 0x04, 0x91, 0x21, 0x43, 0x00, schemes[data[0] % 3], 0x20, 0x80, 0x62,
        0x91, 0x73, 0x14, 0x08, static_cast<unsigned char>(data[1])};
    pdu.insert(pdu.end(), data + 2, data + size);
    const std::vector<unsigned char> header(data + 2, data + size);
    if (!header.empty() && header[0] < header.size()) {
        Briefpost::FindInfoElement(header.data(), data[1]);
    }
    Briefpost::CSmPDU source;
    source.GetPDU().Copy(pdu.data(), static_cast<unsigned>(pdu.size()));
    Briefpost::CSmPduDecoder decoder;
    decoder.EnableWaiting(false);
    decoder.AddSource(&source);
    Briefpost::CSmMessage message;
    while (decoder.IsConvertible()) {
        decoder.Convert(&message);
    }
    return 0;
}
