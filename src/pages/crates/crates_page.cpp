#include "pages/crates/crates_page.h"

#include "app/wrapping_row.h"
#include "app/collection_sheet.h"
#include "app/sheet_export.h"

#include "app/app_services.h"
#include "app/list_print_dialog.h"
#include "app/print_lists.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/key_field.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "pages/crates/crate_label.h"
#include "platform/dialogs.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

const char* const DATE_FORMAT = "yyyy-MM-dd";

QString list_style(const Palette& p, const char* view)
{
    return QStringLiteral("%6 { background: %1; color: %2; border: none; outline: none; }"
                          "%6::item { padding: 6px 8px; border: none; }"
                          "%6::item:selected { background: %3; color: %2; }"
                          "QHeaderView::section { background: %4; color: %5; border: none; padding: 7px 8px; }")
        .arg(p.FIELD.name(), p.TEXT.name(), p.HOVER.name(), p.PANEL.name(), p.MUTED.name(), QLatin1String(view));
}

// The bag's date in the date field: YYYY-MM-DD, or an unreadable one as it is stored,
// its start only (a field holds a line).
QString shown_date(const Crate& crate)
{
    if (crate.bag_date)
        return crate.bag_date->toString(DATE_FORMAT);
    QString text = crate.bag_date_text.left(64);
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return text;
}

QString tempo_text(const std::vector<std::optional<double>>& tempos)
{
    QStringList parts;
    for (const auto& t : tempos)
        if (t)
            parts << QString::number(*t, 'f', (*t == static_cast<int>(*t)) ? 0 : 1);
    parts.removeDuplicates();
    return parts.join(QStringLiteral(", "));
}

}  // namespace

void CrateTitle::set_full_text(const QString& text)
{
    full_ = text;
    elide();
    updateGeometry();
}

QSize CrateTitle::sizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QSize CrateTitle::minimumSizeHint() const
{
    return sizeHint();
}

void CrateTitle::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void CrateTitle::elide()
{
    // The name is shown as it is, never looked up as an interface text: QLabel's own setText.
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, contentsRect().width()));
    if (shown != text())
        QLabel::setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}

void CrateRecordsView::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    lay_out_columns();
}

void CrateRecordsView::lay_out_columns()
{
    using C = CratesPage;
    QHeaderView* head = header();
    const QFontMetrics metrics(font());
    const int padding = 18;  // the items' and the header's padding, either side
    const int chars = metrics.averageCharWidth();
    int fixed = 0;
    for (int c : {C::ColPacked, C::ColReturned})
        if (!isColumnHidden(c))
            fixed += TICK_WIDTH;  // shown for a bag only
    for (int c : {C::ColBpm, C::ColKey}) {
        const int caption = QFontMetrics(head->font()).horizontalAdvance(headerItem()->text(c)) + padding;
        const int width = std::min(std::max({caption, sizeHintForColumn(c), chars * 4 + padding}), chars * 14 + padding);
        head->resizeSection(c, width);
        fixed += width;
    }
    head->resizeSection(C::ColPacked, TICK_WIDTH);
    head->resizeSection(C::ColReturned, TICK_WIDTH);
    const int least = chars * 12 + padding;
    const int room = std::max(0, viewport()->width() - fixed);
    // The location at least its title's width (a few characters in either language).
    const int location_least = std::max(chars * 6, QFontMetrics(head->font()).horizontalAdvance(headerItem()->text(C::ColLocation))) + padding;
    const int location = std::max(location_least, room / 4);
    const int text = std::max(least, (room - location) / 2);
    head->resizeSection(C::ColArtist, text);
    head->resizeSection(C::ColAlbum, text);
    head->resizeSection(C::ColLocation, std::max(location_least, room - 2 * text));
}

