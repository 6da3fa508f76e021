#pragma once
// The "Tap" control beside a tempo field: each press (a click, or Space or Return
// while it has the keyboard focus) is one beat; from the fourth press of a series on
// the field shows the tempo with one decimal (TapTempo holds the rule). It sits inside
// the field's outlined box, at its right end, and is a stop of the Tab chain right
// after the field. The field stays the user's: saving reads it as typed.

#include "analysis/tap_tempo.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class LocalizedLabel;
class QLineEdit;

class TapButton : public QWidget {
public:
    using Clock = std::function<TapTempo::Time()>;

    // `clock` gives the time of a press; empty means the steady clock.
    TapButton(QWidget* parent, QLineEdit* field, Clock clock = {});

    // One press now.
    void press();

    // Free space around the caption inside the outline (10 px across, 6 down at first).
    void set_padding(int across, int down);
    LocalizedLabel* label() const { return label_; }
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

private:
    LocalizedLabel* label_;
    QPointer<QLineEdit> field_;
    Clock clock_;
    TapTempo tempo_;
    QColor rest_;
    QColor hover_;
    QColor outline_;
    QColor focus_outline_;
    bool under_pointer_ = false;
};
