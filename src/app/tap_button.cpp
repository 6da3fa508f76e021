#include "app/tap_button.h"

#include "app/i18n/localized_label.h"
#include "app/palette.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

TapButton::TapButton(QWidget* parent, QLineEdit* field, Clock clock)
    : QWidget(parent),
      field_(field),
      clock_(clock ? std::move(clock) : Clock([] { return TapTempo::Clock::now(); })),
      rest_(colors::PANEL),
      hover_(colors::HOVER),
      outline_(colors::BORDER),
      focus_outline_(colors::RED)
{
    setObjectName("tap_button");
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);  // inside the outline
    layout->setSpacing(0);
    label_ = new LocalizedLabel(this);
    label_->setText("Tap");
    label_->setFont(ui_font(10, true));
    label_->set_padding(10, 6);
    label_->setAlignment(Qt::AlignCenter);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, colors::TEXT);
    label_->setPalette(pal);
    label_->setAutoFillBackground(false);
    layout->addWidget(label_);
    setAccessibleName(label_->text());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void TapButton::set_padding(int across, int down)
{
    label_->set_padding(across, down);
}

void TapButton::press()
{
    const std::optional<double> bpm = tempo_.press(clock_());
    if (bpm && field_)
        field_->setText(QString::number(*bpm, 'f', 1));
}

void TapButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), hasFocus() ? focus_outline_ : outline_);
    painter.fillRect(rect().adjusted(1, 1, -1, -1), current_colour());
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
