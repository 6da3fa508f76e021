#pragma once
// The way to a printer: the system's print dialog and the preview before printing.
// main() hands the application the real one (Qt Print Support); tests hand it one
// that writes each job to a PDF file they can read back, so no modal dialog runs.

#include <QString>

#include <memory>

class QPagedPaintDevice;
class QWidget;

namespace print {

class PrintDocument;

// A print job the print dialog accepted: its device is painted on the job that writes
// the pages (one thread at a time, not necessarily the event thread), then finished.
class PrintJob {
public:
    virtual ~PrintJob() = default;
    virtual QPagedPaintDevice& device() = 0;
    // While the pages are being painted: withdraws the job, so that nothing of it is
    // printed. False where the system cannot (the pages painted so far then print).
    virtual bool withdraw() = 0;
    // After the last page was painted and the painter ended: hands the job over. Throws
    // PrintError when it fails.
    virtual void finish() {}
};

class Printing {
public:
    virtual ~Printing() = default;
    // Shows the system's print dialog for `document` (its title and page layout are
    // read, not its pages) and returns the job it accepted, ready to paint; null when
    // the user cancels. Throws PrintError when no job can be started.
    virtual std::unique_ptr<PrintJob> start_print(QWidget* owner, const PrintDocument& document) = 0;
    // Shows the pages as they will print, with a way to print them from there. On the
    // event thread, painted there: offered for documents of a few hundred pages (see
    // PREVIEW_PAGE_LIMIT in app/print_output.h).
    virtual void preview(QWidget* owner, const PrintDocument& document) = 0;
};

} // namespace print
