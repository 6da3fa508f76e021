#include "pages/analyzer/key_confidence_bar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

KeyConfidence key_confidence_level(double confidence)
{
    if (confidence >= KEY_CERTAIN)
        return KeyConfidence::Certain;
    if (confidence >= KEY_LIKELY)
        return KeyConfidence::Likely;
    return KeyConfidence::Uncertain;
}

const char* key_confidence_word(KeyConfidence level)
{
    switch (level) {
    case KeyConfidence::Certain: return "Certain";
    case KeyConfidence::Likely: return "Likely";
    case KeyConfidence::Uncertain: break;
    }
    return "Uncertain";
}

QColor key_confidence_colour(KeyConfidence level, const QColor& red)
{
    switch (level) {
    case KeyConfidence::Certain: return QColor("#5aca84");
    case KeyConfidence::Likely: return QColor("#e3b544");
    case KeyConfidence::Uncertain: break;
    }
    return red;
}

KeyConfidenceBar::KeyConfidenceBar(QWidget* parent, const QColor& ground) : QWidget(parent), ground_(ground)
{
    setFixedSize(72, 6);
}

void KeyConfidenceBar::set_value(double confidence, const QColor& fill)
{
    value_ = std::isfinite(confidence) ? std::clamp(confidence, 0.0, 1.0) : 0.0;
    fill_ = fill;
    update();
}

void KeyConfidenceBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ground_);
    painter.fillRect(QRectF(0, 0, value_ * width(), height()), fill_);
}
