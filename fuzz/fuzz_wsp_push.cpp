// Feeds outside bytes as the payload of a received WAP push: the WSP header
// reader, the provisioning item's reading of SEC, MAC and document, and the
// MMS notification reader.
#include "gsm/AppService.h"
#include "gsm/MmsNotify.h"
#include "gsm/Provisioning.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// libwbxml 0.11 leaks its buffers on some of its own error paths.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libwbxml2.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 2048) {
        return 0;
    }
    // An exact-size copy: a read past the end trips the sanitizer.
    const std::vector<unsigned char> bytes(data, data + size);
    Briefpost::WspPush push;
    Briefpost::DecodeWspPush(bytes.data(), static_cast<int>(bytes.size()), &push);

    Briefpost::CSmAppService port(9200, 2948);
    Briefpost::CBuffer payload(0);
    if (!bytes.empty()) {
        payload.Copy(bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    port.SetAppData(payload);
    Briefpost::CSmOmaWapProvisioning item(port);
    if (item.DecodeAppData()) {
        item.Authorize("1234");
    }
    Briefpost::CSmMmsNotify notification(port);
    notification.DecodeAppData();
    if (!bytes.empty()) {
        Briefpost::CMmsNotify raw;
        raw.Decode(bytes.data(), static_cast<int>(bytes.size()));
    }
    return 0;
}
