// A panel frame in the test process: the codec gates, the panel skin, and
// a frame made ready (the engine's first run, the launch table, the tray
// icon) from the program folder the tests run in.
#pragma once

#include "compat/win/NamedMutex.h"
#include "panel/CMainFrame.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>
#include <string>

class PanelFrameTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the frame; ready runs WM_WINDOW_READY as the application posts it.
    CMainFrame& makeFrame(const std::u16string& commandLine = u"/HIDE", bool ready = true);
    // The tray menu's rows as they would show: command id (0 a separator),
    // enabled, checked.
    struct Row
    {
        unsigned id;
        bool enabled;
        bool checked;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> trayRows();

    compat::NamedMutex m_encodeGate;
    compat::NamedMutex m_decodeGate;
    panel::PanelSetup m_setup;
    QPointer<CMainFrame> m_frame;
    HINSTANCE m_skin = nullptr;
};
