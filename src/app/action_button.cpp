#include "app/action_button.h"

#include "app/i18n/localized_label.h"
#include "app/palette.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

ActionButton::ActionButton(QWidget* parent, const QString& text, std::function<void()> command,
                           const QColor& rest, const QColor& hover, const QColor& foreground, const Palette& palette)
    : QFrame(parent),
      command_(std::move(command)),
      rest_(rest),
      hover_(hover),
      foreground_(foreground),
      disabled_fill_(palette.FIELD),
      disabled_text_(palette.MUTED)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label_ = new LocalizedLabel(this);
    label_->setText(text);
    label_->setFont(ui_font(11, true));
    label_->set_padding(18, 11);
    label_->setAlignment(Qt::AlignCenter);
    label_->setCursor(Qt::PointingHandCursor);
    label_->setFocusPolicy(Qt::NoFocus);
    label_->installEventFilter(this);
    layout->addWidget(label_);
    paint(this, rest_, foreground);
    paint(label_, rest_, foreground);
}

QColor ActionButton::current_colour() const
{
    return palette().color(QPalette::Window);
}

void ActionButton::set_colour(const QColor& colour)
{
    paint_background(this, colour);
    if (label_)
        paint_background(label_, colour);
}

void ActionButton::press()
{
    if (command_ && isEnabled()) {
        // The command may destroy this button (page switch): keep a copy.
        auto command = command_;
        command();
    }
}

bool ActionButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == label_) {
        switch (event->type()) {
        case QEvent::Enter:
            if (isEnabled())
                set_colour(hover_);
            break;
        case QEvent::Leave:
            // Going from the label to the frame behind it is still hovering, so the rest colour
            // returns only when the pointer has left the frame too.
            if (!underMouse())
                set_colour(rest_);
            break;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                press();
                // Consumes the press: passed on, it could reach mousePressEvent() and run the
                // command a second time, on a button the first run may have deleted.
                return true;
            }
            break;
        default: break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void ActionButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        const bool enabled = isEnabled();
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (label_) {
            label_->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
            paint(label_, enabled ? rest_ : disabled_fill_, enabled ? foreground_ : disabled_text_);
        }
        paint_background(this, enabled ? (underMouse() ? hover_ : rest_) : disabled_fill_);
        if (enabled && label_ && underMouse())
            paint_background(label_, hover_);
    }
    QFrame::changeEvent(event);
}

void ActionButton::enterEvent(QEnterEvent* event)
{
    if (isEnabled())
        set_colour(hover_);
    QFrame::enterEvent(event);
}

void ActionButton::leaveEvent(QEvent* event)
{
    set_colour(rest_);
    QFrame::leaveEvent(event);
}

void ActionButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        press();
        return;
    }
    QFrame::mousePressEvent(event);
}

// The padding an ActionButton's label keeps around its caption.
namespace {
// These repeat the set_padding(18, 11) in ActionButton's constructor; change both together or the
// two kinds of button differ in size. A caption measuring 60 by 15 gives a size hint of 96 by 37.
constexpr int CAPTION_ACROSS = 18;
constexpr int CAPTION_DOWN = 11;
}  // namespace

PaintedActionButton::PaintedActionButton(QWidget* parent, const QString& text, std::function<void()> command,
                                         const QColor& rest, const QColor& hover, const QColor& foreground)
    : QWidget(parent),
      caption_(translate_for(parent, text)),
      font_(ui_font(11, true)),
      command_(std::move(command)),
      rest_(rest),
      hover_(hover),
      foreground_(foreground)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The caption is only painted, so assistive tools learn it from this name.
    setAccessibleName(caption_);
    // Measured as a label measures one line of text.
    size_hint_ = QFontMetrics(font_)
                     .boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, caption_)
                     .size() +
                 QSize(2 * CAPTION_ACROSS, 2 * CAPTION_DOWN);
}

void PaintedActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), current_colour());
    painter.setFont(font_);
    painter.setPen(foreground_);
    painter.drawText(rect().adjusted(CAPTION_ACROSS, CAPTION_DOWN, -CAPTION_ACROSS, -CAPTION_DOWN),
                     Qt::AlignCenter | Qt::TextExpandTabs, caption_);
}

void PaintedActionButton::enterEvent(QEnterEvent* event)
{
    under_pointer_ = true;
    update();
    QWidget::enterEvent(event);
}

void PaintedActionButton::leaveEvent(QEvent* event)
{
    under_pointer_ = false;
    update();
    QWidget::leaveEvent(event);
}

void PaintedActionButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && command_) {
        // The command may destroy this button: keep a copy.
        auto command = command_;
        command();
        return;
    }
    QWidget::mousePressEvent(event);
}

PressFrame::PressFrame(QWidget* parent, std::function<void()> command)
    : QFrame(parent), command_(std::move(command))
{
}

// Without a command, or for another button, the base handler leaves the event ignored and it goes
// on to the parent. The copy keeps the running function alive if it deletes this frame or calls
// set_command().
void PressFrame::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && command_) {
        auto command = command_;
        command();
        return;
    }
    QFrame::mousePressEvent(event);
}
