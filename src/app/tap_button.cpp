#include "app/tap_button.h"

#include "app/i18n/localized_label.h"
#include "app/palette.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

TapButton::TapButton(QWidget* parent, QLineEdit* field, const Palette& palette, Clock clock)
    : QWidget(parent),
      field_(field),
      clock_(clock ? std::move(clock) : Clock([] { return TapTempo::Clock::now(); })),
      rest_(palette.PANEL),
      hover_(palette.HOVER),
      outline_(palette.BORDER),
      focus_outline_(palette.RED),
      text_(palette.TEXT)
{
    setObjectName("tap_button");
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    caption_ = translate_for(parent, "Tap");
    set_caption_font(ui_font(10, true));
    setAccessibleName(caption_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void TapButton::set_caption_font(const QFont& font)
{
    font_ = font;
    // Measured as a label measures a line of text.
    caption_size_ = QFontMetrics(font_)
                        .boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, caption_)
                        .size();
    updateGeometry();
    update();
}

void TapButton::set_padding(int across, int down)
{
    across_ = across;
    down_ = down;
    updateGeometry();
    update();
}

// With the first padding of 10 and 6, this adds 22 pixels to the caption's width and 14 to its
// height.
QSize TapButton::sizeHint() const
{
    // The caption, its padding and the one-pixel outline.
    return caption_size_ + QSize(2 * across_ + 2, 2 * down_ + 2);
}

void TapButton::press()
{
    // The press is counted even when no tempo comes back yet or the field has been destroyed; only
    // the writing is skipped. A result of 127.96 is written as "128.0".
    const std::optional<double> bpm = tempo_.press(clock_());
    if (bpm && field_)
        field_->setText(QString::number(*bpm, 'f', 1));
}

void TapButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The outline is the full rectangle, of which the second fill leaves a one-pixel edge.
    painter.fillRect(rect(), hasFocus() ? focus_outline_ : outline_);
    painter.fillRect(rect().adjusted(1, 1, -1, -1), current_colour());
    painter.setFont(font_);
    painter.setPen(text_);
    painter.drawText(rect().adjusted(1 + across_, 1 + down_, -1 - across_, -1 - down_),
                     Qt::AlignCenter | Qt::TextExpandTabs, caption_);
}

void TapButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);  // Space and Return go on tapping
        press();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TapButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key repeats at its own pace, not the beat's.
        if (!event->isAutoRepeat())
            press();
        // Repeats are accepted too, so a held key is not passed on to the parent widget.
        event->accept();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void TapButton::enterEvent(QEnterEvent* event)
{
    under_pointer_ = true;
    update();
    QWidget::enterEvent(event);
}

void TapButton::leaveEvent(QEvent* event)
{
    under_pointer_ = false;
    update();
    QWidget::leaveEvent(event);
}

// The outline colour depends on the focus, so gaining or losing it needs a repaint.
void TapButton::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void TapButton::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}
