// The panel's queue-name registrar: the session key, the engine's queue
// name, and the answer to a client's REG_CLIENT request. The answer carries
// the queue name scrambled with a key made from the client name and the
// phone model; a request without the session key gets no answer at all.
// Pure functions over text; the codec routine needs the process to hold its
// encode gate. Any thread.
#pragma once

#include "dashletcore_export.h"

#include <optional>
#include <string>
#include <string_view>

namespace panel {

// Eight upper-case hex digits from the system's random source.
DASHLETCORE_EXPORT std::u16string MakeSessionKey();

// "<base>_SYSMSGQUEUE_[<hex>]": the base of the engine queue name for this run.
DASHLETCORE_EXPORT std::string MakeQueueBaseName(std::string_view productQueueName, unsigned tick);

// The reply text "R-REG_CLIENT=<hex>=<count>" for a request text
// "REG_CLIENT=<client>=<key>"; none when the word is not exactly
// "REG_CLIENT", the key is missing or wrong, or nothing can be scrambled.
DASHLETCORE_EXPORT std::optional<std::u16string> RegClientReply(std::u16string_view request,
    std::u16string_view sessionKey, std::string_view fullQueueName, std::u16string_view model);

// The key both ends derive: the client name's first two characters and the
// model name reversed.
DASHLETCORE_EXPORT std::string RegistrationKey(std::u16string_view clientName, std::u16string_view model);

} // namespace panel
