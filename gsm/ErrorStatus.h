// The last-result holder every object with a result code reports into, and
// the small base that forwards codes to one such holder.
#pragma once

#include "briefpost_export.h"

namespace Briefpost {

class BRIEFPOST_EXPORT IErrorStatus
{
public:
    IErrorStatus() = default;
    IErrorStatus(const IErrorStatus&) = default;
    IErrorStatus& operator=(const IErrorStatus&) = default;
    virtual ~IErrorStatus() = default;

    int GetError() const { return m_error; }
    void SetError(int code) const { m_error = code; }

private:
    mutable int m_error = 0;
};

class BRIEFPOST_EXPORT IErrorReporter
{
public:
    IErrorReporter() = default;
    IErrorReporter(const IErrorReporter&) = default;
    IErrorReporter& operator=(const IErrorReporter&) = default;
    virtual ~IErrorReporter() = default;

    void SetErrorReportTo(IErrorStatus* status) { m_status = status; }
    IErrorStatus* GetErrorReportTo() const { return m_status; }
    // Does nothing while no status object is set.
    void SetError(int code) const
    {
        if (m_status) {
            m_status->SetError(code);
        }
    }

private:
    IErrorStatus* m_status = nullptr;
};

// printf-style line to the debug output (standard error when BRIEFPOST_TRACE
// is set), cut at 1023 bytes.
BRIEFPOST_EXPORT void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Briefpost
