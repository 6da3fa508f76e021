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

} // namespace

bool QtPrinting::print(QWidget* owner, const print::PrintDocument& document)
{
    QPrinter printer(QPrinter::HighResolution);
    prepare(printer, document);
    QPrintDialog dialog(&printer, owner);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    print::paint_document(document, printer);
    return true;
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
