#pragma once
// The album tracklist of the details window: one widget that lays out and paints all
// its lines. Each line shows the position (bold, red, in a fixed column), the title
// (wrapped within 550 pixels) and the duration (muted, at the right edge); the track's
// own line has the pointer-over colour. A release holds hundreds of lines, and three
// labels a line made the window slow to open: here the text is measured once for each
// width the window is laid out at.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <vector>

struct Palette;

class TracklistView : public QWidget {
public:
    struct Line {
        QString position;  // shown as it is; "—" for a line without one
        QString title;
        QString duration;
        bool current = false;  // this track's line
    };

    explicit TracklistView(QWidget* parent = nullptr);

    // Replaces the lines, to be painted in the colours of `palette`.
    void set_lines(std::vector<Line> lines, const Palette& palette);
    const std::vector<Line>& lines() const { return lines_; }
    // The index of the highlighted line, or -1.
    int current_line() const;

    // Where line `index` lies at the widget's present width: the whole line, and the
    // box of its title (the text inset 6 pixels from its top and bottom).
    QRect line_rect(int index) const;
    QRect title_rect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Room above and below each line, and the space between a line's edge and its text.
    static constexpr int LINE_GAP = 2;
    static constexpr int TEXT_INSET_X = 9;
    static constexpr int TEXT_INSET_Y = 6;
    static constexpr int TITLE_MAX_WIDTH = 550;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Everything that depends on the width only: each line's top, height and title width.
    struct Placed {
        int top = 0;
        int height = 0;
        int title_width = 0;
    };
    struct Layout {
        int width = -1;
        int height = 0;
        std::vector<Placed> lines;
    };
    const Layout& layout_at(int width) const;
    void forget_layouts();
    void describe();

    std::vector<Line> lines_;
    std::vector<int> duration_widths_;  // measured once per text
    QFont position_font_, title_font_, duration_font_;
    int position_width_ = 0;
    int position_height_ = 0, title_line_height_ = 0, duration_height_ = 0;
    QColor panel_, highlight_, position_colour_, title_colour_, duration_colour_;
    // The last two widths laid out: a window asks for the height at one width and then
    // lays the widget out at it; a resize brings one more.
    mutable Layout layouts_[2];
    mutable int next_layout_ = 0;
};
