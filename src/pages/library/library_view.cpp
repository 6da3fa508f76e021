#include "pages/library/library_view.h"

#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "pages/library/library_columns.h"
#include "pages/library/library_model.h"

#include <QAbstractItemModel>
#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int FITTED_CACHE_LIMIT = 20000;
constexpr qsizetype FITTED_CACHE_VALUE_LIMIT = 1024;  // characters
constexpr int EMPTY_LABEL_PADDING = 38;

QString scrollbar_style(const Palette& palette)
{
    return QStringLiteral(
               "QScrollBar:vertical { background: %1; width: %4px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: %2; min-height: 32px; border-radius: 4px;"
               " margin: 2px 4px; }"
               "QScrollBar::handle:vertical:hover { background: %3; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(palette.PANEL.name(), palette.BORDER.name(), palette.MUTED.name())
        .arg(LIBRARY_SCROLLBAR_WIDTH);
}

}  // namespace

// ---- Delegate ------------------------------------------------------------------

LibraryDelegate::LibraryDelegate(std::function<QString(const QString&)> translate, const Palette& palette,
                                 const QString& theme, QObject* parent)
    : QAbstractItemDelegate(parent),
      translate_(std::move(translate)),
      even_(palette.PANEL),
      odd_(theme == QLatin1String("light") ? QColor("#f0f2f7") : QColor("#21242c")),
      text_(palette.TEXT),
      bpm_(palette.RED)
{
}

// Measuring and drawing both take their font from here; if they differed, a fitted text could
// overrun its cell.
QFont LibraryDelegate::cell_font(int column)
{
    return ui_font(11, column == ColBpm);
}

QString LibraryDelegate::display_text(const QString& value, int width, int column) const
{
    // A long value is fitted afresh (what is measured is bounded, see
    // fit_library_cell_text) rather than copied into a key: a cache of a few megabyte-long
    // notes held a copy of each for every width it was shown at.
    if (value.size() > FITTED_CACHE_VALUE_LIMIT)
        return fit_library_cell_text(translate_ ? translate_(value) : value, width, cell_font(column));
    QString key = value;
    key += QChar(0x1f);
    key += QString::number(width);
    key += column == ColBpm ? QLatin1Char('b') : QLatin1Char('n');
    auto found = fitted_.constFind(key);
    if (found != fitted_.constEnd())
        return *found;
    if (fitted_.size() >= FITTED_CACHE_LIMIT)
        fitted_.clear();
    const QString shown = fit_library_cell_text(translate_ ? translate_(value) : value, width, cell_font(column));
    fitted_.insert(key, shown);
    return shown;
}

void LibraryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect cell = option.rect;
    painter->fillRect(cell, row_colour(index.row()));
    // What the cell shows, whatever its place (the Key column moves those after it).
    const QVariant role = index.data(LibraryModel::ColumnRole);
    const int column = role.isValid() ? role.toInt() : index.column();
    const QString text = display_text(index.data(Qt::DisplayRole).toString(), cell.width(), column);
    painter->save();
    painter->setClipRect(cell);
    painter->setFont(cell_font(column));
    painter->setPen(column == ColBpm ? bpm_ : text_);
    painter->drawText(cell.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

QSize LibraryDelegate::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& /*index*/) const
{
    return {0, LIBRARY_ROW_HEIGHT};
}

// ---- View ----------------------------------------------------------------------

LibraryView::LibraryView(const Palette& palette, QWidget* parent) : QAbstractScrollArea(parent), background_(palette.PANEL)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setStyleSheet(scrollbar_style(palette));
    verticalScrollBar()->setFixedWidth(LIBRARY_SCROLLBAR_WIDTH);
    paint_background(this, background_);
    paint_background(viewport(), background_);
    viewport()->setMouseTracking(true);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setFocusPolicy(Qt::NoFocus);
}

void LibraryView::set_model(QAbstractItemModel* model)
{
    // A replaced model that lives on would otherwise keep triggering rows_changed.
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        auto changed = [this] { rows_changed(); };
        connect(model_, &QAbstractItemModel::modelReset, this, changed);
        connect(model_, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model_, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model_, &QAbstractItemModel::layoutChanged, this, changed);
        connect(model_, &QAbstractItemModel::dataChanged, this, [this] { viewport()->update(); });
    }
    rows_changed();
}