void CrateRecordsView::dropEvent(QDropEvent* event)
{
    // The store keeps the order: the view is read again afterwards, so nothing is moved here.
    const QList<QTreeWidgetItem*> dragged = selectedItems();
    if (event->source() != this || dragged.size() != 1 || !moved) {
        event->ignore();
        return;
    }
    const int from = indexOfTopLevelItem(dragged.front());
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    int to = target ? indexOfTopLevelItem(target) : topLevelItemCount() - 1;
    if (target && dropIndicatorPosition() == QAbstractItemView::BelowItem)
        ++to;
    if (to > from)
        --to;  // the place counted once the dragged row is out of the list
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (to != from)
        moved(from, to);
}

CratesPage::CratesPage(AppServices& services, Navigator& nav, QWidget* parent)
    : QWidget(parent), services_(services), nav_(nav)
{
    const Palette& p = services_.palette();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(32, 0, 32, 20);
    row->setSpacing(20);

    // The crates.
    auto* left_panel = new OutlinedFrame(this, p.PANEL, p.BORDER);
    left_panel->setObjectName("crates_panel");
    left_panel->set_padding(15, 15);
    // Narrower in a small window, so that the chosen crate's columns keep their room.
    left_panel->setMinimumWidth(224);
    left_panel->setMaximumWidth(320);
    left_panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* left = new QVBoxLayout(left_panel);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(10);
    left->addWidget(field_caption(left_panel, p, "CRATES"));
    crate_list_ = new QListWidget(left_panel);
    crate_list_->setObjectName("crate_list");
    crate_list_->setFont(ui_font(11));
    crate_list_->setFrameShape(QFrame::NoFrame);
    crate_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // a long name is cut with "…"
    crate_list_->setStyleSheet(list_style(p, "QListWidget"));
    crate_list_->verticalScrollBar()->setStyleSheet(page_scrollbar_style(p, p.FIELD));
    left->addWidget(crate_list_, 1);
    // New crate… above Rename… and Delete…, which fits the panel at its narrowest.
    auto* new_row = new QHBoxLayout();
    new_row->addWidget(nav_.action(left_panel, "New crate…", [this] { new_crate(); }, true));
    new_row->addStretch(1);
    left->addLayout(new_row);
    auto* crate_buttons = new QHBoxLayout();
    crate_buttons->setSpacing(8);
    crate_buttons->addWidget(nav_.action(left_panel, "Rename…", [this] { rename_crate(); }));
    crate_buttons->addWidget(nav_.action(left_panel, "Delete…", [this] { delete_crate(); }));
    crate_buttons->addStretch(1);
    left->addLayout(crate_buttons);
    row->addWidget(left_panel, 2);

    // The chosen crate.
    auto* right_panel = new OutlinedFrame(this, p.PANEL, p.BORDER);
    right_panel->setObjectName("crate_panel");
    right_panel->set_padding(15, 15);
    auto* right = new QVBoxLayout(right_panel);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(10);
    // The title on a line of its own, the gig date below it: at the smallest window the
    // title keeps the panel's width and the date field stays inside the panel.
    crate_title_ = new CrateTitle(right_panel);
    crate_title_->setObjectName("crate_title");
    crate_title_->setFont(ui_font(15, true));
    crate_title_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; }").arg(p.PANEL.name(), p.TEXT.name()));
    right->addWidget(crate_title_);
    auto* date_row = new QHBoxLayout();
    date_row->setSpacing(12);
    LocalizedLabel* date_caption = colored_label(right_panel, "Gig date (bag)", p.PANEL, p.MUTED, ui_font(10, true));
    date_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    date_row->addWidget(date_caption);
    date_field_ = new QLineEdit(right_panel);
    date_field_->setObjectName("bag_date");
    date_field_->setPlaceholderText(services_.tr("YYYY-MM-DD"));
    date_field_->setFixedWidth(120);
    date_field_->setFont(ui_font(11));
    date_field_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; padding: 5px 8px; }")
                                   .arg(p.FIELD.name(), p.TEXT.name(), p.BORDER.name()));
    connect(date_field_, &QLineEdit::editingFinished, this, [this] { apply_bag_date(); });
    date_row->addWidget(date_field_);
    date_row->addStretch(1);
    right->addLayout(date_row);

    records_ = new CrateRecordsView(right_panel);
    records_->setObjectName("crate_records");
    records_->setColumnCount(ColumnCount);
    // The ticks' columns are narrow: a mark for a title, the words in its tooltip.
    records_->setHeaderLabels({QString::fromUtf8("✓"), QString::fromUtf8("↩"), services_.tr("Artist"),
                               services_.tr("Album"), services_.tr("Location"), services_.tr("BPM"),
                               services_.tr(KEY_CAPTION)});
    records_->headerItem()->setToolTip(ColPacked, services_.tr("Packed"));
    records_->headerItem()->setToolTip(ColReturned, services_.tr("Back on the shelf"));
    records_->headerItem()->setTextAlignment(ColPacked, Qt::AlignCenter);
    records_->headerItem()->setTextAlignment(ColReturned, Qt::AlignCenter);
    records_->setRootIsDecorated(false);
    records_->setFont(ui_font(11));
    records_->setFrameShape(QFrame::NoFrame);
    records_->setSelectionMode(QAbstractItemView::SingleSelection);
    records_->setDragDropMode(QAbstractItemView::InternalMove);
    records_->setDefaultDropAction(Qt::MoveAction);
    records_->setStyleSheet(list_style(p, "QTreeWidget"));
    records_->verticalScrollBar()->setStyleSheet(page_scrollbar_style(p, p.FIELD));
    QHeaderView* header = records_->header();
    header->setSectionsMovable(false);
    header->setFont(ui_font(10, true));
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(CrateRecordsView::TICK_WIDTH);
    header->setSectionResizeMode(QHeaderView::Fixed);  // laid out by the view for its width
    records_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    records_->horizontalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:horizontal { background: %1; height: 10px; margin: 0; border: none; }"
                       "QScrollBar::handle:horizontal { background: %2; min-width: 30px; border-radius: 4px; }"
                       "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
                       "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
            .arg(p.FIELD.name(), p.BORDER.name()));
    records_->moved = [this](int from, int to) { move_record(from, to); };
    connect(records_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (filling_ || (column != ColPacked && column != ColReturned))
            return;
        set_tick(records_->indexOfTopLevelItem(item), column == ColReturned, item->checkState(column) == Qt::Checked);
    });
    // Keyboard users move a record with Ctrl+Up and Ctrl+Down as with the buttons.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), records_, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, this, [this] { move_selected(-1); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), records_, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, this, [this] { move_selected(1); });
    right->addWidget(records_, 1);

    count_ = colored_label(right_panel, QString(), p.PANEL, p.TEXT, ui_font(11, true));
    count_->setObjectName("crate_count");
    right->addWidget(count_);
    out_ = colored_label(right_panel, QString(), p.PANEL, p.RED, ui_font(11, true));
    out_->setObjectName("bag_out");
    right->addWidget(out_);

    // The record's buttons, then on a row of their own what goes out of the crate; each
    // row wraps when the panel is narrow, so every caption stays whole in both languages.
    auto* record_buttons = new WrappingRow(8);
    record_buttons->addWidget(nav_.action(right_panel, "Move up", [this] { move_selected(-1); }));
    record_buttons->addWidget(nav_.action(right_panel, "Move down", [this] { move_selected(1); }));
    record_buttons->addWidget(nav_.action(right_panel, "Remove from crate", [this] { remove_selected(); }));
    right->addLayout(record_buttons);
    auto* output_buttons = new WrappingRow(8);
    print_button_ = nav_.action(right_panel, "Print list…", [this] { print_list(); });
    print_button_->setObjectName("crate_print_list");
    output_buttons->addWidget(print_button_);
    QFrame* stickers = nav_.action(right_panel, "Print stickers…", [this] { print_stickers(); });
    stickers->setObjectName("crate_print_stickers");
    output_buttons->addWidget(stickers);
    QFrame* sheet = nav_.action(right_panel, "Export as CSV…", [this] { export_chosen_crate(); });
    sheet->setObjectName("crate_export_csv");
    output_buttons->addWidget(sheet);
    right->addLayout(output_buttons);
    row->addWidget(right_panel, 5);

    connect(crate_list_, &QListWidget::currentRowChanged, this, [this](int r) {
        if (filling_ || r < 0 || r >= static_cast<int>(crates_.size()))
            return;
        chosen_ = crates_[static_cast<std::size_t>(r)].id;
        show_records();
    });
    reload();
}

