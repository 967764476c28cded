/*
 * Gathers warning texts in one list shared by the whole process and emptied as each catcher
 * starts; nested catchers must end in reverse order, since each restores the handler it replaced.
 */
#include "compat/trellis/tests/ViewsTestSupport.h"

namespace trellis_test {

namespace {
QStringList g_lines;
}

LogCatcher::LogCatcher()
{
    g_lines.clear();
    m_previous = qInstallMessageHandler(&LogCatcher::handler);
}

LogCatcher::~LogCatcher()
{
    qInstallMessageHandler(m_previous);
}

int LogCatcher::count(const QString& part) const
{
    int n = 0;
    for (const QString& line : g_lines)
        n += line.contains(part) ? 1 : 0;
    return n;
}

void LogCatcher::handler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_lines << text;
}

} // namespace trellis_test