void LibraryView::set_delegate(LibraryDelegate* delegate)
{
    delegate_ = delegate;
    viewport()->update();
}

void LibraryView::set_column_widths(const QList<int>& widths)
{
    if (widths == widths_)
        return;
    widths_ = widths;
    viewport()->update();
}

void LibraryView::set_empty_label(LocalizedLabel* label)
{
    empty_label_ = label;
    if (empty_label_) {
        // setParent hides the label; rows_changed below shows it again if the model has no rows.
        if (empty_label_->parentWidget() != viewport())
            empty_label_->setParent(viewport());
        empty_label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    rows_changed();
}

// The scroll region comes first: a shorter list can pull the scroll value back, and both the
// label's position and the row under the pointer depend on that value.
void LibraryView::rows_changed()
{
    update_scroll_region();
    if (empty_label_) {
        empty_label_->setVisible(model_ && model_->rowCount() == 0);
        place_empty_label();
    }
    update_cursor();
    viewport()->update();
}

void LibraryView::place_empty_label()
{
    if (!empty_label_)
        return;
    // Centred at the top of the rows, 38 pixels below their top edge.
    const QSize hint = empty_label_->sizeHint();
    // In a viewport of 600 pixels a label of 300 is put at x = 150; one wider than the viewport is
    // cut to its width and starts at 0.
    const int width = std::min(hint.width(), viewport()->width());
    empty_label_->setGeometry((viewport()->width() - width) / 2, EMPTY_LABEL_PADDING - offset(), width,
                              hint.height());
}

// At least the height of the viewport: 10 rows need 560 pixels, but in a viewport of 700 the
// result is 700 and nothing can be scrolled.
int LibraryView::content_height() const
{
    const int rows = model_ ? model_->rowCount() : 0;
    const qint64 rows_height = static_cast<qint64>(rows) * LIBRARY_ROW_HEIGHT;
    return static_cast<int>(std::max<qint64>({rows_height, viewport()->height(), 1}));
}

void LibraryView::update_scroll_region()
{
    const int view = std::max(viewport()->height(), 1);
    QScrollBar* bar = verticalScrollBar();
    // 100 rows are 5600 pixels tall; with a viewport of 600 the range is 0 to 5000, and at 5000
    // the last row ends at the bottom edge. setRange also pulls a value beyond the new end back
    // into range.
    bar->setRange(0, std::max(content_height() - view, 0));
    bar->setPageStep(view);
    bar->setSingleStep(std::max(view / 10, 1));
}

int LibraryView::offset() const
{
    return verticalScrollBar()->value();
}

void LibraryView::scroll_to(int offset)
{
    verticalScrollBar()->setValue(offset);
}

int LibraryView::row_at(const QPoint& viewport_pos) const
{
    // The test for a negative y cannot be left to the division: at offset 100, y = -10 above the
    // viewport would come out as row 1.
    if (!model_ || viewport_pos.y() < 0 || viewport_pos.x() < 0 || viewport_pos.x() >= viewport()->width())
        return -1;
    const qint64 y = static_cast<qint64>(viewport_pos.y()) + offset();
    const qint64 row = y / LIBRARY_ROW_HEIGHT;
    return row < model_->rowCount() ? static_cast<int>(row) : -1;
}

// Uses the same geometry as paintEvent, in viewport coordinates: with widths {105, 110} and offset
// 56, row 2, column 1 starts at x = 105, y = 56. A column without a width gives an empty
// rectangle.
QRect LibraryView::cell_rect(int row, int column) const
{
    int x = 0;
    for (int c = 0; c < column && c < widths_.size(); ++c)
        x += widths_[c];
    const int width = column < widths_.size() ? widths_[column] : 0;
    return {x, row * LIBRARY_ROW_HEIGHT - offset(), width, LIBRARY_ROW_HEIGHT};
}

void LibraryView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, background_);
    if (!model_ || !delegate_ || widths_.isEmpty())
        return;
    const int rows = model_->rowCount();
    const int top = offset();
    const int first = std::max(0, (top + area.top()) / LIBRARY_ROW_HEIGHT);
    const int last = std::min(rows - 1, (top + area.bottom()) / LIBRARY_ROW_HEIGHT);
    QStyleOptionViewItem option;
    option.initFrom(viewport());
    for (int row = first; row <= last; ++row) {
        const int y = row * LIBRARY_ROW_HEIGHT - top;
        int x = 0;
        for (int column = 0; column < widths_.size() && column < model_->columnCount(); ++column) {
            const int width = widths_[column];
            const QRect cell(x, y, width, LIBRARY_ROW_HEIGHT);
            if (cell.intersects(area)) {
                option.rect = cell;
                delegate_->paint(&painter, option, model_->index(row, column));
            }
            x += width;
        }
        if (x < viewport()->width())
            painter.fillRect(QRect(x, y, viewport()->width() - x, LIBRARY_ROW_HEIGHT), delegate_->row_colour(row));
    }
}

