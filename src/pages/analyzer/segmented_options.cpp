#include "pages/analyzer/segmented_options.h"

#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// A frame whose presses anywhere (its label included) choose its segment.
class SegmentFrame : public QFrame {
public:
    SegmentFrame(QWidget* parent, std::function<void()> command) : QFrame(parent), command_(std::move(command))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && command_) {
            auto command = command_;  // the command may rebuild the strip
            command();
            return;
        }
        QFrame::mousePressEvent(event);
    }

private:
    std::function<void()> command_;
};

}  // namespace

SegmentedOptions::SegmentedOptions(QWidget* parent, const Palette& palette, const QString& label,
                                   const QStringList& values, const QString& current,
                                   std::function<void(const QString&)> changed)
    : QWidget(parent), palette_(palette), value_(current), changed_(std::move(changed))
{
    paint_background(this, palette_.PANEL);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!label.isEmpty()) {
        column->addWidget(colored_label(this, label, palette_.PANEL, palette_.MUTED, ui_font(10)));
        column->addSpacing(5);
    }
    auto* strip = new QHBoxLayout();
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    for (const QString& value : values) {
        auto* frame = new SegmentFrame(this, [this, value] { choose(value); });
        frame->setObjectName(QStringLiteral("segment_") + value);
        auto* inner = new QHBoxLayout(frame);
        inner->setContentsMargins(0, 0, 0, 0);
        auto* text = colored_label(frame, value, palette_.FIELD, palette_.TEXT, ui_font(11, true));
        text->set_padding(15, 9);
        text->setCursor(Qt::PointingHandCursor);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(text);
        strip->addWidget(frame);
        strip->addSpacing(6);
        segments_.emplace_back(value, frame);
    }
    strip->addStretch(1);
    column->addLayout(strip);
    recolour();
}

void SegmentedOptions::choose(const QString& value)
{
    value_ = value;
    recolour();
    if (changed_)
        changed_(value);
}

QFrame* SegmentedOptions::segment(const QString& value) const
{
    for (const auto& [v, frame] : segments_) {
        if (v == value)
            return frame;
    }
    return nullptr;
}

void SegmentedOptions::recolour()
{
    for (const auto& [value, frame] : segments_) {
        const QColor background = value == value_ ? palette_.RED : palette_.FIELD;
        paint_background(frame, background);
        if (auto* text = frame->findChild<LocalizedLabel*>())
            paint(text, background, palette_.TEXT);
    }
}

