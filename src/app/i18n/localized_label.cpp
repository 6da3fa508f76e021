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
        return app->tr(text);
    return text;
}

void LocalizedLabel::setText(const QString& text)
{
    QLabel::setText(translate_for(parentWidget(), text));
}

int LocalizedLabel::heightForWidth(int width) const
{
    return QLabel::heightForWidth(std::clamp(width, minimumWidth(), maximumWidth()));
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
    const bool restyled = type == QEvent::Polish || type == QEvent::StyleChange;
    if (!restyled)
        return QLabel::event(event);
    const bool handled = QLabel::event(event);
    if (has_padding_)
        setContentsMargins(padding_);
    return handled;
}

QString VinylApp::tr(const QString& text) const
{
    return ui_text(text, language);
}
