#pragma once
// The analyzer's word and bar for how sure the key engine is of a key.
// Event thread only.

#include <QColor>
#include <QWidget>

// The engine's confidence (0 ... 1) in three words. Its confidence is the gap between the
// best key and the next, times how clearly the chroma matches any key, times 0.6 for each
// of three witnesses (the profiles alone, the bass, the chord heard most) that names
// another tonic: a key one witness disagrees with stays under 0.6, one two disagree with
// under 0.36. So "certain" asks for more than one dissent allows, and "likely" for more
// than two allow.
enum class KeyConfidence { Certain, Likely, Uncertain };
inline constexpr double KEY_CERTAIN = 0.7;
inline constexpr double KEY_LIKELY = 0.4;
KeyConfidence key_confidence_level(double confidence);
// "Certain", "Likely", "Uncertain" (English; the Hungarian table has them).
const char* key_confidence_word(KeyConfidence level);
// The colour of the level: green, amber, or the palette's red.
QColor key_confidence_colour(KeyConfidence level, const QColor& red);

// A thin bar on the FIELD ground, filled to the confidence in its level's colour.
class KeyConfidenceBar : public QWidget {
public:
    KeyConfidenceBar(QWidget* parent, const QColor& ground);
    void set_value(double confidence, const QColor& fill);
    double value() const { return value_; }
    QSize sizeHint() const override { return {72, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor ground_;
    QColor fill_;
    double value_ = 0.0;
};
