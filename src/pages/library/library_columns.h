#pragma once
// The library table's columns: titles, minimum widths and first-fit shares, the
// fitting rule, the fitted cell text, and the head's widgets (the head strip and
// the grips that drag a column boundary).

#include <QFrame>
#include <QList>
#include <QString>

#include <array>
#include <functional>

class QFont;

inline constexpr int LIBRARY_COLUMNS = 8;
// Display order of the columns; the head shows each title translated, in capitals.
inline constexpr std::array<const char*, LIBRARY_COLUMNS> library_column_titles = {
    "Artist", "Track title", "Album", "RPM", "BPM", "Position", "Genre", "Note"};
inline constexpr std::array<int, LIBRARY_COLUMNS> LIBRARY_COLUMN_MINIMUMS = {105, 110, 105, 54, 54, 70, 65, 56};
inline constexpr std::array<double, LIBRARY_COLUMNS> LIBRARY_COLUMN_SHARES = {0.2,   0.2,   0.2, 0.075,
                                                                               0.065, 0.075, 0.1, 0.085};
// The Key column, when shown: room for "12B" or "1m" and for the classical names
// ("Bb minor", "Fisz-moll") at the cell font.
inline constexpr int LIBRARY_KEY_MINIMUM = 84;
inline constexpr double LIBRARY_KEY_SHARE = 0.08;
// The Location column, when shown: room for a short place ("Shelf B / 3"); a longer
// one is cut like any cell.
inline constexpr int LIBRARY_LOCATION_MINIMUM = 90;
inline constexpr double LIBRARY_LOCATION_SHARE = 0.1;
// The minimums and shares of the columns shown (library_columns(key, location)).
QList<int> library_column_minimums(bool key, bool location = false);
QList<double> library_column_shares(bool key, bool location = false);
inline constexpr int LIBRARY_HEAD_HEIGHT = 53;
inline constexpr int LIBRARY_ROW_HEIGHT = 56;
inline constexpr int LIBRARY_GRIP_WIDTH = 10;
inline constexpr int LIBRARY_DRAG_FLOOR = 52;       // a drag keeps both neighbours at least this wide
inline constexpr int LIBRARY_MIN_HEAD_WIDTH = 100;  // narrower heads are not laid out
inline constexpr int LIBRARY_SCROLLBAR_WIDTH = 16;  // the head leaves this much free above the scroll bar

// Fits `widths` (weights) to `available` pixels; the result adds up to `available`.
// Below the sum of the minimums, the minimums are scaled down and the weights ignored;
// otherwise every column gets its proportional share, columns whose share would fall
// below their minimum are held at the minimum and the rest is shared out again.
QList<int> fit_library_columns(const QList<double>& widths, int available, const QList<int>& minimum);

// The text of `value` that fits a cell `width` pixels wide in `font`: "—" for an
// empty value; a text wider than the room (width - 22, at least 1) loses characters
// from its end until it fits followed by "..".
QString fit_library_cell_text(const QString& value, int width, const QFont& font);

// The head strip: reports its size changes and its first showing, when its width is
// final, so that the columns can be fitted; a primary press on it (a column title)
// and a request for its context menu.
class LibraryHead : public QFrame {
    Q_OBJECT
public:
    explicit LibraryHead(QWidget* parent = nullptr);
    std::function<void()> width_changed;
    std::function<void(int x)> pressed;                     // in the head's coordinates
    std::function<void(const QPoint& global_pos)> menu_requested;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// One grip on the boundary between column `boundary` and the next: a press starts a
// drag, motion with the button held drags, release ends it. Positions are reported
// in screen coordinates, so a drag goes on when the pointer leaves the grip.
class ColumnGrip : public QFrame {
    Q_OBJECT
public:
    ColumnGrip(QWidget* parent, int boundary);
    int boundary() const { return boundary_; }
    std::function<void(int boundary, int screen_x)> pressed;
    std::function<void(int screen_x)> moved;
    std::function<void()> released;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int boundary_;
};
