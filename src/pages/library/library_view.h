#pragma once
// The library table's body: a scrollable view that paints only the rows in sight,
// each cell through LibraryDelegate, and the filter check box of the filter panel.

#include "app/action_button.h"

#include <QAbstractItemDelegate>
#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>

class QAbstractItemModel;
class LocalizedLabel;
struct Palette;

// Paints one cell: the row colour, then the value translated and fitted to the
// cell (library_cell_text), 10 pixels in from the left, vertically centred.
class LibraryDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    // `translate` is the application's tr; the colours are those of `palette`, the
    // odd rows' shade that of `theme`.
    LibraryDelegate(std::function<QString(const QString&)> translate, const Palette& palette, const QString& theme,
                    QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Even rows PANEL, odd rows the theme's own shade.
    QColor row_colour(int row) const { return row % 2 ? odd_ : even_; }
    static QFont cell_font(int column);
    // The text a cell shows: `value` translated, then fitted to `width`.
    QString display_text(const QString& value, int width, int column) const;

private:
    std::function<QString(const QString&)> translate_;
    QColor even_, odd_, text_, bpm_;
    mutable QHash<QString, QString> fitted_;  // (value, width, column) -> shown text
};

class LibraryView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Painted in the colours of `palette`.
    explicit LibraryView(const Palette& palette, QWidget* parent = nullptr);

    void set_model(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return model_; }
    void set_delegate(LibraryDelegate* delegate);
    LibraryDelegate* delegate() const { return delegate_; }
    void set_column_widths(const QList<int>& widths);
    const QList<int>& column_widths() const { return widths_; }

    // The label shown at the top of an empty list.
    void set_empty_label(LocalizedLabel* label);

    // The scroll region: from the first row down to the larger of the rows' height and
    // the visible height (at least 1), so that the first row can always reach the top
    // and a short list never moves.
    int content_height() const;
    void update_scroll_region();
    int offset() const;
    void scroll_to(int offset);

    // The model row at a point of the viewport, or -1.
    int row_at(const QPoint& viewport_pos) const;
    QRect cell_rect(int row, int column) const;  // in viewport coordinates

    std::function<void(int row)> row_pressed;                                   // primary button
    std::function<void(int row, const QPoint& global_pos)> row_menu_requested;  // buttons 2, 3, Control-click
    std::function<void(QWheelEvent* event)> wheel_turned;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void place_empty_label();
    void rows_changed();
    // Pointing hand over a row, the arrow elsewhere.
    void update_cursor(const QPoint& viewport_pos);
    void update_cursor();

    QPointer<QAbstractItemModel> model_;
    QPointer<LibraryDelegate> delegate_;
    QPointer<LocalizedLabel> empty_label_;
    QList<int> widths_;
    QColor background_;
};

// A check box drawn from plain labels: a box showing "☑" or "☐" and a name. A press
// anywhere on it flips `*variable` and runs `changed`.
class FilterCheck : public PressFrame {
    Q_OBJECT
public:
    FilterCheck(QWidget* parent, const Palette& palette, const QString& text, bool* variable,
                std::function<void()> changed);
    // Draws the box again from the variable.
    void refresh();
    LocalizedLabel* box() const { return box_; }

private:
    bool* variable_;
    LocalizedLabel* box_;
};
