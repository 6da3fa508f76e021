#include "print/list_document.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace print {

namespace {

// Texts are measured for the layout on an image at the PDF's resolution; the painting
// shortens them again with the device's own metrics, so no device draws past a column.
constexpr double MEASURE_DPI = 300.0;
constexpr double TICK_COLUMN_MM = 6.0;
constexpr double TICK_BOX_MM = 3.2;
constexpr double FIXED_COLUMN_MM = 28.0;
// Room for a device whose metrics differ a little from the measuring image's.
constexpr double SLACK_MM = 0.6;
// Enough characters to overfill the widest column; the rest of a long text is not read.
constexpr int CELL_CHARACTERS = 400;
constexpr double TITLE_POINTS = 13.0;
constexpr double SMALL_POINTS = 8.5;
constexpr double LINE_FACTOR = 1.35;

QFont list_font(double points, bool bold = false, bool italic = false)
{
    QFont font;
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

const QImage& measuring_device()
{
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        const int dots_per_metre = static_cast<int>(std::lround(MEASURE_DPI / 0.0254));
        i.setDotsPerMeterX(dots_per_metre);
        i.setDotsPerMeterY(dots_per_metre);
        return i;
    }();
    return image;
}

double px_to_mm(double px)
{
    return px * 25.4 / MEASURE_DPI;
}

bool reorders_text(char16_t c)
{
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// `text` in one line that fits `width` device pixels, shortened with "…"; its width
// in `advance` when asked.
QString fitted(const QString& text, double width, const QFontMetricsF& metrics, double* advance = nullptr)
{
    bool cut = false;
    QString line = printable_line(text, CELL_CHARACTERS, &cut);
    if (cut) {
        line += QChar(0x2026);
    }
    double used = metrics.horizontalAdvance(line);
    if (used > width) {
        line = metrics.elidedText(line, Qt::ElideRight, width);
        used = metrics.horizontalAdvance(line);
    }
    if (advance != nullptr) {
        *advance = used;
    }
    return line;
}

// One cell's text on its baseline, at the left or the right of its room (device
// pixels); shortened to the room, so nothing reaches past it.
void draw_cell(QPainter& painter, const QFontMetricsF& metrics, const QRectF& room, const QString& text,
               bool at_right)
{
    double advance = 0;
    const QString shown = fitted(text, room.width(), metrics, &advance);
    if (shown.isEmpty()) {
        return;
    }
    const double baseline = room.top() + (room.height() - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
    painter.drawText(QPointF(at_right ? room.right() - advance : room.left(), baseline), shown);
}

const QString& cell_of(const std::vector<QString>& line, std::size_t column)
{
    static const QString none;
    return column < line.size() ? line[column] : none;
}

} // namespace

QString printable_line(const QString& text, int limit, bool* cut)
{
    // Most texts are short and plain: kept as they are, without a copy.
    if (text.size() <= limit) {
        bool plain = true;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.isSurrogate() || u == 0x2028 || u == 0x2029 ||
                reorders_text(u)) {
                plain = false;
                break;
            }
        }
        if (plain) {
            if (cut != nullptr) {
                *cut = false;
            }
            return text;
        }
    }
    // Whole characters only: a prefix a little longer than needed is split into
    // graphemes, and its last, perhaps partial, one is never kept.
    const qsizetype take = std::min<qsizetype>(text.size(), static_cast<qsizetype>(limit) * 4 + 8);
    const QString head = text.left(take);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    qsizetype end = 0;
    int count = 0;
    bool dropped = take < text.size();
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        if (next == head.size() && take < text.size()) {
            break;  // may continue past the prefix
        }
        if (count == limit) {
            dropped = true;
            break;
        }
        end = next;
        ++count;
    }
    if (end < head.size()) {
        dropped = true;
    }
    QString out;
    out.reserve(end);
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = head[i];
        if (c.isSurrogate()) {
            const bool paired = c.isHighSurrogate() && i + 1 < end && head[i + 1].isLowSurrogate();
            if (paired) {
                out += c;
                out += head[++i];
            } else {
                out += QChar(QChar::ReplacementCharacter);
            }
        } else if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                   c == QChar::ParagraphSeparator) {
            out += QLatin1Char(' ');
        } else if (!reorders_text(c.unicode())) {
            out += c;
        }
    }
    if (cut != nullptr) {
        *cut = dropped;
    }
    return out;
}

