#pragma once
// The two colour palettes and the interface font. A widget builder is handed the
// palette of the theme in use (AppServices::palette()) and reads its nine colours when
// it builds a widget; a theme change rebuilds the interface with the other palette.

#include <QColor>
#include <QFont>
#include <QString>

// The nine named colours of one theme. The two palettes are constants; nothing
// rewrites them.
struct Palette {
    QColor BG;
    QColor SIDEBAR;
    QColor PANEL;
    QColor FIELD;
    QColor BORDER;
    QColor TEXT;
    QColor MUTED;
    QColor RED;
    QColor HOVER;
};

// "light" gives the light palette; any other value the dark one.
const Palette& palette_for(const QString& theme);

// The pointer-over colour of a primary button in the current theme.
QColor primary_hover_colour(const QString& theme);

inline const char* const FONT = "Helvetica";
// FONT at `points` (one pixel per point), bold or normal.
QFont ui_font(int points, bool bold = false);

class QWidget;
// Gives a widget a solid background and a text colour.
void paint(QWidget* widget, const QColor& background, const QColor& foreground);
void paint_background(QWidget* widget, const QColor& background);

// The style sheet of the pages' vertical scroll bars: 14 pixels wide on `background`,
// a rounded BORDER handle that turns MUTED under the pointer, no arrow buttons.
QString page_scrollbar_style(const Palette& palette, const QColor& background);
