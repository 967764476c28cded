// What a transfer progress dialog tells the handset pane: the user
// cancelled, so the pane stops its loop (idle), gives up the clipboard marks
// and clears both panes' selections. Host UI thread.
#pragma once

namespace dossola {

class HandsetPaneLink
{
public:
    virtual void TransferCancelled() = 0;

protected:
    ~HandsetPaneLink() = default;
};

} // namespace dossola