void CratesPage::export_chosen_crate()
{
    if (!chosen_)
        return;
    QString name;
    for (const Crate& crate : crates_)
        if (crate.id == *chosen_)
            name = crate.name;
    export_sheet(services_, nav_, sheet::crate_tracks(shown_), name);
}

void CratesPage::failed(const QString& title, const std::exception& e)
{
    services_.dialogs().message(nav_.main_window(), MessageKind::Error, services_.tr(title), QString::fromUtf8(e.what()));
}

void CratesPage::reload(std::optional<std::int64_t> select)
{
    crates_.clear();
    if (services_.collection().is_open()) {
        try {
            crates_ = services_.collection().crates().crates();
        } catch (const std::exception& e) {
            failed("Crates", e);
        }
    }
    if (select)
        chosen_ = select;
    auto at = std::find_if(crates_.begin(), crates_.end(), [this](const Crate& c) { return chosen_ && c.id == *chosen_; });
    if (at == crates_.end())
        at = crates_.begin();
    chosen_ = at == crates_.end() ? std::nullopt : std::optional<std::int64_t>(at->id);
    filling_ = true;
    crate_list_->clear();
    for (const Crate& c : crates_) {
        QString text = crate_label_isolated(services_, c.name);
        if (c.bag_date)
            text += QStringLiteral("  · ") + services_.tr("bag") + QLatin1Char(' ') + c.bag_date->toString(DATE_FORMAT);
        else if (c.is_bag())
            text += QStringLiteral("  · ") + services_.tr("bag");  // its date unreadable
        crate_list_->addItem(text);
        crate_list_->item(crate_list_->count() - 1)->setToolTip(text);
    }
    if (chosen_)
        crate_list_->setCurrentRow(static_cast<int>(at - crates_.begin()));
    filling_ = false;
    show_records();
}

