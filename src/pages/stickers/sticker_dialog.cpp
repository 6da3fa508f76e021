#include "pages/stickers/sticker_dialog.h"

#include "app/app_services.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "app/print_records.h"
#include "pages/stickers/sheet_picture.h"
#include "platform/dialogs.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString sticker_combo_style(const Palette& p)
{
    return QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; padding: 5px 10px; }"
                          "QComboBox:disabled { color: %5; }"
                          "QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: %4;"
                          " selection-color: %2; border: 1px solid %3; }")
        .arg(p.FIELD.name(), p.TEXT.name(), p.BORDER.name(), p.HOVER.name(), p.MUTED.name());
}

QString sticker_spin_style(const Palette& p)
{
    return QStringLiteral("QAbstractSpinBox { background: %1; color: %2; border: 1px solid %3; padding: 4px 4px; "
                          "selection-background-color: %4; selection-color: %2; }"
                          "QAbstractSpinBox:disabled { color: %5; }")
        .arg(p.FIELD.name(), p.TEXT.name(), p.BORDER.name(), p.HOVER.name(), p.MUTED.name());
}

DisplayPreferences::StickerSheet stored_choice(int choice)
{
    switch (choice) {
    case StickerDialog::SheetLetter:
        return DisplayPreferences::StickerSheet::Letter_3x10;
    case StickerDialog::SheetCustom:
        return DisplayPreferences::StickerSheet::Custom;
    default:
        return DisplayPreferences::StickerSheet::A4_3x8;
    }
}

int choice_of(DisplayPreferences::StickerSheet sheet)
{
    switch (sheet) {
    case DisplayPreferences::StickerSheet::Letter_3x10:
        return StickerDialog::SheetLetter;
    case DisplayPreferences::StickerSheet::Custom:
        return StickerDialog::SheetCustom;
    case DisplayPreferences::StickerSheet::A4_3x8:
        break;
    }
    return StickerDialog::SheetA4;
}

} // namespace

StickerDialog::StickerDialog(AppServices& services, Navigator& nav, QWidget* owner,
                             std::vector<std::vector<std::int64_t>> records, const QString& source)
    : QDialog(owner), services_(services), nav_(nav), source_(source)
{
    setObjectName("sticker_dialog");
    setWindowTitle(services_.tr("Print stickers"));
    try {
        records_ = print_records(services_, records);
    } catch (const std::exception& e) {
        services_.dialogs().message(owner, MessageKind::Error, services_.tr("Print stickers"),
                                    QString::fromUtf8(e.what()));
    }
    const DisplayPreferences& display = services_.translator().display();
    custom_ = display.sticker_grid;

    const Palette& p = services_.palette();
    paint(this, p.BG, p.TEXT);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(18);
    auto* column = new QVBoxLayout();
    column->setSpacing(8);
    build_sheet_fields(column);
    build_start_fields(column);
    column->addStretch(1);
    build_outputs(column);
    row->addLayout(column, 1);
    picture_ = new SheetPicture(services_.palette(), this);
    picture_->label_clicked = [this](int slot) { set_start(slot + 1); };
    row->addWidget(picture_, 0, Qt::AlignTop);

    const int choice = choice_of(display.sticker_sheet);
    filling_ = true;
    sheet_field_->setCurrentIndex(choice);
    filling_ = false;
    choose_sheet(choice);
    set_start(display.sticker_start);
}

StickerDialog* StickerDialog::open(AppServices& services, Navigator& nav, QWidget* owner,
                                   std::vector<std::vector<std::int64_t>> records, const QString& source)
{
    auto* dialog = new StickerDialog(services, nav, owner, std::move(records), source);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->QDialog::open();
    return dialog;
}

