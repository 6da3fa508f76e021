#include "print/label_sheet.h"

#include <cmath>

namespace print {

namespace {

// Measured values carry rounding (inches to millimetres); a grid that ends within a
// hundredth of a millimetre of the edge fits.
constexpr double SHEET_FIT_SLACK_MM = 0.01;

} // namespace

QRectF LabelGrid::label_rect(int slot) const
{
    const int column = slot % columns;
    const int row = slot / columns;
    return QRectF(margin_left + column * (label_width + gap_x), margin_top + row * (label_height + gap_y),
                  label_width, label_height);
}

LabelGrid a4_3x8()
{
    return LabelGrid{};
}

LabelGrid letter_3x10()
{
    // 2.625 × 1 in labels, 3/16 in from the left edge, 1/8 in apart, half an inch from
    // the top: in millimetres as written, so a stored copy reads back equal.
    LabelGrid grid;
    grid.paper = Paper::Letter;
    grid.columns = 3;
    grid.rows = 10;
    grid.label_width = 66.675;
    grid.label_height = 25.4;
    grid.margin_left = 4.7625;
    grid.margin_top = 12.7;
    grid.gap_x = 3.175;
    grid.gap_y = 0.0;
    return grid;
}

void check_grid(const LabelGrid& grid)
{
    using Code = SheetError::Code;
    if (grid.columns < 1)
        throw SheetError(Code::NoColumns, "A label sheet needs at least one column.");
    if (grid.rows < 1)
        throw SheetError(Code::NoRows, "A label sheet needs at least one row.");
    if (grid.columns > GRID_MAX_COUNT || grid.rows > GRID_MAX_COUNT)
        throw SheetError(Code::TooManyLabels, "A label sheet has at most 40 columns and 40 rows.");
    // Written so that NaN is refused too.
    if (!(grid.label_width >= LABEL_MIN_WIDTH) || !(grid.label_height >= LABEL_MIN_HEIGHT) ||
        !std::isfinite(grid.label_width) || !std::isfinite(grid.label_height))
        throw SheetError(Code::LabelTooSmall, "A label is at least 20 mm wide and 10 mm high.");
    for (const double space : {grid.margin_left, grid.margin_top, grid.gap_x, grid.gap_y})
        if (!(space >= 0.0) || !std::isfinite(space))
            throw SheetError(Code::NegativeSpace, "Margins and gaps cannot be negative.");
    const QSizeF paper = paper_size_mm(grid.paper);
    const double width = grid.margin_left + grid.columns * grid.label_width + (grid.columns - 1) * grid.gap_x;
    const double height = grid.margin_top + grid.rows * grid.label_height + (grid.rows - 1) * grid.gap_y;
    if (width > paper.width() + SHEET_FIT_SLACK_MM)
        throw SheetError(Code::TooWide, "The labels do not fit across the paper.");
    if (height > paper.height() + SHEET_FIT_SLACK_MM)
        throw SheetError(Code::TooTall, "The labels do not fit down the paper.");
}

} // namespace print
