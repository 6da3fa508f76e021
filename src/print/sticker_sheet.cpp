#include "print/sticker_sheet.h"

#include "print/qr_code.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cmath>

namespace print {

namespace {

const QString STICKER_FONT_FAMILY = QStringLiteral("DejaVu Sans");
const QString NO_VALUE = QString(QChar(0x2014));  // "—"
const QString ELLIPSIS = QString(QChar(0x2026));  // "…"

// Type sizes in points: large enough to read on a sleeve, small enough for a 1 in label.
constexpr double ARTIST_PT = 7.5;
constexpr double ALBUM_PT = 7.0;
constexpr double LOCATION_PT = 6.5;
constexpr double HEAD_PT = 5.5;
constexpr double TRACK_PT = 6.0;
// Between two columns of the track table.
constexpr double CELL_GAP_MM = 1.2;
// The position, tempo and speed columns take at most this share of the table's width
// (their heads always fit whole); the key column takes what it needs of the rest.
constexpr double NARROW_COLUMN_SHARE = 0.22;
// Far below a device pixel: what floating point may take from a computed width.
constexpr double FIT_SLACK_PX = 0.001;

QFont sticker_font(double points, bool bold = false)
{
    QFont font(STICKER_FONT_FAMILY);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    // Metrics as printed, not snapped to a screen's pixel grid.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// One line of text in its own place: shortened to fit, and clipped to the place as well,
// so that no glyph reaches a neighbour whatever the font does.
void draw_line(QPainter& painter, const QRectF& place, const QFont& font, const QString& text,
               Qt::Alignment align = Qt::AlignLeft)
{
    if (place.width() <= 0 || place.height() <= 0 || text.isEmpty())
        return;
    const QString shown = fit_text(text, font, place.width(), painter.device());
    painter.save();
    painter.setClipRect(place, Qt::IntersectClip);
    painter.setFont(font);
    painter.drawText(place, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    painter.restore();
}

double text_width(const QString& text, const QFont& font, const QPaintDevice* device)
{
    return QFontMetricsF(font, device).horizontalAdvance(text);
}

PrintTrack safe_track(const PrintTrack& t)
{
    return PrintTrack{sticker_line_text(t.position), sticker_line_text(t.title), sticker_line_text(t.tempo),
                      sticker_line_text(t.key), sticker_line_text(t.speed)};
}

QString or_none(const QString& text)
{
    return text.isEmpty() ? NO_VALUE : text;
}

} // namespace

QString release_address(std::int64_t release_id)
{
    return QStringLiteral("https://www.discogs.com/release/%1").arg(release_id);
}

QString sticker_line_text(const QString& text)
{
    QString out;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    int count = 0;
    bool space_pending = false;
    while (from < text.size()) {
        qsizetype to = clusters.toNextBoundary();
        if (to < 0 || to <= from)
            to = text.size();
        const QStringView cluster = QStringView(text).mid(from, to - from);
        from = to;
        const char32_t first = cluster.size() >= 2 && cluster[0].isHighSurrogate() && cluster[1].isLowSurrogate()
                                   ? QChar::surrogateToUcs4(cluster[0], cluster[1])
                                   : char32_t(cluster[0].unicode());
        // A control character is a cluster of its own (CR LF one of two).
        const bool control = QChar::category(first) == QChar::Other_Control;
        if (control || QChar::isSpace(first)) {
            space_pending = !out.isEmpty();
            continue;
        }
        if (count == MAX_CLUSTERS) {
            out += ELLIPSIS;
            return out;
        }
        if (space_pending) {
            out += QLatin1Char(' ');
            space_pending = false;
        }
        qsizetype keep = std::min<qsizetype>(cluster.size(), MAX_CLUSTER_UNITS);
        if (keep < cluster.size() && cluster[keep - 1].isHighSurrogate())
            --keep;
        // A lone control character inside a longer cluster is dropped, never printed; so
        // are stacked marks past the first MAX_STACKED_MARKS, which would rise out of the line.
        int marks = 0;
        for (qsizetype i = 0; i < keep; ++i) {
            const QChar::Category category = cluster[i].category();
            if (category == QChar::Other_Control)
                continue;
            if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
                if (++marks > MAX_STACKED_MARKS)
                    continue;
            out += cluster[i];
        }
        ++count;
    }
    return out;
}

QString fit_text(const QString& text, const QFont& font, double width, const QPaintDevice* device)
{
    const QFontMetricsF metrics(font, device);
    // A place made exactly as wide as its text may come out a rounding error narrower.
    width += FIT_SLACK_PX;
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // elidedText keeps whole grapheme clusters; the result is checked once more because
    // an "…" alone may still be wider than a very narrow place.
    QString shown = metrics.elidedText(text, Qt::ElideRight, width);
    if (metrics.horizontalAdvance(shown) > width)
        return QString();
    return shown;
}

StickerSheet::StickerSheet(const LabelGrid& grid, int start, std::vector<PrintRecord> records, StickerTexts texts)
    : grid_(grid), start_(start), texts_(std::move(texts))
{
    check_grid(grid_);
    if (start < 0 || start >= grid_.capacity())
        throw SheetError(SheetError::Code::StartPastSheet, "The start position is not on the sheet.");
    records_.reserve(records.size());
    for (PrintRecord& r : records) {
        PrintRecord safe;
        safe.artist = sticker_line_text(r.artist);
        safe.album = sticker_line_text(r.album);
        safe.location = sticker_line_text(r.location);
        safe.mixed_locations = r.mixed_locations;
        safe.release_id = r.release_id;
        safe.tracks.reserve(r.tracks.size());
        for (const PrintTrack& t : r.tracks)
            safe.tracks.push_back(safe_track(t));
        records_.push_back(std::move(safe));
    }
}

QPageLayout StickerSheet::page_layout() const
{
    const QPageSize size(grid_.paper == Paper::Letter ? QPageSize::Letter : QPageSize::A4);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

int StickerSheet::page_count() const
{
    const std::size_t slots = static_cast<std::size_t>(start_) + records_.size();
    const std::size_t per_page = static_cast<std::size_t>(grid_.capacity());
    return std::max<int>(1, static_cast<int>((slots + per_page - 1) / per_page));
}

void StickerSheet::paint_page(QPainter& painter, int index, const PageCanvas& canvas) const
{
    const std::size_t per_page = static_cast<std::size_t>(grid_.capacity());
    const std::size_t first_slot = static_cast<std::size_t>(index) * per_page;
    for (std::size_t slot = first_slot; slot < first_slot + per_page; ++slot) {
        if (slot < static_cast<std::size_t>(start_))
            continue;
        const std::size_t record = slot - static_cast<std::size_t>(start_);
        if (record >= records_.size())
            break;
        const QRectF mm = grid_.label_rect(static_cast<int>(slot - first_slot));
        const QRectF label(canvas.px(mm.left()), canvas.px(mm.top()), canvas.px(mm.width()), canvas.px(mm.height()));
        paint_sticker(painter, label, records_[record], canvas);
    }
}

void StickerSheet::paint_sticker(QPainter& painter, const QRectF& label, const PrintRecord& record,
                                 const PageCanvas& canvas) const
{
    const QPaintDevice* device = painter.device();
    const QRectF content = label.adjusted(canvas.px(PADDING_MM), canvas.px(PADDING_MM), -canvas.px(PADDING_MM),
                                          -canvas.px(PADDING_MM));
    if (content.width() <= 0 || content.height() <= 0)
        return;
    painter.save();
    painter.setPen(Qt::black);

    // The QR code at the top right, square, as large as the sticker allows.
    double text_right = content.right();
    if (record.release_id) {
        const double side = std::min({content.height(), content.width() * 0.4, canvas.px(QR_MAX_MM)});
        const QRectF box(content.right() - side, content.top(), side, side);
        QrCode::encode(release_address(*record.release_id).toUtf8()).paint(painter, box);
        text_right = box.left() - canvas.px(QR_GAP_MM);
    }
    const double left = content.left();
    const double width = text_right - left;
    double y = content.top();
    const double bottom = content.bottom();

    const auto line = [&](const QFont& font, const QString& text) {
        const double h = QFontMetricsF(font, device).height();
        if (y + h > bottom + 0.01)
            return false;
        draw_line(painter, QRectF(left, y, width, h), font, text);
        y += h;
        return true;
    };
    const QFont artist_font = sticker_font(ARTIST_PT, true);
    const QFont album_font = sticker_font(ALBUM_PT);
    const QFont location_font = sticker_font(LOCATION_PT, true);
    if (!line(artist_font, or_none(record.artist)) || !line(album_font, or_none(record.album))) {
        painter.restore();
        return;
    }
    if (!record.location.isEmpty()) {
        const QString place = record.mixed_locations ? record.location + QLatin1Char(' ') + texts_.mixed : record.location;
        if (!line(location_font, place)) {
            painter.restore();
            return;
        }
    }
    if (record.tracks.empty()) {
        painter.restore();
        return;
    }

    // The track table: a head, then a row a track, as many as fit.
    const QFont head_font = sticker_font(HEAD_PT, true);
    const QFont track_font = sticker_font(TRACK_PT);
    const double head_h = QFontMetricsF(head_font, device).height();
    const double row_h = QFontMetricsF(track_font, device).height();
    y += canvas.px(0.4);
    const int room = static_cast<int>(std::floor((bottom - y - head_h + 0.01) / row_h));
    const int total = static_cast<int>(record.tracks.size());
    if (room < 1) {
        // No room for a head and a row: only how many tracks there are, when that fits.
        if (bottom - y + 0.01 >= row_h)
            draw_line(painter, QRectF(left, y, width, row_h), track_font, QStringLiteral("+%1").arg(total));
        painter.restore();
        return;
    }
    const int shown = total <= room ? total : room - 1;

    const std::array<QString, 4> heads{texts_.position, texts_.tempo, texts_.key, texts_.speed};
    const auto cell = [&](const PrintTrack& t, int column) -> QString {
        switch (column) {
        case 0:
            return or_none(t.position);
        case 1:
            return or_none(t.tempo);
        case 2:
            return or_none(t.key);
        default:
            return or_none(t.speed);
        }
    };
    // Each narrow column as wide as its head and its values need, within its share; its
    // head always whole. The key column takes what it needs of the rest.
    const double gap = canvas.px(CELL_GAP_MM);
    std::array<double, 4> widths{};
    for (int c : {0, 1, 3}) {
        double need = text_width(heads[static_cast<std::size_t>(c)], head_font, device);
        const double head_need = need;
        for (int i = 0; i < shown; ++i)
            need = std::max(need, text_width(cell(record.tracks[static_cast<std::size_t>(i)], c), track_font, device));
        widths[static_cast<std::size_t>(c)] = std::max(head_need, std::min(need, width * NARROW_COLUMN_SHARE));
    }
    // The key column as wide as its head and its values need, within what is left, so
    // that the speed follows it closely.
    double key_need = text_width(heads[2], head_font, device);
    for (int i = 0; i < shown; ++i)
        key_need = std::max(key_need, text_width(cell(record.tracks[static_cast<std::size_t>(i)], 2), track_font, device));
    widths[2] = std::clamp(key_need, 0.0, std::max(0.0, width - widths[0] - widths[1] - widths[3] - 3 * gap));
    std::array<double, 4> xs{};
    double x = left;
    for (std::size_t c = 0; c < 4; ++c) {
        xs[c] = x;
        x += widths[c] + gap;
    }
    const auto cell_rect = [&](std::size_t c, double top, double h) {
        // Never past the table's right edge, even when the heads alone are too wide.
        const double right = std::min(xs[c] + widths[c], left + width);
        return QRectF(xs[c], top, std::max(0.0, right - xs[c]), h);
    };

    painter.setPen(QColor(80, 80, 80));
    for (std::size_t c = 0; c < 4; ++c)
        draw_line(painter, cell_rect(c, y, head_h), head_font, heads[c]);
    y += head_h;
    painter.setPen(Qt::black);
    for (int i = 0; i < shown; ++i) {
        const PrintTrack& t = record.tracks[static_cast<std::size_t>(i)];
        for (std::size_t c = 0; c < 4; ++c)
            draw_line(painter, cell_rect(c, y, row_h), track_font, cell(t, static_cast<int>(c)));
        y += row_h;
    }
    if (shown < total)
        draw_line(painter, QRectF(left, y, width, row_h), track_font, QStringLiteral("+%1").arg(total - shown));
    painter.restore();
}

} // namespace print
