/*
 * Points g_pDevicardDoc at a document once its base has opened it.
 */
#include "modules/Devicard/CDevicardDoc.h"

CDevicardDoc* g_pDevicardDoc = nullptr;

CDevicardDoc::CDevicardDoc() = default;

CDevicardDoc::~CDevicardDoc()
{
    // An older document's end must not clear a newer one's pointer.
    if (g_pDevicardDoc == this)
        g_pDevicardDoc = nullptr;
}

BOOL CDevicardDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    g_pDevicardDoc = this;
    return TRUE;
}
