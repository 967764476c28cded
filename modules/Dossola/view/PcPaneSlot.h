// The upper row of the file manager's frame: the PC side. This is the one
// place the frame makes it. For now a plain placeholder; the PC pane view
// goes here, made from the context (context->m_pNewViewClass is the
// template's view kind, and CFrameWnd::CreateView joins it to the
// document). A pane that is a CView becomes the frame's active view, and
// the host's messages for the module (WM_ENGINE_CONNECT among them) then
// reach it first: it must pass them on to the handset view as well.
#pragma once

#include "dossola_export.h"

#include <QWidget>

struct CCreateContext;

namespace dossola {

// Null when the pane could not be made (the frame is then not made).
DOSSOLA_EXPORT QWidget* createPcPane(CCreateContext* context);

} // namespace dossola
