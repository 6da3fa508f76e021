#include "pages/details/tracklist_view.h"

#include "app/palette.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Laid out as a plain-text label lays out its text: from the top left, tabs expanded;
// titles wrap at word boundaries.
constexpr int LINE_FLAGS = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
constexpr int TITLE_FLAGS = LINE_FLAGS | Qt::TextWordWrap;
// Side of the box that one-line texts are measured in, wide enough that the box itself does not
// shape the result.
constexpr int UNBOUNDED = 2000;

// The size a one-line text takes, as its label would ask for it.
QSize text_size(const QFontMetrics& metrics, const QString& text)
{
    return metrics.boundingRect(QRect(0, 0, UNBOUNDED, UNBOUNDED), LINE_FLAGS, text).size();
}

}  // namespace

TracklistView::TracklistView(QWidget* parent) : QWidget(parent)
{
    setObjectName("tracklist");
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Titles wrap, so a narrower widget is taller; the policy tells the parent layout to ask
    // heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Qt no longer clears the background before painting, so paintEvent() has to fill the exposed
    // area itself or old pixels would stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    position_font_ = ui_font(10, true);
    title_font_ = ui_font(11);
    duration_font_ = ui_font(10);
}

void TracklistView::set_lines(std::vector<Line> lines, const Palette& palette)
{
    lines_ = std::move(lines);
    panel_ = palette.PANEL;
    highlight_ = palette.HOVER;
    position_colour_ = palette.RED;
    title_colour_ = palette.TEXT;
    duration_colour_ = palette.MUTED;

    const QFontMetrics position_metrics(position_font_);
    const QFontMetrics title_metrics(title_font_);
    const QFontMetrics duration_metrics(duration_font_);
    position_width_ = position_metrics.horizontalAdvance(QLatin1Char('0')) * 8 + 2 * TEXT_INSET_X;
    title_line_height_ = title_metrics.boundingRect(QRect(0, 0, UNBOUNDED, UNBOUNDED), TITLE_FLAGS, "x").height();
    // Positions and durations repeat ("A1", "4:05"): each text is measured once.
    QHash<QString, QSize> position_sizes, duration_sizes;
    position_height_ = 0;
    duration_height_ = 0;
    duration_widths_.clear();
    duration_widths_.reserve(lines_.size());
    for (const Line& line : lines_) {
        auto p = position_sizes.find(line.position);
        if (p == position_sizes.end())
            p = position_sizes.insert(line.position, text_size(position_metrics, line.position));
        position_height_ = std::max(position_height_, p->height());
        auto d = duration_sizes.find(line.duration);
        if (d == duration_sizes.end())
            d = duration_sizes.insert(line.duration, text_size(duration_metrics, line.duration));
        duration_height_ = std::max(duration_height_, d->height());
        duration_widths_.push_back(d->width());
    }
    forget_layouts();
    describe();
    updateGeometry();
    update();
}

int TracklistView::current_line() const
{
    // The first flagged line wins if several are flagged, while paintEvent() highlights each
    // flagged one.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].current)
            return static_cast<int>(i);
    }
    return -1;
}

void TracklistView::forget_layouts()
{
    // A default layout has width -1, which marks the slot as unused, and an empty list of
    // placements.
    for (Layout& layout : layouts_)
        layout = Layout{};
    next_layout_ = 0;
}

// Returns the placements for a width, computing them on the first request. The reference points
// into the two-slot cache, so it holds only until that slot is reused or forgotten; callers use it
// at once and don't keep it.
const TracklistView::Layout& TracklistView::layout_at(int width) const
{
    for (const Layout& layout : layouts_) {
        if (layout.width == width)
            return layout;
    }
    // The slots are overwritten in turn, so the width computed just before this one stays
    // available.
    Layout& layout = layouts_[next_layout_];
    next_layout_ = (next_layout_ + 1) % 2;
    layout.width = width;
    layout.lines.resize(lines_.size());
    const QFontMetrics metrics(title_font_);
    // Every line: the position column, the title up to its widest, a free space, the
    // duration at the right edge, 9 pixels from it.
    const int room = width - TEXT_INSET_X - position_width_;
    int top = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const QString& title = lines_[i].title;
        // The duration gets its room first and the title takes the rest, up to 550. With a
        // position column of 74 and a duration of 30, a width of 400 gives 400 - 9 - 74 - 30 =
        // 287; a width of 700 would give 587 and is held at 550. A very narrow widget gives 0
        // rather than a negative width.
        const int title_width = std::clamp(room - duration_widths_[i], 0, TITLE_MAX_WIDTH);
        // A title of one line in the interface font is as tall as any other; the rest
        // are laid out at their width.
        int title_height = title_line_height_;
        bool plain = true;
        for (const QChar c : title) {
            // Control characters such as tabs and line breaks change the layout, and a character
            // the font lacks may be drawn from another font with another height, so such titles
            // are measured in full.
            if (c.unicode() < 0x20 || (c.unicode() >= 0x80 && !metrics.inFont(c))) {
                plain = false;
                break;
            }
        }
        if (!plain || title.isEmpty() || metrics.horizontalAdvance(title) >= title_width - 1)
            title_height =
                metrics.boundingRect(QRect(0, 0, title_width, UNBOUNDED), TITLE_FLAGS, title).height();
        // The tallest of the three texts sets the height. If that is 18, the line is 18 + 2 * 6 =
        // 30 high; the first line then starts at 2 and the second at 2 + 30 + 2 + 2 = 36.
        const int height = std::max({position_height_, duration_height_, title_height}) + 2 * TEXT_INSET_Y;
        top += LINE_GAP;
        layout.lines[i] = {top, height, title_width};
        top += height + LINE_GAP;
    }
    // Includes the gap below the last line; an empty list has height 0.
    layout.height = top;
    return layout;
}

