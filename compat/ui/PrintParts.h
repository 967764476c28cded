// What prints through Qt Print Support sits in a library of its own
// (libVerdigoPrint.so), loaded by the first print, print direct or preview:
// the window library, and so every program and module, neither maps Qt
// Print Support nor binds its symbols at start. CView's print commands go
// through it; the painting stays with the view.
#pragma once

#include <QSize>

#include <functional>

class QPagedPaintDevice;
class QPrinter;
class QString;
class QWidget;

namespace compat::ui {

class PrintParts
{
public:
    // Makes a high-resolution printer for one run and hands it to use.
    virtual void withPrinter(const std::function<void(QPrinter&)>& use) = 0;
    // Sends the printer's pages to a PDF file.
    virtual void toPdfFile(QPrinter& printer, const QString& path) = 0;
    // The print dialog over parent; true when it was accepted.
    virtual bool askPrinter(QPrinter& printer, QWidget* parent) = 0;
    // The printer as the paged device the painter draws on.
    virtual QPagedPaintDevice* pagedDevice(QPrinter& printer) = 0;
    // The printable part of the page, in device pixels.
    virtual QSize printableSize(QPrinter& printer) = 0;
    // The preview window over parent until it is closed; it draws its pages
    // through pages.
    virtual void preview(QPrinter& printer, QWidget* parent, const std::function<void(QPrinter*)>& pages) = 0;

protected:
    ~PrintParts() = default;
};

// The library's one export.
using GetPrintParts = PrintParts* (*)();
inline constexpr const char* kGetPrintParts = "verdigoPrintParts";

} // namespace compat::ui
