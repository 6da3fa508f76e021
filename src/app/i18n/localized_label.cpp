#include "app/i18n/localized_label.h"

#include "app/i18n/ui_text.h"
#include "app/vinyl_app.h"

#include <QEvent>

#include <algorithm>

LocalizedLabel::LocalizedLabel(QWidget* parent) : QLabel(parent)
{
    // User and Discogs texts pass through labels: never read them as markup.
    setTextFormat(Qt::PlainText);
}

LocalizedLabel::LocalizedLabel(const QString& text, QWidget* parent) : LocalizedLabel(parent)
{
    // The delegated constructor has already set the parent, which the translation needs to find
    // the window.
    setText(text);
}

VinylApp* LocalizedLabel::find_app(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* app = dynamic_cast<const VinylApp*>(w))
            return const_cast<VinylApp*>(app);
    }
    return nullptr;
}

QString translate_for(const QWidget* widget, const QString& text)
{
    if (VinylApp* app = LocalizedLabel::find_app(widget))
        return app->services().tr(text);
    return text;
}

void LocalizedLabel::setText(const QString& text)
{
    // The window is looked up at this call only: a label filled before it joins the window's tree
    // keeps the source text until setText runs again.
    QLabel::setText(translate_for(parentWidget(), text));
}

int LocalizedLabel::measure_shape() const
{
    // Packed for an equality test only. Alignment 0x81 with word wrap, indent 2 and margin 4 gives
    // 0x40204081.
    return static_cast<int>(alignment()) ^ (wordWrap() ? 1 << 30 : 0) ^ (indent() << 20) ^ (margin() << 12);
}

void LocalizedLabel::forget_measures() const
{
    measured_.fill(Measured{});
    next_measured_ = 0;
}

int LocalizedLabel::heightForWidth(int width) const
{
    // Clamping before the lookup lets all widths beyond a limit share one entry: with a maximum of
    // 300, requests for 400 and 500 both use 300.
    width = std::clamp(width, minimumWidth(), maximumWidth());
    const QString& shown = text();
    if (shown.isEmpty())  // a picture, or nothing: QLabel measures that itself
        return QLabel::heightForWidth(width);
    if (shown != measured_text_ || font() != measured_font_ || contentsMargins() != measured_margins_ ||
        measure_shape() != measured_shape_) {
        forget_measures();
        measured_text_ = shown;
        measured_font_ = font();
        measured_margins_ = contentsMargins();
        measured_shape_ = measure_shape();
    }
    // Empty slots hold width -1, which a clamped width cannot equal because minimum widths are not
    // negative.
    for (const Measured& m : measured_) {
        if (m.width == width)
            return m.height;
    }
    const int height = QLabel::heightForWidth(width);
    measured_[static_cast<std::size_t>(next_measured_)] = {width, height};
    // The slots are filled in a ring, so a fifth distinct width overwrites the oldest of the four.
    next_measured_ = (next_measured_ + 1) % static_cast<int>(measured_.size());
    return height;
}

void LocalizedLabel::set_padding(const QMargins& padding)
{
    padding_ = padding;
    has_padding_ = true;
    setContentsMargins(padding_);
}

bool LocalizedLabel::event(QEvent* event)
{
    // The base class deletes the label on a deferred delete: nothing of `this` may
    // be read after that, so the event's type is taken first.
    const QEvent::Type type = event->type();
    // A new style or direction can alter the height without altering the values heightForWidth
    // compares, so the cache is dropped here.
    if (type == QEvent::StyleChange || type == QEvent::FontChange || type == QEvent::LayoutDirectionChange)
        forget_measures();
    const bool restyled = type == QEvent::Polish || type == QEvent::StyleChange;
    if (!restyled)
        return QLabel::event(event);
    // The base class goes first because its handling may reset the margins; setting the padding
    // earlier would lose it.
    const bool handled = QLabel::event(event);
    if (has_padding_)
        setContentsMargins(padding_);
    return handled;
}
