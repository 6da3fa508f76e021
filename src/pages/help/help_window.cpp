// The help window.

#include "pages/help/help_window.h"

#include "app/app_services.h"
#include "app/i18n/help_content.h"
#include "app/i18n/localized_label.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "platform/url_opener.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QVBoxLayout>

namespace {

// Pixels of the text view's layout.
constexpr int PADDING_ACROSS = 16;
constexpr int PADDING_DOWN = 14;
constexpr int LINE_GAP = 4;         // between the wrapped lines of one paragraph
constexpr int PARAGRAPH_GAP = 9;    // after each paragraph
constexpr int HEADING_ABOVE = 10;   // above a section or warning heading

}  // namespace

HelpWindow::HelpWindow(AppServices& services, Navigator& nav, const HelpPage& record)
    : QWidget(nav.main_window(), Qt::Window), services_(services), nav_(nav)
{
    setObjectName("help_window");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(services_.tr("Help") + QString::fromUtf8(" — ") + services_.tr(record.name));
    resize(730, 620);
    setMinimumSize(540, 400);
    paint(this, services_.palette().BG, services_.palette().TEXT);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    build_header(column, record);
    build_text_panel(column, record);
    build_link_buttons(column, record);
}

// The title, and Close at the right.
void HelpWindow::build_header(QVBoxLayout* column, const HelpPage& record)
{
    const Palette& colours = services_.palette();
    auto* header = new QHBoxLayout();
    header->setContentsMargins(22, 20, 22, 12);
    header->setSpacing(12);
    auto* title_label = new LocalizedLabel(record.title, this);
    title_label->setObjectName("help_title");
    paint(title_label, colours.BG, colours.TEXT);
    title_label->setFont(ui_font(20, true));
    title_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->addWidget(title_label, 1);
    QFrame* close_button = nav_.action(this, "Close", [this] { close(); });
    close_button->setObjectName("help_close");
    header->addWidget(close_button, 0, Qt::AlignVCenter);
    column->addLayout(header);
    title_ = title_label;
}

// The panel with the text view and its scroll bar; it takes all the remaining space.
void HelpWindow::build_text_panel(QVBoxLayout* column, const HelpPage& record)
{
    const Palette& colours = services_.palette();
    auto* panel_row = new QHBoxLayout();
    panel_row->setContentsMargins(22, 0, 22, 12);
    auto* panel = new QFrame(this);
    panel->setObjectName("help_panel");
    paint_background(panel, colours.PANEL);
    auto* panel_layout = new QHBoxLayout(panel);
    panel_layout->setContentsMargins(0, 0, 0, 0);
    panel_layout->setSpacing(0);

    auto* view = new QTextEdit(panel);
    view->setObjectName("help_text");
    view->setFrameShape(QFrame::NoFrame);
    view->setAttribute(Qt::WA_MacShowFocusRect, false);
    paint(view, colours.PANEL, colours.TEXT);
    paint(view->viewport(), colours.PANEL, colours.TEXT);
    view->setFont(ui_font(12));
    view->setLineWrapMode(QTextEdit::WidgetWidth);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setAcceptRichText(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->verticalScrollBar()->setStyleSheet(page_scrollbar_style(colours, colours.PANEL));
    panel_layout->addWidget(view, 1);
    panel_row->addWidget(panel, 1);
    column->addLayout(panel_row, 1);
    text_ = view;

    fill(record);
    // Selectable and copyable, never editable; no caret, and the text shown from its start.
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    view->moveCursor(QTextCursor::Start);
}

// One button per link, left to right.
void HelpWindow::build_link_buttons(QVBoxLayout* column, const HelpPage& record)
{
    auto* links = new QHBoxLayout();
    links->setContentsMargins(22, 0, 22, 20);
    links->setSpacing(10);
    for (const HelpLink& link : record.links) {
        const std::string address = link.address.toStdString();
        QFrame* button = nav_.action(this, services_.tr(link.caption), [opener = services_.env().url_opener, address] {
            if (opener)
                opener->open_url(address);
        });
        button->setObjectName("help_link");
        links->addWidget(button);
    }
    links->addStretch(1);
    column->addLayout(links);
}

void HelpWindow::fill(const HelpPage& record)
{
    const Palette& colours = services_.palette();
    QTextDocument* document = text_->document();
    document->setDefaultFont(ui_font(12));
    document->setUndoRedoEnabled(false);
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setLeftMargin(PADDING_ACROSS);
    frame.setRightMargin(PADDING_ACROSS);
    frame.setTopMargin(PADDING_DOWN);
    frame.setBottomMargin(PADDING_DOWN);
    document->rootFrame()->setFrameFormat(frame);

    QTextBlockFormat paragraph;
    paragraph.setLineHeight(LINE_GAP, QTextBlockFormat::LineDistanceHeight);
    paragraph.setBottomMargin(PARAGRAPH_GAP);
    QTextBlockFormat heading = paragraph;
    heading.setTopMargin(HEADING_ABOVE);

    QTextCharFormat plain;
    plain.setFont(ui_font(12));
    plain.setForeground(colours.TEXT);
    QTextCharFormat section = plain;
    section.setFont(ui_font(13, true));
    QTextCharFormat warning = plain;
    warning.setFont(ui_font(12, true));
    warning.setForeground(colours.RED);

    // Each line break starts a new, unstyled paragraph; a styled piece styles the
    // paragraph it begins in. Text is inserted as it is: no markup is read.
    QTextCursor cursor(document);
    auto add = [&cursor, &paragraph, &plain](const QString& piece, const QTextBlockFormat& block,
                                           const QTextCharFormat& chars) {
        cursor.setBlockFormat(block);
        const QStringList lines = piece.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock(paragraph, plain);
            if (!lines[i].isEmpty())
                cursor.insertText(lines[i], chars);
        }
    };
    cursor.setBlockCharFormat(plain);
    add(record.intro + "\n\n", paragraph, plain);
    for (const HelpSection& s : record.sections) {
        const bool warns = is_warning_heading(s.heading);
        add(s.heading + "\n", heading, warns ? warning : section);
        add(s.body + "\n\n", paragraph, plain);
    }
}
