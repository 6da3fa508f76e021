#include "app/qt_printing.h"

#include "print/print_document.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

void prepare(QPrinter& printer, const print::PrintDocument& document)
{
    printer.setDocName(document.title());
    printer.setPageLayout(document.page_layout());
    printer.setFromTo(0, 0);
}

class PrinterJob : public print::PrintJob {
public:
    explicit PrinterJob(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {}
    QPagedPaintDevice& device() override { return *printer_; }
    bool withdraw() override { return printer_->abort(); }

private:
    std::unique_ptr<QPrinter> printer_;
};

} // namespace

std::unique_ptr<print::PrintJob> QtPrinting::start_print(QWidget* owner, const print::PrintDocument& document)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    prepare(*printer, document);
    QPrintDialog dialog(printer.get(), owner);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted) {
        return nullptr;
    }
    return std::make_unique<PrinterJob>(std::move(printer));
}

void QtPrinting::preview(QWidget* owner, const print::PrintDocument& document)
{
    QPrinter printer(QPrinter::HighResolution);
    prepare(printer, document);
    QPrintPreviewDialog dialog(&printer, owner);
    dialog.setWindowTitle(document.title());
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&document](QPrinter* target) {
        try {
            print::paint_document(document, *target);
        } catch (const print::PrintError&) {
            // The preview shows what could be painted; printing from it reports
            // nothing more than the printer does.
        }
    });
    dialog.exec();
}
