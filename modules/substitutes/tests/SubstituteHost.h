// The host's side of a substitute module for its tests: the descriptor its
// entry hands over, checked against what the module should say, and the
// view its one template opens in a frame.
#pragma once

#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CWinApp.h"
#include "datamodel/CFunDLLInfo.h"

#include <QString>

#include <memory>

class QWidget;

struct SubstituteDescriptor
{
    const char16_t* library;
    const char16_t* function;
    int resId;
    int image;
    int selectedImage;
};

class SubstituteHost
{
public:
    // Checks the descriptor and opens the view; null (the test failed) when
    // either is not as described, or the view's heading is not heading.
    QWidget* open(const SubstituteDescriptor& expected, const QString& heading);

private:
    CWinApp m_app;
    CMDIFrameWnd m_frame;
    // The caller owns the descriptor, as the host does.
    std::unique_ptr<CFunDLLInfo> m_info;
};
