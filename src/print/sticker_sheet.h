#pragma once
// Sleeve stickers on a label sheet: one sticker per record, from a start position on
// the first sheet (the labels before it are already used), on as many sheets as the
// records need. A sticker holds the artist and the album, the location, a small table
// of the record's tracks by position with tempo, key and speed, and at its right the
// QR code of the record's Discogs release (none without one). A text too long for its
// place is shortened with "…" at a grapheme cluster's boundary; a record with more
// tracks than fit shows the tracks that fit and a "+N" line for the rest. Nothing is
// painted outside its own place on the sticker.

#include "print/label_sheet.h"
#include "print/print_document.h"
#include "print/print_record.h"

#include <QFont>
#include <QString>

#include <cstdint>
#include <vector>

class QPaintDevice;

namespace print {

// The words a sticker sheet prints beside the records' own, in the user's language.
struct StickerTexts {
    QString title = QStringLiteral("Stickers");   // the job's name
    QString position = QStringLiteral("Pos.");    // the track table's column heads
    QString tempo = QStringLiteral("BPM");
    QString key = QStringLiteral("Key");
    QString speed = QStringLiteral("Speed");
    QString mixed = QStringLiteral("(mixed)");    // after a location its tracks do not all share
};

// The address the QR code of a release opens.
QString release_address(std::int64_t release_id);

// A record's text made safe to lay out on one line: control characters (line breaks,
// tabs, NUL) become spaces, runs of spaces one; a grapheme cluster keeps its first
// MAX_CLUSTER_UNITS code units and at most MAX_STACKED_MARKS combining marks (a pile of
// them would rise into the line above); past MAX_CLUSTERS clusters the text ends in "…".
// Nothing a sticker line can show is lost.
QString sticker_line_text(const QString& text);
inline constexpr int MAX_CLUSTERS = 240;
inline constexpr int MAX_CLUSTER_UNITS = 12;
inline constexpr int MAX_STACKED_MARKS = 2;

// `text` as it fits `width` device pixels of `device` in `font`: itself when it fits,
// else shortened at a grapheme cluster's boundary and ended with "…" (QFontMetricsF's
// elidedText, which never splits a cluster).
QString fit_text(const QString& text, const QFont& font, double width, const QPaintDevice* device);

class StickerSheet : public PrintDocument {
public:
    // Throws SheetError when `grid` is not a usable sheet (check_grid) or `start` (the
    // first free label, 0-based row by row) lies outside it.
    StickerSheet(const LabelGrid& grid, int start, std::vector<PrintRecord> records, StickerTexts texts = {});

    QPageLayout page_layout() const override;
    int page_count() const override;
    void paint_page(QPainter& painter, int index, const PageCanvas& canvas) const override;
    QString title() const override { return texts_.title; }

    const LabelGrid& grid() const { return grid_; }
    int start() const { return start_; }
    std::size_t record_count() const { return records_.size(); }

    // The room around a sticker's contents, and between the texts and the QR code.
    static constexpr double PADDING_MM = 2.5;
    static constexpr double QR_GAP_MM = 1.5;
    static constexpr double QR_MAX_MM = 24.0;

private:
    void paint_sticker(QPainter& painter, const QRectF& label, const PrintRecord& record,
                       const PageCanvas& canvas) const;

    LabelGrid grid_;
    int start_ = 0;
    std::vector<PrintRecord> records_;  // their texts already made safe (sticker_line_text)
    StickerTexts texts_;
};

} // namespace print
