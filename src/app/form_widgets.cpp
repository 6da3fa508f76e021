// The shared input blocks of the entry pages: the labelled single-line input and
// the personal-note box with its placeholder.

#include "app/form_widgets.h"

#include "app/i18n/localized_label.h"
#include "app/palette.h"

#include <QApplication>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QTableView>
#include <QHeaderView>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QtMath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <limits>

// ---- Labels and scrolled pages ------------------------------------------------

QString one_line(const QString& text, qsizetype limit)
{
    const qsizetype size = std::min(text.size(), limit);
    // Most texts have nothing to change: handed back as they are, shared.
    const bool plain = size == text.size() && std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control;
    });
    if (plain)
        return text.trimmed();
    QString out;
    out.reserve(size);
    bool gap = false;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c.category() == QChar::Other_Control || c.isSpace()) {
            gap = !out.isEmpty();
            continue;
        }
        if (gap)
            out.append(QLatin1Char(' '));
        gap = false;
        out.append(c);
    }
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);  // a character cut in half at the limit
    return out;
}

LocalizedLabel* colored_label(QWidget* parent, const QString& text, const QColor& background, const QColor& foreground,
                              const QFont& font)
{
    auto* label = new LocalizedLabel(text, parent);
    paint(label, background, foreground);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QWidget* scrolled_page_content(QWidget* page, const Palette& palette, const QString& scroller_name)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new QScrollArea(page);
    scroller->setObjectName(scroller_name);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setFocusPolicy(Qt::NoFocus);
    paint_background(scroller, palette.BG);
    paint_background(scroller->viewport(), palette.BG);
    scroller->verticalScrollBar()->setStyleSheet(page_scrollbar_style(palette, palette.BG));
    outer->addWidget(scroller);
    auto* content = new QWidget(scroller);
    paint_background(content, palette.BG);
    scroller->setWidget(content);
    return content;
}

// ---- OutlinedFrame ---------------------------------------------------------

OutlinedFrame::OutlinedFrame(QWidget* parent, const QColor& fill, const QColor& outline)
    : QWidget(parent), fill_(fill), outline_(outline)
{
    setContentsMargins(1, 1, 1, 1);
    // Children that leave the background alone show the fill.
    paint_background(this, fill);
    setAutoFillBackground(false);
}

void OutlinedFrame::set_padding(int horizontal, int vertical)
{
    setContentsMargins(1 + horizontal, 1 + vertical, 1 + horizontal, 1 + vertical);
}

void OutlinedFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), fill_);
    painter.setPen(QPen(outline_, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- OutlinedLineEdit ------------------------------------------------------

OutlinedLineEdit::OutlinedLineEdit(QWidget* parent, const QColor& fill, const QColor& outline, const QColor& text)
    : QLineEdit(parent), outline_(outline)
{
    setFrame(false);
    paint(this, fill, text);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void OutlinedLineEdit::set_padding(int left, int top, int right, int bottom)
{
    padding_ = QMargins(left, top, right, bottom);
    const int beside = trailing_ ? trailing_->sizeHint().width() + trailing_gap_ : 0;
    // The outline takes one pixel on each side.
    setTextMargins(1 + left, 1 + top, 1 + right + beside, 1 + bottom);
}

void OutlinedLineEdit::set_trailing(QWidget* control, int gap)
{
    trailing_ = control;
    trailing_gap_ = gap;
    set_padding(padding_.left(), padding_.top(), padding_.right(), padding_.bottom());
    place_trailing();
}

void OutlinedLineEdit::place_trailing()
{
    if (!trailing_)
        return;
    // Where a box layout inside the outline would put it, aligned to the middle.
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    const QSize hint = trailing_->sizeHint();
    const int height = std::min(hint.height(), inside.height());
    trailing_->setGeometry(inside.right() + 1 - trailing_gap_ - hint.width(),
                           inside.top() + (inside.height() - height) / 2, hint.width(), height);
}

void OutlinedLineEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    place_trailing();
}

void OutlinedLineEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(outline_, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- PressLabel --------------------------------------------------------------

PressLabel::PressLabel(QWidget* parent, std::function<void()> command)
    : LocalizedLabel(parent), command_(std::move(command))
{
}

void PressLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && command_) {
        auto command = command_;  // the command may rebuild what holds this label
        command();
        return;
    }
    LocalizedLabel::mousePressEvent(event);
}

// ---- AccentLineEdit --------------------------------------------------------

namespace {

// The style of the input's platform with Qt's own cursor at no width.
class NoCursorStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

AccentLineEdit::AccentLineEdit(QWidget* parent, const QColor& cursor_colour)
    : QLineEdit(parent), cursor_colour_(cursor_colour)
{
    auto* style = new NoCursorStyle();
    style->setParent(this);
    setStyle(style);
    const int flash = QApplication::cursorFlashTime();
    blink_.setInterval(flash > 0 ? flash / 2 : 0);
    connect(&blink_, &QTimer::timeout, this, [this] {
        cursor_shown_ = !cursor_shown_;
        update();
    });
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] { restart_blink(); });
    connect(this, &QLineEdit::textChanged, this, [this] { restart_blink(); });
}

