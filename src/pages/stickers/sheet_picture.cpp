#include "pages/stickers/sheet_picture.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

SheetPicture::SheetPicture(const Palette& palette, QWidget* parent) : QWidget(parent), palette_(palette)
{
    setObjectName("sticker_sheet_picture");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void SheetPicture::show_sheet(std::optional<print::LabelGrid> grid, print::Paper paper, int start, int stickers)
{
    grid_ = std::move(grid);
    paper_ = grid_ ? grid_->paper : paper;
    start_ = start;
    stickers_ = stickers;
    update();
}

double SheetPicture::scale() const
{
    const QSizeF mm = print::paper_size_mm(paper_);
    return std::min((width() - 2.0) / mm.width(), (height() - 2.0) / mm.height());
}

QRectF SheetPicture::paper_rect() const
{
    const QSizeF mm = print::paper_size_mm(paper_);
    const double s = scale();
    const QSizeF size(mm.width() * s, mm.height() * s);
    return QRectF(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
}

std::optional<int> SheetPicture::label_at(const QPointF& point) const
{
    if (!grid_)
        return std::nullopt;
    const QRectF paper = paper_rect();
    const QPointF mm((point.x() - paper.left()) / scale(), (point.y() - paper.top()) / scale());
    for (int slot = 0; slot < grid_->capacity(); ++slot)
        if (grid_->label_rect(slot).contains(mm))
            return slot;
    return std::nullopt;
}

void SheetPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF paper = paper_rect();
    // Paper is white in either theme, as it will be in the hand.
    painter.setPen(QPen(palette_.BORDER, 1));
    painter.setBrush(QColor(Qt::white));
    painter.drawRect(paper.adjusted(0.5, 0.5, -0.5, -0.5));
    if (!grid_)
        return;
    const double s = scale();
    QColor used = palette_.MUTED;
    used.setAlpha(110);
    for (int slot = 0; slot < grid_->capacity(); ++slot) {
        const QRectF mm = grid_->label_rect(slot);
        const QRectF r(paper.left() + mm.left() * s, paper.top() + mm.top() * s, mm.width() * s, mm.height() * s);
        const QRectF inset = r.adjusted(0.75, 0.75, -0.75, -0.75);
        if (slot < start_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(used);
        } else if (slot < start_ + stickers_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette_.RED);
        } else {
            painter.setPen(QPen(QColor(190, 190, 190), 1));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawRoundedRect(inset, 1.5, 1.5);
    }
}

void SheetPicture::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        if (const auto slot = label_at(event->position()); slot && label_clicked)
            label_clicked(*slot);
    QWidget::mousePressEvent(event);
}
