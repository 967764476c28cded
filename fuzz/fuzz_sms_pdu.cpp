// Feeds outside bytes to the short-message decoder as stored PDUs, several
// to a run so that long-message boxes fill, and converts all it takes.
#include "gsm/PduDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096) {
        return 0;
    }
    Briefpost::CSmPduDecoder decoder;
    decoder.EnableWaiting(size % 2 == 0);
    // Pieces separated by 0xFF 0xFE, each one PDU.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || (i + 1 < size && data[i] == 0xFF && data[i + 1] == 0xFE)) {
            Briefpost::CSmPDU pdu;
            // An exact-size copy: a read past the end trips the sanitizer.
            const std::vector<unsigned char> piece(data + start, data + i);
            if (!piece.empty()) {
                pdu.GetPDU().Copy(piece.data(), static_cast<unsigned>(piece.size()));
            }
            decoder.AddSource(&pdu);
            start = i + 2;
            ++i;
        }
    }
    decoder.EnableWaiting(false);
    Briefpost::CSmMessage message;
    for (int n = 0; n < 64 && decoder.IsConvertible(); ++n) {
        decoder.Convert(&message);
    }
    return 0;
}