int AccentLineEdit::cursor_x() const
{
    // Qt's cursor rectangle reaches 5 pixels left of the cursor position.
    return cursorRect().left() + 5;
}

void AccentLineEdit::restart_blink()
{
    if (!hasFocus())
        return;
    cursor_shown_ = true;
    if (QApplication::cursorFlashTime() > 0)
        blink_.start();
    update();
}

void AccentLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    restart_blink();
}

void AccentLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    blink_.stop();
    cursor_shown_ = false;
    update();
}

void AccentLineEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (!cursor_shown_ || !hasFocus() || isReadOnly())
        return;
    const QRect around = cursorRect();
    QPainter painter(this);
    painter.fillRect(QRect(cursor_x(), around.top(), 1, around.height()), cursor_colour_);
}

// ---- NoteBox ---------------------------------------------------------------

NoteBox::NoteBox(QWidget* parent, const QString& placeholder, const QColor& text_colour,
                 const QColor& muted_colour)
    : QPlainTextEdit(parent), placeholder_(placeholder), text_colour_(text_colour), muted_colour_(muted_colour)
{
}

void NoteBox::set_text_colour(const QColor& colour)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Text, colour);
    setPalette(pal);
}

void NoteBox::replace_silently(const QString& text)
{
    // setPlainText empties the undo history, so neither the text that goes nor the
    // text that comes can be brought back by undo.
    setPlainText(text);
    document()->clearUndoRedoStacks();
    document()->setModified(false);
    loaded_ = text;
}

QString NoteBox::note_text() const
{
    // Unedited (or edited and undone back): exactly what was put in.
    if (!document()->isModified())
        return loaded_;
    // The document's own text, paragraph breaks as "\n": toPlainText() would also
    // turn no-break spaces into spaces and line separators into line ends.
    QString text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            text += QLatin1Char('\n');
        text += block.text();
    }
    return text;
}

void NoteBox::show_placeholder()
{
    note_placeholder_ = true;
    replace_silently(placeholder_);
    moveCursor(QTextCursor::Start);
    set_text_colour(muted_colour_);
}

void NoteBox::load_text(const QString& text)
{
    replace_silently(text);
    note_placeholder_ = false;
    set_text_colour(text_colour_);
}

void NoteBox::focusInEvent(QFocusEvent* event)
{
    if (note_placeholder_)
        load_text(QString());
    QPlainTextEdit::focusInEvent(event);
}

void NoteBox::dropEvent(QDropEvent* event)
{
    // Text dropped on the box while it shows the placeholder replaces the placeholder;
    // landing inside it, it would be hidden by the flag and lost.
    if (note_placeholder_)
        load_text(QString());
    QPlainTextEdit::dropEvent(event);
    if (!hasFocus() && note_text().trimmed().isEmpty())
        show_placeholder();
}

void NoteBox::set_visible_lines(int lines)
{
    // A line takes what the text layout gives it (leading included, rounded up),
    // which can be a pixel more than the font's line spacing; the view scrolls as
    // soon as its lines are taller than the viewport less one pixel.
    QTextLayout layout(QStringLiteral("Xg"), font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1000);
    layout.endLayout();
    const int line_height = qCeil(line.height());
    setFixedHeight(lines * line_height + 1 + 2 * padding_v_ + 2 * frameWidth());
}

void NoteBox::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The box's own context menu takes the focus for a moment; that is not leaving.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    if (!note_placeholder_ && note_text().trimmed().isEmpty())
        show_placeholder();
}

// ---- Form blocks -------------------------------------------------------------

