#include "app/palette.h"

#include <QPalette>
#include <QWidget>


const Palette& palette_for(const QString& theme)
{
    static const Palette LIGHT{QColor("#f5f6fa"), QColor("#e8ebf2"), QColor("#ffffff"),
                               QColor("#edf0f5"), QColor("#cbd1dc"), QColor("#18202e"),
                               QColor("#606b7c"), QColor("#c92335"), QColor("#dbe0e9")};
    static const Palette DARK{QColor("#101115"), QColor("#17191f"), QColor("#1d2027"),
                              QColor("#252932"), QColor("#343842"), QColor("#f1f1f4"),
                              QColor("#9296a3"), QColor("#ff424c"), QColor("#2a2e38")};
    return theme == QLatin1String("light") ? LIGHT : DARK;
}

QColor primary_hover_colour(const QString& theme)
{
    // Depends on the argument alone, not on the last apply_theme call, so callers must pass the
    // theme that is in force.
    return theme == QLatin1String("light") ? QColor("#ad1d2b") : QColor("#df313d");
}

QFont ui_font(int points, bool bold)
{
    QFont font(QString::fromLatin1(FONT));
    // Sizes are designed at one pixel per point (the Mac's 72 dpi), together with
    // the pixel sizes of rows, columns and panels. Asking for pixels keeps text and
    // layout in the same proportion on screens that report 96 dpi.
    font.setPixelSize(points);
    font.setBold(bold);
    return font;
}

void paint(QWidget* widget, const QColor& background, const QColor& foreground)
{
    // Starting from the widget's own palette leaves the roles not named here as they were.
    QPalette pal = widget->palette();
    // Widgets draw their background from different roles: plain ones use Window, text fields Base
    // and buttons Button. Setting all three lets one call serve each kind.
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        pal.setColor(role, background);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, foreground);
    widget->setPalette(pal);
    // A child widget normally lets its parent show through; without this the Window colour would
    // not be filled in.
    widget->setAutoFillBackground(true);
}

void paint_background(QWidget* widget, const QColor& background)
{
    // Only the Window role changes, so text colours and the backgrounds of fields and buttons stay
    // as they are.
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, background);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

QString page_scrollbar_style(const Palette& palette, const QColor& background)
{
    return QStringLiteral("QScrollBar:vertical { background: %1; width: 14px; margin: 0; border: none; }"
                          "QScrollBar::handle:vertical { background: %2; min-height: 32px; border-radius: 4px;"
                          " margin: 2px 3px; }"
                          "QScrollBar::handle:vertical:hover { background: %3; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(background.name(), palette.BORDER.name(), palette.MUTED.name());
}
