// A logger that keeps the lines the code under test logs, installed as the
// host's logger for the life of the object.
#pragma once

#include "compat/commonry/Commonry.h"
#include "sdk/CxLogMsg.h"

#include <cstdarg>
#include <string>
#include <vector>

class LogRecorder : public CxLogMsg
{
public:
    LogRecorder()
        : CxLogMsg(0, u"", 0, 0, 0, 0)
    {
        g_pDbgUI = this;
    }
    ~LogRecorder() override { g_pDbgUI = nullptr; }

    int LogMsg(const char16_t* format, ...) override
    {
        va_list args;
        va_start(args, format);
        CxString line;
        line.FormatV(format, args);
        va_end(args);
        lines.emplace_back(static_cast<const char16_t*>(line));
        return 0;
    }

    int count(std::u16string_view part) const
    {
        int n = 0;
        for (const std::u16string& line : lines)
            n += line.find(part) != std::u16string::npos;
        return n;
    }

    std::vector<std::u16string> lines;
};