void CratesPage::choose_crate(std::int64_t crate_id)
{
    reload(crate_id);
}

void CratesPage::show_records()
{
    shown_.clear();
    bag_ = false;
    const Crate* crate = nullptr;
    for (const Crate& c : crates_)
        if (chosen_ && c.id == *chosen_)
            crate = &c;
    std::vector<CrateRecord> out;
    if (crate) {
        bag_ = crate->is_bag();
        try {
            CrateStore store = services_.collection().crates();
            shown_ = bag_ ? store.pull_list(crate->id) : store.records(crate->id);
        } catch (const std::exception& e) {
            failed("Crates", e);
        }
    }
    crate_title_->set_full_text(crate ? crate_label(services_, crate->name)
                                      : services_.tr("No crate yet: make one with New crate…"));
    // As the date field: only with a crate to print.
    date_field_->setEnabled(crate != nullptr);
    print_button_->setEnabled(crate != nullptr);
    date_field_->setText(crate ? shown_date(*crate) : QString());

    filling_ = true;
    records_->clear();
    records_->setColumnHidden(ColPacked, !bag_);
    records_->setColumnHidden(ColReturned, !bag_);
    // A pull list is in shelf order: it is not reordered by hand.
    records_->setDragDropMode(bag_ ? QAbstractItemView::NoDragDrop : QAbstractItemView::InternalMove);
    int out_count = 0;
    for (const CrateRecord& r : shown_) {
        auto* item = new QTreeWidgetItem();
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (bag_ ? Qt::ItemIsUserCheckable : Qt::ItemIsDragEnabled));
        item->setText(ColArtist, one_line(r.artist));
        item->setText(ColAlbum, one_line(r.album));
        QString location = r.unplaced() ? services_.tr("no location") : one_line(r.location);
        if (r.mixed_locations)
            location += QStringLiteral(" (") + services_.tr("mixed") + QLatin1Char(')');
        item->setText(ColLocation, location);
        if (r.unplaced())
            item->setForeground(ColLocation, services_.palette().RED);
        item->setText(ColBpm, tempo_text(r.tempos));
        QStringList keys;
        for (const auto& k : r.keys)
            if (k)
                keys << services_.key_name(k);
        keys.removeDuplicates();
        item->setText(ColKey, keys.join(QStringLiteral(", ")));
        if (bag_) {
            item->setCheckState(ColPacked, r.packed ? Qt::Checked : Qt::Unchecked);
            item->setCheckState(ColReturned, r.returned ? Qt::Checked : Qt::Unchecked);
        }
        if (r.packed && !r.returned)
            ++out_count;
        records_->addTopLevelItem(item);
    }
    filling_ = false;
    records_->lay_out_columns();  // the tempos' and keys' widths follow the rows

    const int n = static_cast<int>(shown_.size());
    QString count = n == 1 ? services_.tr("1 record") : services_.tr("%1 records").arg(n);
    if (bag_) {
        const BagLoad load = bag_load(n, services_.translator().display().record_weight_kg);
        QString weight = QString::number(load.kilograms, 'f', 1);
        if (services_.language() == QLatin1String("hu"))
            weight.replace(QLatin1Char('.'), QLatin1Char(','));  // the decimal comma
        count += QStringLiteral(" · ") + services_.tr("about %1 kg").arg(weight);
    }
    count_->setText(crate ? count : QString());
    out_->setVisible(bag_);
    out_->setText(bag_ ? (out_count == 0 ? services_.tr("Nothing is out: every packed record is back on the shelf.")
                                         : services_.tr("Still out: %1 of %2").arg(out_count).arg(n))
                       : QString());
}

