#pragma once
// A document that goes to paper: a sheet of sleeve stickers, a printed list. It is
// laid out without widgets, so the same pages go to a PDF file, to a printer and to
// the preview, and tests read the PDF back.

#include <QPageLayout>
#include <QString>

#include <functional>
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

// A document is painted from the thread that writes it (a background job), so its
// pages must be painted from what it holds itself: plain values, nothing shared with a
// widget that may change or go away meanwhile. page_count() and paint_page() may be
// called from any one thread at a time; page_layout() and title() stay cheap, since the
// print and save dialogs ask for them before the pages are laid out.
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

// What the output tells on its way, on the thread that paints.
struct PaintProgress {
    // Asked before page `page` (0-based) of `pages` is painted; false stops the output
    // there, between two pages. Empty: every page is painted.
    std::function<bool(int page, int pages)> next_page;
    // Run once when the output was stopped, while the painter is still active: a print
    // job is withdrawn there where the system allows it.
    std::function<void()> stopped;
};

// Paints every page onto `device`, whose page layout is set from the document first.
// The device must be ready to paint (a QPdfWriter, or a QPrinter the print dialog
// accepted). False when `progress` stopped it (the pages before were painted). Throws
// PrintError when the device refuses to paint.
bool paint_document(const PrintDocument& document, QPagedPaintDevice& device, const PaintProgress& progress = {});

// Writes the document as a PDF file: to a temporary file beside `path`, renamed over
// it only when complete, so a failure or a stop leaves an earlier file as it was and no
// other file behind. False when `progress` stopped it. Throws PrintError (with the
// reason) when the file cannot be written.
bool write_pdf(const PrintDocument& document, const QString& path, const PaintProgress& progress = {});

} // namespace print
