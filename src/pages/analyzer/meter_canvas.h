#pragma once
// The analyzer's level meter bar of one stereo pair.
// Event thread only.

#include "analysis/audio_meter.h"

#include <QWidget>

// One bar of the level meter: FIELD-coloured, painted from the latest MeterRow.
class MeterCanvas : public QWidget {
    Q_OBJECT
public:
    explicit MeterCanvas(QWidget* parent);
    void set_row(const MeterRow& row);
    const MeterRow& row() const { return row_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeterRow row_{};
    int drawn_width_ = 1;  // the width row_ was computed for
};
