#include "print/print_document.h"

#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace print {

namespace {

// Device pixels per millimetre, from the device's physical resolution.
double device_pixels_per_mm(const QPagedPaintDevice& device)
{
    return static_cast<double>(device.logicalDpiX()) / 25.4;
}

} // namespace

bool paint_document(const PrintDocument& document, QPagedPaintDevice& device, const PaintProgress& progress)
{
    const QPageLayout layout = document.page_layout();
    device.setPageLayout(layout);
    QPainter painter;
    if (!painter.begin(&device)) {
        throw PrintError("The output device could not be opened for painting.");
    }
    // The painter starts at the printable area's corner; the document paints from
    // the paper's corner.
    const QRectF paper = layout.fullRectPixels(device.logicalDpiX());
    const QRectF printable = layout.paintRectPixels(device.logicalDpiX());
    const QPointF shift = paper.topLeft() - printable.topLeft();
    const PageCanvas canvas{device_pixels_per_mm(device)};
    const int pages = document.page_count();
    for (int page = 0; page < pages; ++page) {
        if (progress.next_page && !progress.next_page(page, pages)) {
            if (progress.stopped) {
                progress.stopped();
            }
            painter.end();
            return false;
        }
        if (page > 0 && !device.newPage()) {
            painter.end();
            throw PrintError("The output device refused a new page.");
        }
        painter.save();
        painter.translate(shift);
        document.paint_page(painter, page, canvas);
        painter.restore();
    }
    if (!painter.end()) {
        throw PrintError("The output could not be completed.");
    }
    return true;
}

bool write_pdf(const PrintDocument& document, const QString& path, const PaintProgress& progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw PrintError(file.errorString().toStdString());
    }
    bool complete = false;
    {
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setTitle(document.title());
        writer.setCreator(QStringLiteral("Morvel Vinyl Library"));
        complete = paint_document(document, writer, progress);
    }
    if (!complete) {
        file.cancelWriting();
        return false;  // the temporary file goes with `file`; an earlier one stays
    }
    if (!file.commit()) {
        throw PrintError(file.errorString().toStdString());
    }
    return true;
}

} // namespace print
