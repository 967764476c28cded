// What a drag carries, as the suite's drop handlers ask for it: CF_HDROP
// (local files, from text/uri-list) and the suite's own registered formats,
// which are available only when the drag started in this process. GUI
// thread only; valid for the duration of one drag event.
#pragma once

#include "compat/ui/UiTypes.h"
#include "verdigoui_export.h"

#include <QByteArray>

#include <string>
#include <vector>

class QMimeData;

using CLIPFORMAT = UINT;
inline constexpr CLIPFORMAT CF_TEXT = 1;
inline constexpr CLIPFORMAT CF_UNICODETEXT = 13;
inline constexpr CLIPFORMAT CF_HDROP = 15;

// A format of the suite's own ("VX Contact List"): the same name gives the
// same number in this process. Carried as "application/x-verdigo-<name>".
VERDIGOUI_EXPORT CLIPFORMAT RegisterClipboardFormat(const char16_t* name);

class VERDIGOUI_EXPORT COleDataObject
{
public:
    COleDataObject(const QMimeData* data, bool fromThisProcess);

    BOOL IsDataAvailable(CLIPFORMAT format) const;
    // CF_HDROP: the local files dropped (never remote addresses).
    std::vector<std::u16string> files() const;
    std::u16string text() const;
    // A suite format's bytes; empty when absent or from another process.
    QByteArray data(CLIPFORMAT format) const;
    const QMimeData* mimeData() const { return m_data; }
    bool fromThisProcess() const { return m_local; }

private:
    const QMimeData* m_data;
    bool m_local;
};
