// The entry of libVerdigoPrint.so: the printer, its dialogs and the preview
// on Qt Print Support, behind PrintParts.
#include "compat/ui/PrintParts.h"

#include "verdigoprint_export.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

class QtPrintParts final : public compat::ui::PrintParts
{
public:
    void withPrinter(const std::function<void(QPrinter&)>& use) override
    {
        // The printer lives on this stack frame: a reference to it kept after use returns would
        // dangle.
        QPrinter printer(QPrinter::HighResolution);
        use(printer);
    }

    void toPdfFile(QPrinter& printer, const QString& path) override
    {
        // Setting the format outright makes the output PDF even when the path has another suffix.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
    }

    bool askPrinter(QPrinter& printer, QWidget* parent) override
    {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }

    QPagedPaintDevice* pagedDevice(QPrinter& printer) override { return &printer; }

    QSize printableSize(QPrinter& printer) override
    {
        // Device pixels inside the margins, so the size changes with the printer's resolution.
        return printer.pageLayout().paintRectPixels(printer.resolution()).size();
    }

    void preview(QPrinter& printer, QWidget* parent, const std::function<void(QPrinter*)>& pages) override
    {
        QPrintPreviewDialog dialog(&printer, parent);
        // The dialog may ask for its pages again, for instance after a change of the page layout,
        // so pages has to paint the whole document on each call.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, pages);
        dialog.exec();
    }
};

} // namespace

extern "C" VERDIGOPRINT_EXPORT compat::ui::PrintParts* verdigoPrintParts()
{
    // Built on the first call and owned by the library; a caller must not delete it.
    static QtPrintParts parts;
    return &parts;
}
