#pragma once
// The "Tap" control beside a tempo field: each press (a click, or Space or Return
// while it has the keyboard focus) is one beat; from the fourth press of a series on
// the field shows the tempo with one decimal (TapTempo holds the rule). It sits inside
// the field's outlined box, at its right end, and is a stop of the Tab chain right
// after the field. The field stays the user's: saving reads it as typed.

#include "analysis/tap_tempo.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
struct Palette;

class TapButton : public QWidget {
public:
    using Clock = std::function<TapTempo::Time()>;

    // Drawn in `palette`'s colours; `clock` gives the time of a press, empty means the
    // steady clock.
    TapButton(QWidget* parent, QLineEdit* field, const Palette& palette, Clock clock = {});

    // One press now.
    void press();

    // Free space around the caption inside the outline (10 px across, 6 down at first).
    void set_padding(int across, int down);
    // The caption's font (bold 10 at first).
    void set_caption_font(const QFont& font);
    // "Tap" in the window's language.
    const QString& caption() const { return caption_; }
    const TapTempo& tempo() const { return tempo_; }
    // The fill drawn now: rest, or HOVER under the pointer.
    QColor current_colour() const { return under_pointer_ ? hover_ : rest_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    // The caption is painted here rather than held by a label: a long album has a
    // control on every row.
    QString caption_;
    QFont font_;
    QSize caption_size_;  // measured once per font
    int across_ = 10;
    int down_ = 6;
    QPointer<QLineEdit> field_;
    Clock clock_;
    TapTempo tempo_;
    QColor rest_;
    QColor hover_;
    QColor outline_;
    QColor focus_outline_;
    QColor text_;
    bool under_pointer_ = false;
};