int TracklistView::heightForWidth(int width) const
{
    return layout_at(width).height;
}

QSize TracklistView::sizeHint() const
{
    // Asks for a title column at its widest; the height is the one that belongs to this width.
    const int width = position_width_ + TITLE_MAX_WIDTH + TEXT_INSET_X;
    return {width, heightForWidth(width)};
}

QSize TracklistView::minimumSizeHint() const
{
    // Lets a layout squeeze the widget to any width, with the titles wrapping into what is left.
    return {0, 0};
}

QRect TracklistView::line_rect(int index) const
{
    const Layout& layout = layout_at(width());
    // An index outside the list, such as the -1 from current_line(), gives a null rectangle.
    if (index < 0 || index >= static_cast<int>(layout.lines.size()))
        return {};
    const Placed& placed = layout.lines[static_cast<std::size_t>(index)];
    return {0, placed.top, width(), placed.height};
}

QRect TracklistView::title_rect(int index) const
{
    const Layout& layout = layout_at(width());
    if (index < 0 || index >= static_cast<int>(layout.lines.size()))
        return {};
    const Placed& placed = layout.lines[static_cast<std::size_t>(index)];
    // Starts where the position column ends and spans the full line height, text insets included.
    return {position_width_, placed.top, placed.title_width, placed.height};
}

void TracklistView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, panel_);
    const Layout& layout = layout_at(width());
    // The first line that reaches into the area.
    auto it = std::lower_bound(layout.lines.begin(), layout.lines.end(), area.top(),
                               [](const Placed& p, int y) { return p.top + p.height + LINE_GAP <= y; });
    // Tops grow from line to line, so the loop can stop at the first one below the exposed area; a
    // small repaint of a long list touches only a few lines.
    for (; it != layout.lines.end() && it->top <= area.bottom(); ++it) {
        const Line& line = lines_[static_cast<std::size_t>(it - layout.lines.begin())];
        const int top = it->top;
        if (line.current)
            painter.fillRect(QRect(0, top, width(), it->height), highlight_);
        painter.setFont(position_font_);
        painter.setPen(position_colour_);
        painter.drawText(QRect(TEXT_INSET_X, top + TEXT_INSET_Y, position_width_ - 2 * TEXT_INSET_X, position_height_),
                         LINE_FLAGS, line.position);
        painter.setFont(title_font_);
        painter.setPen(title_colour_);
        // The same width and flags as in layout_at(), so the title wraps here just as it was
        // measured.
        painter.drawText(QRect(position_width_, top + TEXT_INSET_Y, it->title_width, it->height - 2 * TEXT_INSET_Y),
                         TITLE_FLAGS, line.title);
        if (!line.duration.isEmpty()) {
            const int duration_width = duration_widths_[static_cast<std::size_t>(it - layout.lines.begin())];
            painter.setFont(duration_font_);
            painter.setPen(duration_colour_);
            // Placed from the right edge by its own measured width: in a widget 400 wide, a
            // duration of 30 starts at 400 - 9 - 30 = 361, exactly where a title of width 287
            // after a column of 74 ends.
            painter.drawText(QRect(width() - TEXT_INSET_X - duration_width, top + TEXT_INSET_Y, duration_width,
                                   duration_height_),
                             LINE_FLAGS, line.duration);
        }
    }
}

void TracklistView::changeEvent(QEvent* event)
{
    // A new font or style can change how titles wrap, so they are laid out again on the next
    // request.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        forget_layouts();
    QWidget::changeEvent(event);
}

void TracklistView::describe()
{
    // Screen readers read the whole list as one text, a line for each entry.
    QStringList text;
    text.reserve(static_cast<qsizetype>(lines_.size()));
    for (const Line& line : lines_) {
        // Gives "A1 Title 4:05"; without a duration no blank is left at the end.
        QString entry = line.position + QLatin1Char(' ') + line.title;
        if (!line.duration.isEmpty())
            entry += QLatin1Char(' ') + line.duration;
        text << entry;
    }
    setAccessibleDescription(text.join(QLatin1Char('\n')));
}