void StickerDialog::build_sheet_fields(QVBoxLayout* column)
{
    const Palette& p = services_.palette();
    column->addWidget(colored_label(this, "Label sheet", p.BG, p.MUTED, ui_font(10, true)));
    sheet_field_ = new QComboBox(this);
    sheet_field_->setObjectName("sticker_sheet");
    sheet_field_->setFont(ui_font(11));
    sheet_field_->setStyleSheet(sticker_combo_style(p));
    sheet_field_->addItem(services_.tr("A4, 3 × 8 labels of 70 × 37 mm"));
    sheet_field_->addItem(services_.tr("Letter, 3 × 10 labels of 2⅝ × 1 in"));
    sheet_field_->addItem(services_.tr("Custom grid"));
    connect(sheet_field_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!filling_)
            choose_sheet(i);
    });
    column->addWidget(sheet_field_);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    int cell = 0;
    const auto place = [&](const char* caption, QWidget* field) {
        const int r = (cell / 2) * 2;
        const int c = cell % 2;
        grid->addWidget(colored_label(this, caption, p.BG, p.MUTED, ui_font(10, true)), r, c);
        grid->addWidget(field, r + 1, c);
        ++cell;
    };
    const auto spin = [&](const char* name, int max) {
        auto* field = new QSpinBox(this);
        field->setObjectName(name);
        field->setRange(0, max);
        field->setButtonSymbols(QAbstractSpinBox::NoButtons);  // the arrow keys and the wheel step it
        field->setFont(ui_font(11));
        field->setStyleSheet(sticker_spin_style(p));
        connect(field, &QSpinBox::valueChanged, this, [this] {
            if (!filling_)
                refresh();
        });
        return field;
    };
    const auto mm = [&](const char* name) {
        auto* field = new QDoubleSpinBox(this);
        field->setObjectName(name);
        field->setLocale(QLocale::c());
        field->setRange(0, 300);
        field->setDecimals(2);
        field->setSingleStep(0.5);
        field->setSuffix(QStringLiteral(" mm"));
        field->setButtonSymbols(QAbstractSpinBox::NoButtons);
        field->setFont(ui_font(11));
        field->setStyleSheet(sticker_spin_style(p));
        connect(field, &QDoubleSpinBox::valueChanged, this, [this] {
            if (!filling_)
                refresh();
        });
        return field;
    };
    paper_field_ = new QComboBox(this);
    paper_field_->setObjectName("sticker_paper");
    paper_field_->setFont(ui_font(11));
    paper_field_->setStyleSheet(sticker_combo_style(p));
    paper_field_->addItem(QStringLiteral("A4"));
    paper_field_->addItem(QStringLiteral("Letter"));
    connect(paper_field_, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_)
            refresh();
    });
    place("Paper", paper_field_);
    grid->addWidget(new QWidget(this), 1, 1);
    ++cell;
    columns_field_ = spin("sticker_columns", 99);
    rows_field_ = spin("sticker_rows", 99);
    width_field_ = mm("sticker_label_width");
    height_field_ = mm("sticker_label_height");
    left_field_ = mm("sticker_margin_left");
    top_field_ = mm("sticker_margin_top");
    gap_x_field_ = mm("sticker_gap_x");
    gap_y_field_ = mm("sticker_gap_y");
    place("Columns", columns_field_);
    place("Rows", rows_field_);
    place("Label width", width_field_);
    place("Label height", height_field_);
    place("Left margin", left_field_);
    place("Top margin", top_field_);
    place("Gap between columns", gap_x_field_);
    place("Gap between rows", gap_y_field_);
    column->addLayout(grid);
}

void StickerDialog::build_start_fields(QVBoxLayout* column)
{
    const Palette& p = services_.palette();
    column->addSpacing(8);
    column->addWidget(colored_label(this, "Start at label", p.BG, p.MUTED, ui_font(10, true)));
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    const auto spin = [&](const char* name) {
        auto* field = new QSpinBox(this);
        field->setObjectName(name);
        field->setRange(1, 1);
        field->setButtonSymbols(QAbstractSpinBox::NoButtons);
        field->setAlignment(Qt::AlignCenter);
        field->setFixedWidth(64);
        field->setFont(ui_font(11));
        field->setStyleSheet(sticker_spin_style(p));
        return field;
    };
    start_row_field_ = spin("sticker_start_row");
    start_column_field_ = spin("sticker_start_column");
    start_number_field_ = spin("sticker_start_number");
    row->addWidget(colored_label(this, "Row", p.BG, p.TEXT, ui_font(11)));
    row->addWidget(start_row_field_);
    row->addWidget(colored_label(this, "Column", p.BG, p.TEXT, ui_font(11)));
    row->addWidget(start_column_field_);
    row->addWidget(colored_label(this, "or number", p.BG, p.TEXT, ui_font(11)));
    row->addWidget(start_number_field_);
    row->addStretch(1);
    column->addLayout(row);
    connect(start_number_field_, &QSpinBox::valueChanged, this, [this](int n) {
        if (!filling_)
            set_start(n);
    });
    const auto by_place = [this] {
        if (!filling_)
            set_start((start_row_field_->value() - 1) * std::max(1, columns_field_->value()) +
                      start_column_field_->value());
    };
    connect(start_row_field_, &QSpinBox::valueChanged, this, by_place);
    connect(start_column_field_, &QSpinBox::valueChanged, this, by_place);
    column->addWidget(colored_label(this, "Labels before it are left empty, so a partly used sheet can be used up.",
                                    p.BG, p.MUTED, ui_font(10)));
}

