#pragma once
// A document that goes to paper: a sheet of sleeve stickers, a printed list. It is
// laid out without widgets, so the same pages go to a PDF file, to a printer and to
// the preview, and tests read the PDF back.

#include <QPageLayout>
#include <QString>

#include <stdexcept>

class QPagedPaintDevice;
class QPainter;

namespace print {

// How a page is painted: the painter draws in the device's own pixels, with no
// transform; `pixels_per_mm` converts the document's millimetres to them. The origin
// is the page's top-left corner (the whole paper, not the printable area), so a
// label grid is placed exactly where its sheet has it. Fonts set in points come out
// at their real size on any device.
struct PageCanvas {
    double pixels_per_mm = 1.0;
    double px(double mm) const { return mm * pixels_per_mm; }
};

class PrintDocument {
public:
    virtual ~PrintDocument() = default;
    // Paper, orientation and margins. The margins are the printable area a printer
    // is asked for; the document still paints from the paper's corner.
    virtual QPageLayout page_layout() const = 0;
    virtual int page_count() const = 0;
    // Paints page `index` (0-based, below page_count()).
    virtual void paint_page(QPainter& painter, int index, const PageCanvas& canvas) const = 0;
    // The job's name (the PDF's title, the print queue's entry).
    virtual QString title() const = 0;
};

class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Paints every page onto `device`, whose page layout is set from the document first.
// The device must be ready to paint (a QPdfWriter, or a QPrinter the print dialog
// accepted). Throws PrintError when the device refuses to paint.
void paint_document(const PrintDocument& document, QPagedPaintDevice& device);

// Writes the document as a PDF file: to a temporary file beside `path`, renamed over
// it only when complete, so a failure leaves an earlier file as it was. Throws
// PrintError (with the reason) when the file cannot be written.
void write_pdf(const PrintDocument& document, const QString& path);

} // namespace print
