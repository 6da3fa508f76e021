#include "app/list_print_dialog.h"

#include "app/app_services.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "app/print_output.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QString paper_combo_style(const Palette& p)
{
    return QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; padding: 5px 10px; }"
                          "QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: %4;"
                          " selection-color: %2; border: 1px solid %3; }")
        .arg(p.FIELD.name(), p.TEXT.name(), p.BORDER.name(), p.HOVER.name());
}

} // namespace

ListPrintDialog::ListPrintDialog(AppServices& services, Navigator& nav, QWidget* owner,
                                 std::shared_ptr<const print::ListContent> content)
    : QDialog(owner), services_(services), content_(std::move(content))
{
    setObjectName("list_print_dialog");
    setWindowTitle(services_.tr("Print list…"));
    const Palette& p = services_.palette();
    paint(this, p.BG, p.TEXT);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    auto* title = colored_label(this, QString(), p.BG, p.TEXT, ui_font(13, true));
    title->setObjectName("list_print_title");
    // A long name is shortened; the list prints it whole as far as the page allows.
    title->setText(QFontMetrics(title->font()).elidedText(print::printable_line(content_->title, 300),
                                                          Qt::ElideRight, 420));
    column->addWidget(title);
    auto* count = colored_label(this, QString(), p.BG, p.MUTED, ui_font(10));
    count->setObjectName("list_print_count");
    count->setText(content_->count);
    column->addWidget(count);

    auto* paper_row = new QHBoxLayout();
    paper_row->setSpacing(10);
    paper_row->addWidget(colored_label(this, "Paper", p.BG, p.MUTED, ui_font(10, true)), 0, Qt::AlignVCenter);
    paper_ = new QComboBox(this);
    paper_->setObjectName("list_paper");
    paper_->setFont(ui_font(11));
    paper_->setStyleSheet(paper_combo_style(p));
    paper_->addItem(services_.tr("A4 (210 × 297 mm)"));
    paper_->addItem(services_.tr("Letter (8.5 × 11 in)"));
    paper_->setCurrentIndex(services_.translator().display().list_paper == print::Paper::Letter ? 1 : 0);
    connect(paper_, &QComboBox::currentIndexChanged, this, [this](int index) { choose_paper(index); });
    paper_row->addWidget(paper_, 0, Qt::AlignVCenter);
    paper_row->addStretch(1);
    column->addLayout(paper_row);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addWidget(nav.action(this, "Close", [this] { reject(); }));
    buttons->addStretch(1);
    buttons->addWidget(nav.action(this, "Save as PDF…", [this] { save_pdf(); }));
    buttons->addWidget(nav.action(this, "Preview…", [this] { preview(); }));
    buttons->addWidget(nav.action(this, "Print…", [this] { print(); }, true));
    column->addLayout(buttons);
}

ListPrintDialog* ListPrintDialog::open(AppServices& services, Navigator& nav, QWidget* owner,
                                       std::shared_ptr<const print::ListContent> content, QObject* source)
{
    auto* dialog = new ListPrintDialog(services, nav, owner, std::move(content));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (source != nullptr) {
        // The list belongs to the page it came from: leaving the page closes the dialog
        // and stops a file or print job it is writing.
        QPointer<ListPrintDialog> open_dialog(dialog);
        QObject::connect(source, &QObject::destroyed, dialog, [open_dialog] {
            if (open_dialog) {
                open_dialog->deleteLater();
            }
        });
    }
    dialog->QDialog::open();
    return dialog;
}

print::Paper ListPrintDialog::paper() const
{
    return paper_->currentIndex() == 1 ? print::Paper::Letter : print::Paper::A4;
}

void ListPrintDialog::choose_paper(int index)
{
    DisplayPreferences display = services_.translator().display();
    display.list_paper = index == 1 ? print::Paper::Letter : print::Paper::A4;
    if (display != services_.translator().display()) {
        services_.change_display(display, this, services_.tr("Print list…"));
    }
}

bool ListPrintDialog::send(int target)
{
    if (busy_) {
        return false;  // one output at a time
    }
    auto document = std::make_shared<const print::ListDocument>(content_, paper());
    const auto where = static_cast<PrintTarget>(target);
    QPointer<ListPrintDialog> self(this);
    busy_ = true;
    const bool started = send_document(services_, this, document, where, pdf_file_name(document->title()),
                                       [self, where](bool sent) {
                                           if (!self) {
                                               return;
                                           }
                                           self->busy_ = false;
                                           if (sent && where != PrintTarget::Preview) {
                                               self->accept();
                                           }
                                       });
    if (!started && self) {
        busy_ = false;
    }
    return started;
}

bool ListPrintDialog::save_pdf()
{
    return send(static_cast<int>(PrintTarget::PdfFile));
}

bool ListPrintDialog::preview()
{
    return send(static_cast<int>(PrintTarget::Preview));
}

bool ListPrintDialog::print()
{
    return send(static_cast<int>(PrintTarget::Printer));
}