void StickerDialog::build_outputs(QVBoxLayout* column)
{
    const Palette& p = services_.palette();
    count_ = colored_label(this, QString(), p.BG, p.TEXT, ui_font(11, true));
    count_->setObjectName("sticker_count");
    column->addWidget(count_);
    problem_ = colored_label(this, QString(), p.BG, p.RED, ui_font(10, true));
    problem_->setObjectName("sticker_problem");
    problem_->setWordWrap(true);
    problem_->hide();
    column->addWidget(problem_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    QFrame* pdf = nav_.action(this, "Save as PDF…", [this] { send(PrintTarget::PdfFile); });
    pdf->setObjectName("sticker_save_pdf");
    QFrame* preview = nav_.action(this, "Preview…", [this] { send(PrintTarget::Preview); });
    preview->setObjectName("sticker_preview");
    QFrame* printer = nav_.action(this, "Print…", [this] { send(PrintTarget::Printer); }, true);
    printer->setObjectName("sticker_print");
    outputs_ = {pdf, preview, printer};
    buttons->addWidget(pdf);
    buttons->addWidget(preview);
    buttons->addStretch(1);
    buttons->addWidget(nav_.action(this, "Close", [this] { reject(); }));
    buttons->addWidget(printer);
    column->addLayout(buttons);
}

void StickerDialog::choose_sheet(int choice)
{
    if (sheet_field_->currentIndex() != choice) {
        filling_ = true;
        sheet_field_->setCurrentIndex(choice);
        filling_ = false;
    }
    if (choice == SheetLetter)
        show_grid(print::letter_3x10(), false);
    else if (choice == SheetCustom)
        show_grid(custom_, true);
    else
        show_grid(print::a4_3x8(), false);
    refresh();
}

void StickerDialog::show_grid(const print::LabelGrid& grid, bool editable)
{
    filling_ = true;
    paper_field_->setCurrentIndex(grid.paper == print::Paper::Letter ? 1 : 0);
    columns_field_->setValue(grid.columns);
    rows_field_->setValue(grid.rows);
    width_field_->setValue(grid.label_width);
    height_field_->setValue(grid.label_height);
    left_field_->setValue(grid.margin_left);
    top_field_->setValue(grid.margin_top);
    gap_x_field_->setValue(grid.gap_x);
    gap_y_field_->setValue(grid.gap_y);
    for (QWidget* field : std::initializer_list<QWidget*>{paper_field_, columns_field_, rows_field_, width_field_,
                                                          height_field_, left_field_, top_field_, gap_x_field_,
                                                          gap_y_field_})
        field->setEnabled(editable);
    filling_ = false;
}

print::LabelGrid StickerDialog::grid_from_fields() const
{
    const int choice = sheet_field_->currentIndex();
    if (choice == SheetA4)
        return print::a4_3x8();
    if (choice == SheetLetter)
        return print::letter_3x10();
    print::LabelGrid grid;
    grid.paper = paper_field_->currentIndex() == 1 ? print::Paper::Letter : print::Paper::A4;
    grid.columns = columns_field_->value();
    grid.rows = rows_field_->value();
    grid.label_width = width_field_->value();
    grid.label_height = height_field_->value();
    grid.margin_left = left_field_->value();
    grid.margin_top = top_field_->value();
    grid.gap_x = gap_x_field_->value();
    grid.gap_y = gap_y_field_->value();
    return grid;
}

void StickerDialog::set_start(int number)
{
    const print::LabelGrid grid = grid_from_fields();
    const int capacity = std::max(1, grid.columns) * std::max(1, grid.rows);
    start_ = std::clamp(number, 1, capacity) - 1;
    refresh();
}

std::optional<print::StickerSheet> StickerDialog::sheet() const
{
    try {
        return print::StickerSheet(grid_from_fields(), start_, records_, texts());
    } catch (const print::SheetError&) {
        return std::nullopt;
    }
}

QString StickerDialog::sheet_error_text(print::SheetError::Code code) const
{
    using Code = print::SheetError::Code;
    switch (code) {
    case Code::NoColumns:
        return services_.tr("A label sheet needs at least one column.");
    case Code::NoRows:
        return services_.tr("A label sheet needs at least one row.");
    case Code::TooManyLabels:
        return services_.tr("A label sheet has at most 40 columns and 40 rows.");
    case Code::LabelTooSmall:
        return services_.tr("A label is at least 20 mm wide and 10 mm high.");
    case Code::NegativeSpace:
        return services_.tr("Margins and gaps cannot be negative.");
    case Code::TooWide:
        return services_.tr("The labels do not fit across the paper.");
    case Code::TooTall:
        return services_.tr("The labels do not fit down the paper.");
    case Code::StartPastSheet:
        break;
    }
    return services_.tr("The start position is not on the sheet.");
}

print::StickerTexts StickerDialog::texts() const
{
    print::StickerTexts t;
    t.title = services_.tr(t.title);
    if (!source_.trimmed().isEmpty())
        t.title += QStringLiteral(" — ") + source_.trimmed();
    t.position = services_.tr(t.position);
    t.tempo = services_.tr(t.tempo);
    t.key = services_.tr(t.key);
    t.speed = services_.tr(t.speed);
    t.mixed = services_.tr(t.mixed);
    return t;
}

void StickerDialog::refresh()
{
    const print::LabelGrid grid = grid_from_fields();
    if (sheet_field_->currentIndex() == SheetCustom)
        custom_ = grid;
    std::optional<print::SheetError::Code> problem;
    try {
        print::check_grid(grid);
    } catch (const print::SheetError& e) {
        problem = e.code();
    }
    const int columns = std::max(1, grid.columns);
    const int rows = std::max(1, grid.rows);
    if (!problem)
        start_ = std::min(start_, grid.capacity() - 1);
    filling_ = true;
    start_row_field_->setRange(1, rows);
    start_column_field_->setRange(1, columns);
    start_number_field_->setRange(1, columns * rows);
    start_row_field_->setValue(start_ / columns + 1);
    start_column_field_->setValue(start_ % columns + 1);
    start_number_field_->setValue(start_ + 1);
    filling_ = false;

    const int stickers = static_cast<int>(records_.size());
    picture_->show_sheet(problem ? std::nullopt : std::optional<print::LabelGrid>(grid), grid.paper, start_, stickers);
    problem_->setVisible(problem.has_value());
    problem_->setText(problem ? sheet_error_text(*problem) : QString());
    if (!problem) {
        const int sheets = (start_ + stickers + grid.capacity() - 1) / grid.capacity();
        count_->setText(services_.tr("Stickers: {stickers} · Sheets: {sheets}")
                            .replace(QLatin1String("{stickers}"), QString::number(stickers))
                            .replace(QLatin1String("{sheets}"), QString::number(std::max(1, sheets))));
    } else {
        count_->setText(QString());
    }
    for (QWidget* output : outputs_)
        output->setEnabled(!problem && stickers > 0);
}

void StickerDialog::remember()
{
    DisplayPreferences display = services_.translator().display();
    display.sticker_sheet = stored_choice(sheet_field_->currentIndex());
    try {
        print::check_grid(custom_);
        display.sticker_grid = custom_;
    } catch (const print::SheetError&) {
        // A custom grid being typed that does not fit yet keeps the one last stored.
    }
    display.sticker_start = start_ + 1;
    if (!(display == services_.translator().display()))
        services_.change_display(display, this, services_.tr("Print stickers"));
}

bool StickerDialog::send(PrintTarget target)
{
    const std::optional<print::StickerSheet> document = sheet();
    if (!document || records_.empty())
        return false;
    remember();
    return send_document(services_, this, *document, target, pdf_file_name(document->title()));
}
