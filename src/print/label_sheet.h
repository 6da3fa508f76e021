#pragma once
// A sheet of self-adhesive labels: the paper, and a grid of equal labels on it placed by
// the left and top margins and the gaps between them, all in millimetres from the
// paper's top-left corner. The two common sheets are given; any other is a custom grid,
// checked before use so that every label lies on the paper.

#include "print/paper.h"

#include <QRectF>
#include <QSizeF>

#include <stdexcept>

namespace print {

struct LabelGrid {
    Paper paper = Paper::A4;
    int columns = 3;
    int rows = 8;
    double label_width = 70.0;   // mm
    double label_height = 37.0;
    double margin_left = 0.0;    // from the paper's left edge to the first column
    double margin_top = 0.5;     // from the paper's top edge to the first row
    double gap_x = 0.0;          // between two columns
    double gap_y = 0.0;          // between two rows

    bool operator==(const LabelGrid&) const = default;

    int capacity() const { return columns * rows; }
    // Label `slot` (0-based, row by row from the top-left) in millimetres.
    QRectF label_rect(int slot) const;
};

// A4, 3 × 8 labels of 70 × 37 mm, edge to edge across the width.
LabelGrid a4_3x8();
// US Letter, 3 × 10 labels of 2.625 × 1 in, the usual address-label sheet.
LabelGrid letter_3x10();

// The most labels a grid may have across or down, and the smallest label that still
// holds a sticker's first line.
inline constexpr int GRID_MAX_COUNT = 40;
inline constexpr double LABEL_MIN_WIDTH = 20.0;
inline constexpr double LABEL_MIN_HEIGHT = 10.0;

// Why a grid or a start position is refused. The page that shows it words it.
class SheetError : public std::runtime_error {
public:
    enum class Code {
        NoColumns,      // columns below 1
        NoRows,         // rows below 1
        TooManyLabels,  // columns or rows above GRID_MAX_COUNT
        LabelTooSmall,  // label width or height zero, negative or below the minimum
        NegativeSpace,  // a margin or a gap below zero
        TooWide,        // margin, columns and gaps past the paper's width
        TooTall,        // margin, rows and gaps past the paper's height
        StartPastSheet, // a start position outside the sheet
    };
    SheetError(Code code, const char* what) : std::runtime_error(what), code_(code) {}
    Code code() const { return code_; }

private:
    Code code_;
};

// Throws SheetError when `grid` is not a usable sheet: a count or a size of zero or
// less, a label below the minimum, or labels past the paper's edge.
void check_grid(const LabelGrid& grid);

} // namespace print