void CratesPage::print_list()
{
    if (!chosen_)
        return;
    std::shared_ptr<const print::ListContent> content;
    try {
        content = crate_list_content(services_, *chosen_, QDate::currentDate());
    } catch (const std::exception& e) {
        failed("Print list…", e);
        return;
    }
    if (content)
        ListPrintDialog::open(services_, nav_, nav_.main_window(), std::move(content), this);
}

int CratesPage::selected_row() const
{
    const QList<QTreeWidgetItem*> items = records_->selectedItems();
    return items.isEmpty() ? -1 : records_->indexOfTopLevelItem(items.front());
}

void CratesPage::new_crate()
{
    if (!services_.collection().is_open())
        return;
    std::optional<QString> name = services_.dialogs().ask_text(nav_.main_window(), services_.tr("New crate"),
                                                               services_.tr("Name of the crate:"));
    if (!name)
        return;
    try {
        reload(services_.collection().crates().create(*name));
    } catch (const CrateNameError& e) {
        services_.dialogs().message(nav_.main_window(), MessageKind::Warning, services_.tr("New crate"),
                                    services_.tr(QString::fromUtf8(e.what())));
    } catch (const std::exception& e) {
        failed("New crate", e);
    }
}

void CratesPage::rename_crate()
{
    if (!chosen_)
        return;
    QString current;
    for (const Crate& c : crates_)
        if (c.id == *chosen_)
            current = c.name;
    std::optional<QString> name = services_.dialogs().ask_text(nav_.main_window(), services_.tr("Rename crate"),
                                                               services_.tr("Name of the crate:"), false, current);
    if (!name)
        return;
    try {
        services_.collection().crates().rename(*chosen_, *name);
    } catch (const CrateNameError& e) {
        services_.dialogs().message(nav_.main_window(), MessageKind::Warning, services_.tr("Rename crate"),
                                    services_.tr(QString::fromUtf8(e.what())));
    } catch (const std::exception& e) {
        failed("Rename crate", e);
    }
    reload();
}

