#include "app/sheet_progress.h"

#include "app/app_services.h"
#include "app/navigator.h"
#include "app/palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

SheetProgressLine::SheetProgressLine(QWidget* parent, AppServices& services, Navigator& nav, const char* english,
                                     std::function<void()> cancel)
    : QWidget(parent), services_(services), english_(english)
{
    setObjectName("sheet_progress");
    const Palette& colours = services.palette();
    paint(this, colours.BG, colours.TEXT);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    text_ = new QLabel(this);
    text_->setObjectName("sheet_progress_text");
    text_->setTextFormat(Qt::PlainText);
    paint(text_, colours.BG, colours.TEXT);
    text_->setFont(ui_font(12));
    row->addWidget(text_, 1);
    cancel_ = nav.action(this, "Cancel", std::move(cancel));
    cancel_->setObjectName("sheet_progress_cancel");
    row->addWidget(cancel_);
    show_progress(0, 0);
}

void SheetProgressLine::show_progress(std::int64_t done, std::int64_t total)
{
    const std::int64_t percent = total > 0 ? std::min<std::int64_t>(100, done * 100 / total) : 0;
    text_->setText(services_.tr(QString::fromUtf8(english_)).replace(QStringLiteral("{percent}"), QString::number(percent)));
}

QString SheetProgressLine::text() const
{
    return text_->text();
}

void SheetProgressLine::restart(const char* english)
{
    english_ = english;
    show_progress(0, 0);
}