ListDocument::ListDocument(std::shared_ptr<const ListContent> content, Paper paper)
    : content_(std::move(content)), paper_(paper)
{
    QSizeF size = page_size_of(paper_).size(QPageSize::Millimeter);
    if (content_->landscape) {
        size.transpose();
    }
    page_width_mm_ = size.width();
    page_height_mm_ = size.height();
    tick_column_ = content_->tick_boxes;
    const QFontMetricsF body(list_font(BODY_POINTS), &measuring_device());
    line_mm_ = px_to_mm(body.lineSpacing()) * LINE_FACTOR;
    const QFontMetricsF title(list_font(TITLE_POINTS, true), &measuring_device());
    const QFontMetricsF small(list_font(SMALL_POINTS), &measuring_device());
    // The title's line, the count's line, then the heads' line and its rule.
    const double title_mm = px_to_mm(title.lineSpacing()) * 1.2;
    const double small_mm = px_to_mm(small.lineSpacing()) * 1.3;
    body_top_mm_ = MARGIN_MM + title_mm + small_mm + 2.0 + line_mm_ + 1.0;
    body_bottom_mm_ = page_height_mm_ - MARGIN_MM - small_mm - 2.0;
    layout_ = std::make_shared<Layout>();
}

const ListDocument::Layout& ListDocument::measured() const
{
    Layout& layout = *layout_;
    std::call_once(layout.columns_once, [this, &layout] { lay_out_columns(layout); });
    return layout;
}

const ListDocument::Layout& ListDocument::paged() const
{
    Layout& layout = *layout_;
    std::call_once(layout.pages_once, [this, &layout] { lay_out_pages(layout); });
    return layout;
}

QPageLayout ListDocument::page_layout() const
{
    return QPageLayout(page_size_of(paper_), content_->landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(MARGIN_MM / 2, MARGIN_MM / 2, MARGIN_MM / 2, MARGIN_MM / 2),
                       QPageLayout::Millimeter);
}

QString ListDocument::title() const
{
    return printable_line(content_->title, 200);
}

void ListDocument::lay_out_columns(Layout& layout) const
{
    const auto& columns = content_->columns;
    const std::size_t n = columns.size();
    const QFontMetricsF head(list_font(BODY_POINTS, true), &measuring_device());
    const QFontMetricsF body(list_font(BODY_POINTS), &measuring_device());
    const QFontMetricsF italic(list_font(BODY_POINTS, false, true), &measuring_device());
    const double tick = tick_column_ ? TICK_COLUMN_MM : 0.0;
    const double available = page_width_mm_ - 2 * MARGIN_MM - tick;
    const double cap_px = (available * 0.6 - GAP_MM) * MEASURE_DPI / 25.4;

    std::vector<double> minimum(n), natural(n);
    std::vector<double> widest(n, 0.0);
    for (std::size_t c = 0; c < n; ++c) {
        widest[c] = head.horizontalAdvance(printable_line(columns[c].head, CELL_CHARACTERS));
    }
    for (std::size_t c = 0; c < n; ++c) {
        minimum[c] = px_to_mm(widest[c]) + GAP_MM + SLACK_MM;
    }
    for (const ListBlock& block : content_->blocks) {
        const QFontMetricsF& metrics = block.flagged ? italic : body;
        for (const auto& line : block.lines) {
            for (std::size_t c = 0; c < n && c < line.size(); ++c) {
                if (widest[c] >= cap_px || line[c].isEmpty()) {
                    continue;  // as wide as it may be already
                }
                // An empty text measures nothing; a long one its first characters.
                const QString text = printable_line(line[c], CELL_CHARACTERS);
                widest[c] = std::max(widest[c], metrics.horizontalAdvance(text));
            }
        }
    }
    for (std::size_t c = 0; c < n; ++c) {
        natural[c] = std::max(minimum[c], px_to_mm(std::min(widest[c], cap_px)) + GAP_MM + SLACK_MM);
        if (!columns[c].shrinks) {
            // Numbers and keys are short; an odd long one is shortened, never the head.
            natural[c] = std::min(natural[c], std::max(minimum[c], FIXED_COLUMN_MM));
        }
    }

    std::vector<double> width = natural;
    double total = 0;
    for (double w : natural) {
        total += w;
    }
    if (total <= available) {
        // Room to spare goes to the text columns, in equal parts.
        int texts = 0;
        for (const ListColumn& column : columns) {
            texts += column.shrinks ? 1 : 0;
        }
        for (std::size_t c = 0; c < n && texts > 0; ++c) {
            if (columns[c].shrinks) {
                width[c] += (available - total) / texts;
            }
        }
    } else {
        // The columns that keep their width keep it; the text columns share the rest,
        // each at most its natural width and at least its head's, the narrow ones
        // settled first so the room left goes to the long texts.
        double room = available;
        std::vector<bool> settled(n, false);
        for (std::size_t c = 0; c < n; ++c) {
            if (!columns[c].shrinks) {
                settled[c] = true;
                room -= natural[c];
            }
        }
        bool changed = true;
        while (changed) {
            changed = false;
            int open = 0;
            for (std::size_t c = 0; c < n; ++c) {
                open += settled[c] ? 0 : 1;
            }
            if (open == 0) {
                break;
            }
            const double share = room / open;
            for (std::size_t c = 0; c < n; ++c) {
                if (settled[c]) {
                    continue;
                }
                if (natural[c] <= share || minimum[c] >= share) {
                    width[c] = natural[c] <= share ? natural[c] : minimum[c];
                    settled[c] = true;
                    room -= width[c];
                    changed = true;
                }
            }
            if (!changed) {
                for (std::size_t c = 0; c < n; ++c) {
                    if (!settled[c]) {
                        width[c] = share;
                    }
                }
            }
        }
        // Not even the heads fit (a page too narrow for so many columns): every column
        // in proportion, shortened like any cell.
        double sum = 0;
        for (double w : width) {
            sum += w;
        }
        if (sum > available) {
            for (double& w : width) {
                w *= available / sum;
            }
        }
    }

    layout.left.clear();
    layout.width.clear();
    double x = MARGIN_MM;
    if (tick_column_) {
        layout.left.push_back(x);
        layout.width.push_back(TICK_COLUMN_MM);
        x += TICK_COLUMN_MM;
    }
    for (std::size_t c = 0; c < n; ++c) {
        layout.left.push_back(x);
        layout.width.push_back(width[c]);
        x += width[c];
    }
}

