#pragma once
// The two colour palettes and the interface font. apply_theme sets the nine named
// colours; every widget builder reads them at the moment it builds a widget.

#include <QColor>
#include <QFont>
#include <QString>

namespace colors {
extern QColor BG;
extern QColor SIDEBAR;
extern QColor PANEL;
extern QColor FIELD;
extern QColor BORDER;
extern QColor TEXT;
extern QColor MUTED;
extern QColor RED;
extern QColor HOVER;
}  // namespace colors

// "light" selects the light palette; any other value the dark one.
void apply_theme(const QString& theme);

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
QString page_scrollbar_style(const QColor& background);
