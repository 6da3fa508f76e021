#pragma once
// The small live picture of a label sheet in the sticker dialog: the paper, its labels
// where the grid puts them, the labels before the start position shown as used, and
// the labels this print fills on the first sheet. A click on a label chooses it as the
// start position. Event thread only.

#include "app/palette.h"
#include "print/label_sheet.h"

#include <QWidget>

#include <functional>
#include <optional>

class SheetPicture : public QWidget {
public:
    SheetPicture(const Palette& palette, QWidget* parent);

    // The grid to draw (none: a grid that was refused, drawn as blank paper), the first
    // free label (0-based) and how many stickers go on the sheets.
    void show_sheet(std::optional<print::LabelGrid> grid, print::Paper paper, int start, int stickers);
    // Called with the label (0-based) a click chose.
    std::function<void(int)> label_clicked;

    // The label under `point` (widget coordinates), if any.
    std::optional<int> label_at(const QPointF& point) const;

    QSize sizeHint() const override { return QSize(240, 340); }
    QSize minimumSizeHint() const override { return QSize(240, 340); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The paper's rectangle in the widget and the scale from millimetres.
    QRectF paper_rect() const;
    double scale() const;

    const Palette& palette_;
    std::optional<print::LabelGrid> grid_;
    print::Paper paper_ = print::Paper::A4;
    int start_ = 0;
    int stickers_ = 0;
};
