/*
 * Gives a view its default answers to updates, commands, drags and printing. A print command gets
 * the print library's parts, has them supply a printer, fills a CPrintInfo and passes it through
 * OnPreparePrinting; only if that agrees does printPages run the begin, page and end hooks with
 * one painter. Preview takes the same path, but its window calls printPages with a printer of its
 * own. The library, the reason it failed to load and the PDF output path are shared by all views.
 */
#include "compat/ui/CView.h"

#include "compat/ui/CDocument.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/PrintParts.h"
#include "compat/win/ProblemLog.h"
#include "compat/win/Process.h"
#include "compat/win/SharedLibrary.h"
#include "compat/win/TextCodec.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <string>

namespace {

QString& printOutputFile()
{
    static QString path;
    return path;
}

// Why the print library could not be loaded; empty while it could.
std::string& printProblem()
{
    static std::string why;
    return why;
}

// Loaded by the first print command and kept; null when it cannot be
// loaded (logged once; each print command then says so).
compat::ui::PrintParts* printParts()
{
    static compat::ui::PrintParts* const parts = []() -> compat::ui::PrintParts* {
        std::string& why = printProblem();
        const auto get = reinterpret_cast<compat::ui::GetPrintParts>(compat::keptLibraryEntry(
            compat::programFolder() / "libVerdigoPrint.so", compat::ui::kGetPrintParts, "printing", why));
        if (!get) {
            compat::logProblem(why);
            return nullptr;
        }
        return get();
    }();
    return parts;
}

// The print commands' parts, or a box saying why printing cannot be done.
compat::ui::PrintParts* printPartsOrSayWhy()
{
    compat::ui::PrintParts* parts = printParts();
    if (!parts)
        AfxMessageBox(u"Printing is not available: " + compat::utf8ToUtf16(printProblem()), MB_OK | MB_ICONEXCLAMATION);
    return parts;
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
    // Derived parts are already destroyed here, so any virtual call RemoveView makes on this view
    // reaches CView's own versions.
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
    compat::ui::PrintParts* parts = printParts();
    // Fails without a box: printOn and OnFilePrintPreview have already shown one if the library is
    // absent.
    if (!parts || !info->m_printer)
        return FALSE;
    // Tested before the direct and preview flags, so a set path applies to those runs too and the
    // dialog is never reached.
    if (!printOutputFile().isEmpty()) {
        parts->toPdfFile(*info->m_printer, printOutputFile());
        return TRUE;
    }
    if (info->m_bDirect || info->m_bPreview)
        return TRUE;
    return parts->askPrinter(*info->m_printer, this) ? TRUE : FALSE;
}

void CView::OnPrint(QPainter* painter, CPrintInfo* info)
{
    // A zero width or height would be a divisor below.
    if (width() <= 0 || height() <= 0 || info->m_rectDraw.isEmpty())
        return;
    // The smaller ratio keeps the whole view on the page undistorted: an 800 by 600 view in a 4000
    // by 6000 area has ratios 5 and 10, so it is drawn at 5, as 4000 by 3000.
    const double scale = std::min(static_cast<double>(info->m_rectDraw.width()) / width(),
        static_cast<double>(info->m_rectDraw.height()) / height());
    painter->save();
    // Moved before scaling, so the corner's offset stays in device pixels.
    painter->translate(info->m_rectDraw.topLeft());
    painter->scale(scale, scale);
    render(painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->restore();
}

void CView::printPages(CPrintInfo& info)
{
    compat::ui::PrintParts* parts = printParts();
    QPagedPaintDevice* device = parts && info.m_printer ? parts->pagedDevice(*info.m_printer) : nullptr;
    QPainter painter;
    if (!device || !painter.begin(device))
        return;
    OnBeginPrinting(&painter, &info);
    // The limits and the flag are read again each round, so a hook can change the last page or
    // stop the run midway.
    for (UINT page = info.GetMinPage(); page <= info.GetMaxPage() && info.m_bContinuePrinting; ++page) {
        // begin() has already opened the first page; pages 2 to 4 need only two newPage calls.
        if (page > info.GetMinPage())
            device->newPage();
        info.m_nCurPage = page;
        // The painter's origin is the printable area's corner.
        info.m_rectDraw = QRect(QPoint(0, 0), parts->printableSize(*info.m_printer));
        OnPrint(&painter, &info);
    }
    OnEndPrinting(&painter, &info);
    painter.end();
}

void CView::printOn(bool direct)
{
    compat::ui::PrintParts* parts = printPartsOrSayWhy();
    if (!parts)
        return;
    parts->withPrinter([&](QPrinter& printer) {
        CPrintInfo info;
        info.m_printer = &printer;
        info.m_bDirect = direct;
        if (OnPreparePrinting(&info))
            printPages(info);
    });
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
    compat::ui::PrintParts* parts = printPartsOrSayWhy();
    if (!parts)
        return;
    parts->withPrinter([&](QPrinter& printer) {
        CPrintInfo info;
        info.m_printer = &printer;
        info.m_bPreview = true;
        if (!OnPreparePrinting(&info))
            return;
        parts->preview(printer, this, [this, &info](QPrinter* target) {
            // Each rendering works on a copy, so page limits or a stop set by one don't carry into
            // the next.
            CPrintInfo run = info;
            run.m_printer = target;
            printPages(run);
        });
    });
}
