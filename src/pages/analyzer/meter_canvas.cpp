#include "pages/analyzer/meter_canvas.h"

#include "app/palette.h"

#include <QPainter>

#include <algorithm>

MeterCanvas::MeterCanvas(QWidget* parent, const Palette& palette) : QWidget(parent), field_(palette.FIELD)
{
    setFixedHeight(13);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MeterCanvas::set_row(const MeterRow& row)
{
    row_ = row;
    drawn_width_ = std::max(1, width());
    update();
}

void MeterCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), field_);
    // The ends were computed for the width at the time of the update; a resize since
    // then scales them.
    const double scale = static_cast<double>(std::max(1, width())) / drawn_width_;
    const struct {
        double from;
        double to;
        const char* colour;
    } segments[] = {
        {0.0, row_.green_end, "#41bc74"},
        {row_.green_end, row_.yellow_end, "#e5bd38"},
        {row_.yellow_end, row_.red_end, "#ff424c"},
    };
    for (const auto& s : segments) {
        if (s.to > s.from)
            painter.fillRect(QRectF(s.from * scale, 0, (s.to - s.from) * scale, 14), QColor(s.colour));
    }
}

