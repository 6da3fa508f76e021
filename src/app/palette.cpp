/*
 * Holds the current theme's colours in shared globals and applies them to widgets. apply_theme has
 * to run before widgets are built, since the colours are invalid until then. The paint functions
 * and the scroll bar style copy the values they are given, so widgets built earlier keep their old
 * colours after a theme change until they are painted again.
 */
#include "app/palette.h"

#include <QPalette>
#include <QWidget>

namespace colors {
// Default-constructed colours are invalid; apply_theme assigns all nine in either branch, so no
// colour of the previous theme remains.
QColor BG, SIDEBAR, PANEL, FIELD, BORDER, TEXT, MUTED, RED, HOVER;
}

void apply_theme(const QString& theme)
{
    using namespace colors;
    if (theme == QLatin1String("light")) {
        BG = QColor("#f5f6fa");
        SIDEBAR = QColor("#e8ebf2");
        PANEL = QColor("#ffffff");
        FIELD = QColor("#edf0f5");
        BORDER = QColor("#cbd1dc");
        TEXT = QColor("#18202e");
        MUTED = QColor("#606b7c");
        RED = QColor("#c92335");
        HOVER = QColor("#dbe0e9");
    } else {
        BG = QColor("#101115");
        SIDEBAR = QColor("#17191f");
        PANEL = QColor("#1d2027");
        FIELD = QColor("#252932");
        BORDER = QColor("#343842");
        TEXT = QColor("#f1f1f4");
        MUTED = QColor("#9296a3");
        RED = QColor("#ff424c");
        HOVER = QColor("#2a2e38");
    }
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

QString page_scrollbar_style(const QColor& background)
{
    // The 14 pixel bar less 3 pixels of margin on each side leaves a handle 8 pixels wide, so the
    // radius of 4 rounds its ends fully. The colours are written into the text as names, so a new
    // theme needs a newly built style sheet.
    return QStringLiteral("QScrollBar:vertical { background: %1; width: 14px; margin: 0; border: none; }"
                          "QScrollBar::handle:vertical { background: %2; min-height: 32px; border-radius: 4px;"
                          " margin: 2px 3px; }"
                          "QScrollBar::handle:vertical:hover { background: %3; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(background.name(), colors::BORDER.name(), colors::MUTED.name());
}