void LibraryView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A resize changes the page size and the range without any model signal, so both are brought
    // up to date here, before the label is placed by the offset.
    update_scroll_region();
    place_empty_label();
}

void LibraryView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const int row = row_at(event->position().toPoint());
    if (row < 0)
        return;
#ifdef Q_OS_MACOS
    // Qt names the Control key Meta on macOS (its Control is the Command key).
    constexpr Qt::KeyboardModifier control = Qt::MetaModifier;
#else
    constexpr Qt::KeyboardModifier control = Qt::ControlModifier;
#endif
    // Control with the left button counts as a request for the menu, so it is tested before the
    // plain left press; otherwise it would open the details.
    const bool control_click = event->button() == Qt::LeftButton && (event->modifiers() & control);
    if (event->button() == Qt::MiddleButton || event->button() == Qt::RightButton || control_click) {
        if (row_menu_requested)
            row_menu_requested(row, event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton && row_pressed)
        row_pressed(row);
}

void LibraryView::mouseMoveEvent(QMouseEvent* event)
{
    update_cursor(event->position().toPoint());
    event->accept();
}

void LibraryView::update_cursor(const QPoint& viewport_pos)
{
    viewport()->setCursor(row_at(viewport_pos) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LibraryView::update_cursor()
{
    // The rows moved or changed under a pointer that stood still.
    update_cursor(viewport()->mapFromGlobal(QCursor::pos()));
}

void LibraryView::wheelEvent(QWheelEvent* event)
{
    // The base class is not called, so the scroll bar does not move on its own in addition to what
    // the callback does.
    event->accept();
    if (wheel_turned)
        wheel_turned(event);
}

void LibraryView::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    // The label is a child widget and does not move with the painted rows, so it is placed again
    // for the new offset.
    place_empty_label();
    update_cursor();
    viewport()->update();
}

// ---- Filter check box --------------------------------------------------------------

FilterCheck::FilterCheck(QWidget* parent, const Palette& palette, const QString& text, bool* variable,
                         std::function<void()> changed)
    : PressFrame(parent), variable_(variable)
{
    paint_background(this, palette.PANEL);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    box_ = new LocalizedLabel(this);
    paint(box_, palette.PANEL, palette.RED);
    box_->setFont(ui_font(16, true));
    box_->setContentsMargins(8, 0, 6, 0);
    box_->setCursor(Qt::PointingHandCursor);
    box_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(box_);

    auto* name = new LocalizedLabel(text, this);
    paint(name, palette.PANEL, palette.TEXT);
    name->setFont(ui_font(11));
    name->setContentsMargins(0, 0, 10, 0);
    name->setCursor(Qt::PointingHandCursor);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(name);

    set_command([this, changed = std::move(changed)] {
        *variable_ = !*variable_;
        refresh();
        if (changed)
            changed();
    });
    refresh();
}

// Draws the bool as it is now and keeps no copy, so code that changes the bool from outside has to
// call this afterwards.
void FilterCheck::refresh()
{
    box_->setText(QString::fromUtf8(*variable_ ? "☑" : "☐"));
}
