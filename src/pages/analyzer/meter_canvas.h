#pragma once
// The analyzer's level meter bar of one stereo pair.
// Event thread only.

#include "analysis/audio_meter.h"

#include <QColor>
#include <QWidget>

struct Palette;

// One bar of the level meter: FIELD-coloured, painted from the latest MeterRow.
class MeterCanvas : public QWidget {
    Q_OBJECT
public:
    MeterCanvas(QWidget* parent, const Palette& palette);
    void set_row(const MeterRow& row);
    const MeterRow& row() const { return row_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor field_;  // the bar's ground
    MeterRow row_{};
    int drawn_width_ = 1;  // the width row_ was computed for
};
