// The host's registration with the launcher panel: reads the panel's window
// from its shared block, sends "REG_CLIENT=PLATFORM=<session key>" by
// WM_COPYDATA with a deadline, and takes the queue name from the reply the
// panel sends back while that send waits. Only a reply from the panel's own
// window and process, during our send, is read; every length in it is
// bounded by the buffer it goes into. UI thread only.
#pragma once

#include "keystonerelay_export.h"

#include "compat/win/WinMessages.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace relay {

inline constexpr std::size_t kRegBufferBytes = 260;

// The panel's window from its shared block "Veltrax TL Panel"; null when
// no panel holds the block.
KEYSTONERELAY_EXPORT HWND ReadPanelWindow();

// The queue name from a reply text "R-REG_CLIENT=<hex>=<count>" decoded
// with keyText; none for another word, hex past 260 bytes, a count that does
// not fit, a name that is not printable text, or no decode routine.
KEYSTONERELAY_EXPORT std::optional<std::string> DecodeRegReply(std::u16string_view reply, const std::string& keyText);

// The key both sides build: the first two characters of the client name and
// the model name reversed, as 8-bit text.
KEYSTONERELAY_EXPORT std::string RegKeyText(std::u16string_view clientName, std::u16string_view model);

class KEYSTONERELAY_EXPORT PanelRegistration
{
public:
    static constexpr auto kDeadline = std::chrono::seconds(5);

    PanelRegistration(HWND ownWindow, std::u16string sessionKey, std::u16string clientName = u"PLATFORM");

    // Sends the request to the panel and waits for its answer at most
    // deadline. True when a usable queue name came back.
    bool registerWith(HWND panel, std::chrono::milliseconds deadline = kDeadline);
    // The WM_COPYDATA handler's part: true when this was the panel's reply.
    bool onCopyData(HWND sender, const COPYDATASTRUCT* data);

    // Empty until a reply was decoded.
    const std::u16string& queueName() const { return m_queueName; }

private:
    HWND m_own;
    std::u16string m_sessionKey;
    std::u16string m_clientName;
    HWND m_panel = nullptr;
    DWORD m_panelProcess = 0;
    bool m_waiting = false;
    std::u16string m_queueName;
};

} // namespace relay
