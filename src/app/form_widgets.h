#pragma once
// Widgets shared by the two entry pages: an outlined frame and the personal-note box.

#include <QColor>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <utility>

class LocalizedLabel;
class QFrame;
class QLabel;
struct Palette;

#include "app/i18n/localized_label.h"

#include <functional>

// The two turntable speeds the entry pages offer, as stored and shown.
inline const QString SPEED_33 = QString::fromUtf8("33⅓");
inline const QString SPEED_45 = QStringLiteral("45");

// A label that runs a command when pressed with the primary button (speed options).
class PressLabel : public LocalizedLabel {
public:
    PressLabel(QWidget* parent, std::function<void()> command);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> command_;
};

// A stored text as one line of a list or table cell shows it: every run of line breaks,
// tabs and other control characters one space, blanks around it dropped, and no more
// than `limit` characters of it looked at (a cell never shows more; the rest is cut).
// The stored text is not changed.
QString one_line(const QString& text, qsizetype limit = 10000);

// A label for texts composed in code and already in the window's language (counts,
// release names, reasons): plain text, word-wrapped, shown as it is and never passed
// through the translation table again.
QLabel* plain_text_label(QWidget* parent, const Palette& colours, const QColor& foreground, const QFont& font,
                         const char* name);

// A left-aligned label with its own background and text colour and a font.
LocalizedLabel* colored_label(QWidget* parent, const QString& text, const QColor& background, const QColor& foreground,
                              const QFont& font);

// Gives `page` a vertical scroller (named `scroller_name`) that fills it, on the page
// background with the pages' scroll bar, and returns the widget inside it that the page
// fills. A low window scrolls the page rather than squeezing its rows.
QWidget* scrolled_page_content(QWidget* page, const Palette& palette, const QString& scroller_name);

// A field's caption above its input: MUTED, bold, on PANEL.
LocalizedLabel* field_caption(QWidget* parent, const Palette& palette, const QString& text);

// The labelled single-line input: a caption (with " *" when required) above an
// outlined input. Returns the cell to place and the input.
std::pair<QFrame*, QLineEdit*> form_entry(QWidget* parent, const Palette& palette, const QString& label_text,
                                          bool required = false);
// The personal-note block: caption, the note box with its placeholder and, for an
// album, the hint that the note goes with every track. Returns the block and the box.
std::pair<QFrame*, class NoteBox*> note_input(QWidget* parent, const Palette& palette, bool album = false);
// The note a box holds: "" while it shows the placeholder, else its text trimmed.
QString note_value(const QPlainTextEdit* box);
// Puts a stored note (or none) into a box as the user's own text.
void set_note_value(QPlainTextEdit* box, const std::optional<QString>& note);

// Reads a tempo as typed (trimmed): commas count as full stops, a sign and an
// exponent are allowed, "nan" and infinities are numbers (which then fail a range
// test). The whole text must be the number; nothing when it is not one.
std::optional<double> read_number(QString text);

// A frame filled with one colour and outlined by a one-pixel line of another.
// Its contents margins start at 1 so that children never cover the outline;
// set_padding() adds inner space inside the outline. A plain QWidget underneath:
// the style leaves its contents margins alone, unlike a QFrame's.
class OutlinedFrame : public QWidget {
public:
    OutlinedFrame(QWidget* parent, const QColor& fill, const QColor& outline);
    void set_padding(int horizontal, int vertical);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor outline_;
};

// A single-line input that draws its own one-pixel outline around its fill, as an
// input inside an OutlinedFrame looks, without the frame and its layout: for inputs
// repeated on every row of a long list. It may hold a control at its right end,
// inside the outline; the text keeps clear of it.
class OutlinedLineEdit : public QLineEdit {
public:
    OutlinedLineEdit(QWidget* parent, const QColor& fill, const QColor& outline, const QColor& text);
    // Free space between the outline and the text (and the trailing control).
    void set_padding(int left, int top, int right, int bottom);
    // Puts `control` (a child of this input) at the right end, centred down the
    // inside of the outline, `gap` pixels from it.
    void set_trailing(QWidget* control, int gap);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place_trailing();
    QColor outline_;
    QMargins padding_;
    QWidget* trailing_ = nullptr;
    int trailing_gap_ = 0;
};

// The search box of a list window: an outlined field with the magnifier and an input
// (object name `name`) in the palette's colours. `icon_size` is the magnifier's point size,
// `padding` the input's padding above and below.
struct SearchBox {
    OutlinedFrame* frame;
    class AccentLineEdit* input;
};
SearchBox search_box(QWidget* parent, const Palette& palette, const QString& name, int icon_size, int padding);

// The look and behaviour of a list window's table (the chooser's tracks, the mix finder's
// records): single row selection, no editing, no grid, no wrapping, cut texts, no
// horizontal scroll bar, rows `row_height` pixels high without a row header, a flat head
// of left-aligned captions that cannot be clicked, the palette's colours and scroll bar.
// A selected row keeps its cells' own text colours when `selection_keeps_text_colour`,
// else shows the palette's Text.
void style_list_table(class QTableView* list, const Palette& palette, int row_height, bool selection_keeps_text_colour);

// A single-line input whose text has one colour (the palette's Text) and whose
// insertion cursor another. Qt draws the cursor in the text's colour, so the input
// draws its own: a one-pixel bar that blinks at the platform's rate while focused.
class AccentLineEdit : public QLineEdit {
public:
    AccentLineEdit(QWidget* parent, const QColor& cursor_colour);
    const QColor& cursor_colour() const { return cursor_colour_; }
    // The horizontal position of the insertion cursor, in the input's coordinates.
    int cursor_x() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void restart_blink();
    QColor cursor_colour_;
    QTimer blink_;
    bool cursor_shown_ = false;
};

// The personal-note box. While `note_placeholder()` is true the box shows the
// placeholder as its own text, in MUTED, and holds no note; the flag alone decides
// that, never the text. Putting the placeholder in and taking it out are not steps
// of the undo history.
class NoteBox : public QPlainTextEdit {
public:
    NoteBox(QWidget* parent, const QString& placeholder, const QColor& text_colour, const QColor& muted_colour);

    bool note_placeholder() const { return note_placeholder_; }

    // Shows the placeholder: flag on, placeholder text, MUTED.
    void show_placeholder();
    // Replaces the whole text with `text` as the user's own (flag off, TEXT colour),
    // leaving nothing to undo.
    void load_text(const QString& text);
    const QString& placeholder_text() const { return placeholder_; }
    // The box's whole text as the user sees it, every character as it is (a no-break
    // space stays one); paragraph breaks read as "\n".
    QString note_text() const;
    // Free space between the box's edge and its text.
    void set_padding(int horizontal, int vertical)
    {
        padding_v_ = vertical;
        setViewportMargins(horizontal, vertical, horizontal, vertical);
    }

    // Fixes the height at `lines` full lines of the box's font plus its padding, so
    // that this many lines show without scrolling.
    void set_visible_lines(int lines);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Replaces the text without leaving an undo step behind.
    void replace_silently(const QString& text);
    void set_text_colour(const QColor& colour);

    bool note_placeholder_ = false;
    QString placeholder_;
    QString loaded_;  // the text last put in by replace_silently
    QColor text_colour_;
    QColor muted_colour_;
    int padding_v_ = 0;
};