void CratesPage::delete_crate()
{
    if (!chosen_)
        return;
    QString name;
    for (const Crate& c : crates_)
        if (c.id == *chosen_)
            name = crate_label_isolated(services_, c.name);
    const bool yes = services_.dialogs().ask_yes_no(
        nav_.main_window(), services_.tr("Delete crate"),
        services_.tr("Delete the crate “%1”? Its records stay in the library.").arg(name), QuestionIcon::Warning,
        DefaultAnswer::No);
    if (!yes)
        return;
    try {
        services_.collection().crates().remove(*chosen_);
    } catch (const std::exception& e) {
        failed("Delete crate", e);
    }
    chosen_.reset();
    reload();
}

void CratesPage::move_record(int from, int to)
{
    if (!chosen_ || bag_ || from < 0 || from >= static_cast<int>(shown_.size()) || to < 0)
        return;
    const std::string key = shown_[static_cast<std::size_t>(from)].key;
    try {
        services_.collection().crates().move_record(*chosen_, key, to);
    } catch (const std::exception& e) {
        failed("Crates", e);
    }
    show_records();
    for (int i = 0; i < static_cast<int>(shown_.size()); ++i)
        if (shown_[static_cast<std::size_t>(i)].key == key)
            records_->setCurrentItem(records_->topLevelItem(i));
}

void CratesPage::move_selected(int step)
{
    const int row = selected_row();
    if (row < 0 || row + step < 0 || row + step >= static_cast<int>(shown_.size()))
        return;
    move_record(row, row + step);
}

void CratesPage::remove_selected()
{
    const int row = selected_row();
    if (!chosen_ || row < 0)
        return;
    try {
        services_.collection().crates().remove_record(*chosen_, shown_[static_cast<std::size_t>(row)].key);
    } catch (const std::exception& e) {
        failed("Crates", e);
    }
    reload();
}

void CratesPage::apply_bag_date()
{
    if (!chosen_)
        return;
    const QString text = date_field_->text().trimmed();
    for (const Crate& c : crates_)
        if (c.id == *chosen_ && !c.bag_date_text.isEmpty() && text == shown_date(c).trimmed())
            return;  // an unreadable date another tool wrote, kept until it is changed
    std::optional<QDate> date;
    if (!text.isEmpty()) {
        const QDate parsed = QDate::fromString(text, DATE_FORMAT);
        if (!parsed.isValid()) {
            services_.dialogs().message(nav_.main_window(), MessageKind::Warning, services_.tr("Gig date (bag)"),
                                        services_.tr("Enter the gig's date as YYYY-MM-DD, or clear the field."));
            show_records();
            return;
        }
        date = parsed;
    }
    for (const Crate& c : crates_)
        if (c.id == *chosen_ && c.bag_date_text.isEmpty() && c.bag_date == date)
            return;  // as it is
    try {
        services_.collection().crates().set_bag_date(*chosen_, date);
    } catch (const std::exception& e) {
        failed("Gig date (bag)", e);
    }
    reload();
}

void CratesPage::set_tick(int row, bool returned, bool value)
{
    if (!chosen_ || row < 0 || row >= static_cast<int>(shown_.size()))
        return;
    const std::string& key = shown_[static_cast<std::size_t>(row)].key;
    try {
        CrateStore store = services_.collection().crates();
        if (returned)
            store.set_returned(*chosen_, key, value);
        else
            store.set_packed(*chosen_, key, value);
    } catch (const std::exception& e) {
        failed("Crates", e);
    }
    show_records();
}

void CratesPage::print_stickers()
{
    if (!chosen_ || shown_.empty())
        return;
    // The records as the list shows them: the crate's order, or a bag's pull order.
    std::vector<std::vector<std::int64_t>> records;
    records.reserve(shown_.size());
    for (const CrateRecord& r : shown_)
        records.push_back(r.track_ids);
    QString name;
    for (const Crate& c : crates_)
        if (c.id == *chosen_)
            name = c.name;
    nav_.show_stickers(std::move(records), name);
}
