#pragma once
// A strip of mutually exclusive choices (the analyzer's channel, length and engine).
// Event thread only.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QFrame;
struct Palette;

// A labelled strip of mutually exclusive choices. A click on a segment sets the value
// and recolours the strip: the chosen segment RED, the others FIELD, of the palette it
// was built with.
class SegmentedOptions : public QWidget {
    Q_OBJECT
public:
    SegmentedOptions(QWidget* parent, const Palette& palette, const QString& label, const QStringList& values,
                     const QString& current, std::function<void(const QString&)> changed);
    QString value() const { return value_; }
    // Acts as a click on the segment showing `value`.
    void choose(const QString& value);
    QFrame* segment(const QString& value) const;

private:
    void recolour();

    const Palette& palette_;  // one of the constant palettes
    QString value_;
    std::vector<std::pair<QString, QFrame*>> segments_;
    std::function<void(const QString&)> changed_;
};