LocalizedLabel* field_caption(QWidget* parent, const Palette& palette, const QString& text)
{
    auto* label = new LocalizedLabel(text, parent);
    paint(label, palette.PANEL, palette.MUTED);
    label->setFont(ui_font(11, true));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

std::pair<QFrame*, QLineEdit*> form_entry(QWidget* parent, const Palette& palette, const QString& label_text,
                                          bool required)
{
    auto* cell = new QFrame(parent);
    paint_background(cell, palette.PANEL);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(field_caption(cell, palette, required ? label_text + " *" : label_text));
    column->addSpacing(7);

    auto* field = new OutlinedFrame(cell, palette.FIELD, palette.BORDER);
    auto* field_layout = new QVBoxLayout(field);
    field_layout->setContentsMargins(0, 0, 0, 0);
    auto* input = new QLineEdit(field);
    input->setFrame(false);
    // A stored value of any length opens whole: Qt would cut it at 32767 characters,
    // and saving would then store the cut text.
    input->setMaxLength(std::numeric_limits<int>::max());
    paint(input, palette.FIELD, palette.TEXT);
    input->setFont(ui_font(12));
    input->setTextMargins(14, 10, 14, 10);
    input->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_layout->addWidget(input);
    column->addWidget(field);
    return {cell, input};
}

std::pair<QFrame*, NoteBox*> note_input(QWidget* parent, const Palette& palette, bool album)
{
    auto* container = new QFrame(parent);
    paint_background(container, palette.PANEL);
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(field_caption(container, palette, "Personal note (optional)"));
    column->addSpacing(7);

    auto* field = new OutlinedFrame(container, palette.FIELD, palette.BORDER);
    auto* field_layout = new QVBoxLayout(field);
    field_layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new NoteBox(field,
                            translate_for(parent, "e.g. Shelf A, crate 2, or anything you'd like to remember"),
                            palette.TEXT, palette.MUTED);
    box->setFrameShape(QFrame::NoFrame);
    paint(box, palette.FIELD, palette.TEXT);
    box->viewport()->setAutoFillBackground(false);
    box->setFont(ui_font(12));
    // Breaks at spaces, and inside a word only when the word alone is wider than the box.
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setTabChangesFocus(true);
    box->document()->setDocumentMargin(0);
    box->set_padding(12, 10);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->set_visible_lines(3);
    box->setAttribute(Qt::WA_MacShowFocusRect, false);
    box->show_placeholder();
    field_layout->addWidget(box);
    column->addWidget(field);

    if (album) {
        column->addSpacing(7);
        auto* hint = new LocalizedLabel("This note will be saved for every track on the album.", container);
        paint(hint, palette.PANEL, palette.MUTED);
        hint->setFont(ui_font(10));
        hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        hint->setWordWrap(true);
        hint->setMaximumWidth(650);
        column->addWidget(hint);
    }
    return {container, box};
}

QString note_value(const QPlainTextEdit* box)
{
    if (!box)
        return QString();
    if (auto* note = dynamic_cast<const NoteBox*>(box))
        return note->note_placeholder() ? QString() : note->note_text().trimmed();
    return box->toPlainText().trimmed();
}

void set_note_value(QPlainTextEdit* box, const std::optional<QString>& note)
{
    if (!box)
        return;
    const QString text = note.value_or(QString());
    if (auto* note_box = dynamic_cast<NoteBox*>(box)) {
        note_box->load_text(text);
        return;
    }
    box->setPlainText(text);
    // The user's own text, in the colour the box was painted with.
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text, pal.color(QPalette::WindowText));
    box->setPalette(pal);
}

// Reads a tempo as typed: commas count as full stops, a sign and an exponent are
// allowed, "nan" and infinities are numbers (which then fail the range test). The
// whole text must be the number. Nothing when it is not a number.
std::optional<double> read_number(QString text)
{
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression special(QStringLiteral("^([+-]?)(nan|inf|infinity)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (const auto m = special.match(text); m.hasMatch()) {
        if (m.captured(2).compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0)
            return std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        return m.captured(1) == QLatin1String("-") ? -inf : inf;
    }
    static const QRegularExpression decimal(
        QStringLiteral("^([+-]?)([0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE]([+-]?[0-9]+))?$"));
    const auto m = decimal.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const bool negative = m.captured(1) == QLatin1String("-");
    const std::string digits = text.mid(m.capturedLength(1)).toStdString();
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large is infinite, too small is zero: both fail the range test.
        value = m.captured(3).startsWith(QLatin1Char('-')) ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

SearchBox search_box(QWidget* parent, const Palette& p, const QString& name, int icon_size, int padding)
{
    auto* box = new OutlinedFrame(parent, p.FIELD, p.BORDER);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    row->addSpacing(12);
    row->addWidget(colored_label(box, QString::fromUtf8("⌕"), p.FIELD, p.MUTED, ui_font(icon_size)));
    row->addSpacing(6);
    auto* input = new AccentLineEdit(box, p.TEXT);
    input->setObjectName(name);
    input->setFrame(false);
    input->setFont(ui_font(12));
    input->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; padding: %3px 0px; }")
                             .arg(p.FIELD.name(), p.TEXT.name())
                             .arg(padding));
    row->addWidget(input, 1);
    row->addSpacing(12);
    return {box, input};
}

void style_list_table(QTableView* list, const Palette& p, int row_height, bool selection_keeps_text_colour)
{
    list->setFont(ui_font(11));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->setTextElideMode(Qt::ElideRight);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(row_height);
    QHeaderView* header = list->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setFont(ui_font(10, true));
    const QString selected = selection_keeps_text_colour ? QStringLiteral("background: %3;")
                                                         : QStringLiteral("background: %3; color: %2;");
    list->setStyleSheet(
        (QStringLiteral("QTableView { background: %1; color: %2; border: none; outline: none; }"
                        "QTableView::item { padding: 0px 8px; border: none; }"
                        "QTableView::item:selected { ") +
         selected +
         QStringLiteral(" }"
                        "QHeaderView::section { background: %4; color: %5; border: none; padding: 7px 8px 7px 12px; }"))
            .arg(p.FIELD.name(), p.TEXT.name(), p.HOVER.name(), p.PANEL.name(), p.MUTED.name()));
    list->verticalScrollBar()->setStyleSheet(page_scrollbar_style(p, p.FIELD));
}

QLabel* plain_text_label(QWidget* parent, const Palette& colours, const QColor& foreground, const QFont& font,
                         const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    paint(label, colours.BG, foreground);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}