void ListDocument::lay_out_pages(Layout& layout) const
{
    const int per_page = std::max(1, static_cast<int>(std::floor((body_bottom_mm_ - body_top_mm_) / line_mm_)));
    auto& starts = layout.page_starts;
    starts.assign(1, Place{0, 0});
    int used = 0;
    const auto& blocks = content_->blocks;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const int lines = std::max<int>(1, static_cast<int>(blocks[b].lines.size()));
        if (used > 0 && used + lines > per_page && lines <= per_page) {
            starts.push_back(Place{static_cast<int>(b), 0});
            used = 0;
        }
        for (int line = 0; line < lines; ++line) {
            if (used == per_page) {
                starts.push_back(Place{static_cast<int>(b), line});
                used = 0;
            }
            ++used;
        }
    }
}

void ListDocument::paint_header(QPainter& painter, int index, const PageCanvas& canvas) const
{
    const std::vector<double>& lefts = measured().left;
    const std::vector<double>& widths = measured().width;
    const double left = canvas.px(MARGIN_MM);
    const double width = canvas.px(page_width_mm_ - 2 * MARGIN_MM);
    const QFont title_font = list_font(TITLE_POINTS, true);
    const QFont small_font = list_font(SMALL_POINTS);
    painter.setPen(Qt::black);

    painter.setFont(small_font);
    const QFontMetricsF small(small_font, painter.device());
    const QString date = fitted(content_->date, width / 3, small);
    const double date_width = small.horizontalAdvance(date);
    const QFontMetricsF title(title_font, painter.device());
    const double title_height = title.lineSpacing() * 1.2;
    painter.drawText(QRectF(left + width - date_width, canvas.px(MARGIN_MM), date_width + 1, title_height),
                     Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, date);
    painter.setFont(title_font);
    const double title_room = width - date_width - canvas.px(4);
    painter.drawText(QRectF(left, canvas.px(MARGIN_MM), title_room, title_height),
                     Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                     fitted(content_->title, title_room, title));

    painter.setFont(small_font);
    const double second_top = canvas.px(MARGIN_MM) + title_height;
    const double small_height = small.lineSpacing() * 1.3;
    const QString count = fitted(content_->count, width / 2, small);
    const double count_width = small.horizontalAdvance(count);
    painter.drawText(QRectF(left, second_top, count_width + 1, small_height),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, count);
    if (!content_->note.isEmpty()) {
        const double note_left = left + count_width + canvas.px(6);
        const double note_room = width - count_width - canvas.px(6);
        painter.drawText(QRectF(note_left, second_top, note_room, small_height),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fitted(content_->note, note_room, small));
    }

    // The column heads and their rule.
    const QFont head_font = list_font(BODY_POINTS, true);
    painter.setFont(head_font);
    const QFontMetricsF head(head_font, painter.device());
    const double head_top = canvas.px(body_top_mm_ - 1.0 - line_mm_);
    const std::size_t first = tick_column_ ? 1 : 0;
    if (tick_column_) {
        painter.drawText(QRectF(canvas.px(lefts[0]), head_top, canvas.px(TICK_BOX_MM + 0.5), canvas.px(line_mm_)),
                         Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8("✓"));
    }
    for (std::size_t c = 0; c < content_->columns.size(); ++c) {
        const ListColumn& column = content_->columns[c];
        const double room = canvas.px(widths[first + c] - GAP_MM);
        painter.drawText(QRectF(canvas.px(lefts[first + c]), head_top, room, canvas.px(line_mm_)),
                         (column.right_aligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter |
                             Qt::TextSingleLine,
                         fitted(column.head, room, head));
    }
    QPen rule(Qt::black);
    rule.setWidthF(canvas.px(0.3));
    painter.setPen(rule);
    const double rule_y = canvas.px(body_top_mm_ - 0.5);
    painter.drawLine(QPointF(left, rule_y), QPointF(left + width, rule_y));

    // The page's number, at its foot.
    painter.setPen(Qt::black);
    painter.setFont(small_font);
    QString number = content_->page_of;
    number.replace(QLatin1String("{page}"), QString::number(index + 1));
    number.replace(QLatin1String("{pages}"), QString::number(page_count()));
    painter.drawText(QRectF(left, canvas.px(body_bottom_mm_ + 2.0), width, small_height),
                     Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, fitted(number, width, small));
}

void ListDocument::paint_page(QPainter& painter, int index, const PageCanvas& canvas) const
{
    paint_header(painter, index, canvas);
    const std::vector<double>& lefts = measured().left;
    const std::vector<double>& widths = measured().width;
    const std::vector<Place>& starts = paged().page_starts;

    const auto& blocks = content_->blocks;
    const Place start = starts[static_cast<std::size_t>(index)];
    const Place end = index + 1 < page_count() ? starts[static_cast<std::size_t>(index) + 1]
                                               : Place{static_cast<int>(blocks.size()), 0};
    const QFont body_font = list_font(BODY_POINTS);
    const QFont flagged_font = list_font(BODY_POINTS, false, true);
    const QFontMetricsF body(body_font, painter.device());
    const QFontMetricsF flagged(flagged_font, painter.device());
    QPen rule(QColor(150, 150, 150));
    rule.setWidthF(canvas.px(0.15));
    QPen box(Qt::black);
    box.setWidthF(canvas.px(0.25));
    const double row_height = canvas.px(line_mm_);
    const double left = canvas.px(MARGIN_MM);
    const double right = canvas.px(page_width_mm_ - MARGIN_MM);
    const std::size_t first = tick_column_ ? 1 : 0;

    int row = 0;
    for (int b = start.block; b < end.block || (b == end.block && end.line > 0); ++b) {
        if (b >= static_cast<int>(blocks.size())) {
            break;
        }
        const ListBlock& block = blocks[static_cast<std::size_t>(b)];
        const int lines = std::max<int>(1, static_cast<int>(block.lines.size()));
        const int from = b == start.block ? start.line : 0;
        const int to = b == end.block ? end.line : lines;
        const QFontMetricsF& metrics = block.flagged ? flagged : body;
        painter.setFont(block.flagged ? flagged_font : body_font);
        for (int line = from; line < to; ++line) {
            const double top = canvas.px(body_top_mm_) + row * row_height;
            if (line == 0 && tick_column_) {
                painter.setPen(box);
                const double side = canvas.px(TICK_BOX_MM);
                painter.drawRect(QRectF(canvas.px(lefts[0]), top + (row_height - side) / 2, side, side));
            }
            painter.setPen(Qt::black);
            if (line < static_cast<int>(block.lines.size())) {
                const auto& cells = block.lines[static_cast<std::size_t>(line)];
                for (std::size_t c = 0; c < content_->columns.size(); ++c) {
                    const QString& text = cell_of(cells, c);
                    if (text.isEmpty()) {
                        continue;
                    }
                    draw_cell(painter, metrics,
                              QRectF(canvas.px(lefts[first + c]), top, canvas.px(widths[first + c] - GAP_MM),
                                     row_height),
                              text, content_->columns[c].right_aligned);
                }
            }
            ++row;
        }
        if (to == lines) {
            painter.setPen(rule);
            const double y = canvas.px(body_top_mm_) + row * row_height;
            painter.drawLine(QPointF(left, y), QPointF(right, y));
        }
    }
}

} // namespace print
