/*
 * Answers what a drag carries by translating clipboard format numbers into queries on QMimeData.
 * Registered formats live in one process-wide table guarded by a mutex, which gives each name a
 * number and each number a MIME type. The data object only borrows the QMimeData, so it must not
 * outlive it.
 */
#include "compat/ui/COleDataObject.h"

#include "compat/ui/CWnd.h"

#include <QMimeData>
#include <QUrl>

#include <map>
#include <mutex>

namespace {

constexpr CLIPFORMAT kFirstRegistered = 0xC000;

struct Formats
{
    std::mutex mutex;
    std::map<std::u16string, CLIPFORMAT> byName;
    std::map<CLIPFORMAT, QString> mimeById;
};

Formats& formats()
{
    static Formats f;
    return f;
}

QString mimeOf(CLIPFORMAT format)
{
    auto& f = formats();
    std::lock_guard lock(f.mutex);
    auto it = f.mimeById.find(format);
    return it == f.mimeById.end() ? QString() : it->second;
}

} // namespace

CLIPFORMAT RegisterClipboardFormat(const char16_t* name)
{
    if (!name || !*name)
        return 0;
    auto& f = formats();
    std::lock_guard lock(f.mutex);
    auto [it, added] = f.byName.emplace(name, 0);
    if (added) {
        // The size already counts the new entry, hence the minus one: the first name gets 0xC000,
        // the second 0xC001.
        it->second = static_cast<CLIPFORMAT>(kFirstRegistered + f.byName.size() - 1);
        // For example, "VX Contact List" becomes application/x-verdigo-vx-contact-list.
        QString mime = QStringLiteral("application/x-verdigo-") + compat::ui::toQString(name).toLower();
        mime.replace(QLatin1Char(' '), QLatin1Char('-'));
        f.mimeById[it->second] = mime;
    }
    return it->second;
}

COleDataObject::COleDataObject(const QMimeData* data, bool fromThisProcess)
    : m_data(data)
    , m_local(fromThisProcess)
{ }

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format) const
{
    if (!m_data)
        return FALSE;
    switch (format) {
    case CF_HDROP:
        return files().empty() ? FALSE : TRUE;
    case CF_TEXT:
    case CF_UNICODETEXT:
        return m_data->hasText() ? TRUE : FALSE;
    default: {
        const QString mime = mimeOf(format);
        // An unregistered number has no MIME type, and a registered one counts only for a drag
        // from this process, even if the same type is present.
        return !mime.isEmpty() && m_local && m_data->hasFormat(mime) ? TRUE : FALSE;
    }
    }
}

std::vector<std::u16string> COleDataObject::files() const
{
    std::vector<std::u16string> list;
    if (!m_data || !m_data->hasUrls())
        return list;
    for (const QUrl& url : m_data->urls()) {
        if (url.isLocalFile())
            list.push_back(compat::ui::fromQString(url.toLocalFile()));
    }
    return list;
}

std::u16string COleDataObject::text() const
{
    return m_data && m_data->hasText() ? compat::ui::fromQString(m_data->text()) : std::u16string();
}

QByteArray COleDataObject::data(CLIPFORMAT format) const
{
    // The standard formats are refused here because they have no entry in the MIME table; files()
    // and text() deliver them.
    if (!IsDataAvailable(format) || format == CF_HDROP || format == CF_TEXT || format == CF_UNICODETEXT)
        return {};
    return m_data->data(mimeOf(format));
}
