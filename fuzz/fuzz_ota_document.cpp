// Feeds outside bytes to the over-the-air document reader: as WBXML for the
// OTA Settings and PROV 1.0 languages, and as XML text.
#include "gsm/OtaDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>

// libwbxml 0.11 leaks its buffers on some of its own error paths; those are
// its leaks, not the reader's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libwbxml2.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 8192) {
        return 0;
    }
    Briefpost::CBuffer bytes(0);
    bytes.Copy(data + 1, static_cast<unsigned>(size - 1));
    if (data[0] % 3 == 0) {
        Briefpost::CWapSetting settings;
        settings.DecodeWbxml(bytes);
    } else if (data[0] % 3 == 1) {
        Briefpost::CWapProvisioning provisioning;
        if (provisioning.DecodeWbxml(bytes) == 0) {
            Briefpost::CBuffer again(0);
            provisioning.EncodeWbxml(&again);
        }
    } else {
        // A count of 0 means "up to the NUL": the text goes in terminated.
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        Briefpost::COtaXmlDoc doc;
        doc.DecodeXml(text.c_str());
    }
    return 0;
}
