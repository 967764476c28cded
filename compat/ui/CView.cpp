#include "compat/ui/CView.h"

#include "compat/ui/CDocument.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>

namespace {

QString& printOutputFile()
{
    static QString path;
    return path;
}

} // namespace

void compat::ui::setPrintOutputFile(const QString& path)
{
    printOutputFile() = path;
}

CView::CView(QWidget* parent)
    : CWndT<QWidget>(parent)
{ }

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, void*)
{
    update();
}

void CView::OnActivateView(BOOL, CView*, CView*) { }

DROPEFFECT CView::OnDragEnter(COleDataObject*, DWORD, POINT)
{
    return DROPEFFECT_NONE;
}

DROPEFFECT CView::OnDragOver(COleDataObject*, DWORD, POINT)
{
    return DROPEFFECT_NONE;
}

BOOL CView::OnDrop(COleDataObject*, DROPEFFECT, POINT)
{
    return FALSE;
}

BOOL CView::OnCmdMsg(UINT id, int code, void* extra)
{
    if (DispatchOwnCmdMsg(id, code, extra))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(id, code, extra) ? TRUE : FALSE;
}

BOOL CView::OnPreparePrinting(CPrintInfo* info)
{
    return DoPreparePrinting(info);
}

BOOL CView::DoPreparePrinting(CPrintInfo* info)
{
    if (!printOutputFile().isEmpty()) {
        info->m_printer->setOutputFormat(QPrinter::PdfFormat);
        info->m_printer->setOutputFileName(printOutputFile());
        return TRUE;
    }
    if (info->m_bDirect || info->m_bPreview)
        return TRUE;
    QPrintDialog dialog(info->m_printer, this);
    return dialog.exec() == QDialog::Accepted ? TRUE : FALSE;
}

void CView::OnPrint(QPainter* painter, CPrintInfo* info)
{
    if (width() <= 0 || height() <= 0 || info->m_rectDraw.isEmpty())
        return;
    const double scale = std::min(static_cast<double>(info->m_rectDraw.width()) / width(),
        static_cast<double>(info->m_rectDraw.height()) / height());
    painter->save();
    painter->translate(info->m_rectDraw.topLeft());
    painter->scale(scale, scale);
    render(painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->restore();
}

void CView::printPages(CPrintInfo& info)
{
    QPainter painter;
    if (!painter.begin(info.m_printer))
        return;
    OnBeginPrinting(&painter, &info);
    for (UINT page = info.GetMinPage(); page <= info.GetMaxPage() && info.m_bContinuePrinting; ++page) {
        if (page > info.GetMinPage())
            info.m_printer->newPage();
        info.m_nCurPage = page;
        // The painter's origin is the printable area's corner.
        info.m_rectDraw
            = QRect(QPoint(0, 0), info.m_printer->pageLayout().paintRectPixels(info.m_printer->resolution()).size());
        OnPrint(&painter, &info);
    }
    OnEndPrinting(&painter, &info);
    painter.end();
}

void CView::printOn(bool direct)
{
    QPrinter printer(QPrinter::HighResolution);
    CPrintInfo info;
    info.m_printer = &printer;
    info.m_bDirect = direct;
    if (OnPreparePrinting(&info))
        printPages(info);
}

void CView::OnFilePrint()
{
    printOn(false);
}

void CView::OnFilePrintDirect()
{
    printOn(true);
}

void CView::OnFilePrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    CPrintInfo info;
    info.m_printer = &printer;
    info.m_bPreview = true;
    if (!OnPreparePrinting(&info))
        return;
    QPrintPreviewDialog dialog(&printer, this);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this, &info](QPrinter* target) {
        CPrintInfo run = info;
        run.m_printer = target;
        printPages(run);
    });
    dialog.exec();
}
