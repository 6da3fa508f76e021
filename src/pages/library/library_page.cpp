// The library page: the collection table with its search, title filters, count
// line and row menu. The tracks are read once per listing (page build, deletion)
// and then searched and filtered in memory by LibraryModel; the table body paints
// only the rows in sight (LibraryView).

#include "pages/library/library_page.h"
#include "pages/library/library_sheet_menu.h"

#include "pages/crates/crate_chooser.h"

#include "app/app_services.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/location_field.h"
#include "app/key_field.h"
#include "app/navigator.h"
#include "app/print_records.h"
#include "app/palette.h"
#include "pages/library/library_columns.h"
#include "pages/library/library_model.h"
#include "pages/library/library_view.h"
#include "platform/dialogs.h"
#include "store/kept_listing.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QCursor>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>


namespace {

// A frame of `background` with a one-pixel outline of the palette's BORDER.
void outline(QFrame* frame, const QColor& background, const QColor& border, const char* name)
{
    frame->setObjectName(QString::fromLatin1(name));
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; }")
                             .arg(QString::fromLatin1(name), background.name(), border.name()));
}

// The look of the page's menus (the row menu and the head's menu).
QString menu_style(const Palette& colours)
{
    return QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px 0; }"
                          "QMenu::item { background: transparent; padding: 6px 22px; }"
                          "QMenu::item:selected { background: %4; color: %2; }"
                          "QMenu::indicator { width: 14px; height: 14px; left: 6px; }")
        .arg(colours.FIELD.name(), colours.TEXT.name(), colours.BORDER.name(), colours.HOVER.name());
}

// The table's text when it lists no track.
const char* const NO_TRACKS_TEXT = "No tracks found. Add your first track!";

// How often the page looks at a read of every track while it runs.
constexpr int READING_POLL_MS = 16;

// The most tracks whose read in full the window waits for before its first paint, as it
// waits for a snapshot's check: a few tens of milliseconds; a larger collection shows the
// read's progress instead.
constexpr std::int64_t READ_IN_FULL_AWAITED = 25000;

// The head's mark of the key order, after the Key column's title (and of the location
// order, after the Location column's).
const char* const KEY_ORDER_MARK = " ▲";

}  // namespace

LibraryPage::LibraryPage(AppServices& services, Navigator& nav, LibraryState& state, QWidget* parent)
    : QWidget(parent), services_(services), nav_(nav), state_(state)
{
    // Below the heading, from the top: tools, filter panel, table, count line.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    build_tool_row(column);
    build_filter_panel(column);
    build_table(column);
    build_count_line(column);
}

// The search box and "Filters ▾".
void LibraryPage::build_tool_row(QVBoxLayout* column)
{
    const Palette& colours = services_.palette();
    auto* tools = new QWidget(this);
    paint_background(tools, colours.BG);
    auto* tools_layout = new QHBoxLayout(tools);
    tools_layout->setContentsMargins(32, 0, 32, 18);
    tools_layout->setSpacing(12);

    auto* search_box = new QFrame(tools);
    outline(search_box, colours.FIELD, colours.BORDER, "library_search_box");
    auto* search_layout = new QHBoxLayout(search_box);
    search_layout->setContentsMargins(12, 0, 14, 0);
    search_layout->setSpacing(0);
    auto* magnifier = colored_label(search_box, QString::fromUtf8("⌕"), colours.FIELD, colours.MUTED, ui_font(20));
    magnifier->setContentsMargins(0, 0, 6, 0);
    search_layout->addWidget(magnifier);
    auto* entry_column = new QVBoxLayout();
    entry_column->setContentsMargins(8, 12, 0, 12);
    auto* entry = new QLineEdit(search_box);
    entry->setObjectName("library_search");
    entry->setFrame(false);
    entry->setAttribute(Qt::WA_MacShowFocusRect, false);  // no outline of its own, focused or not
    entry->setFont(ui_font(12));
    paint(entry, colours.FIELD, colours.TEXT);
    entry->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; padding: 0; }")
                             .arg(colours.FIELD.name(), colours.TEXT.name()));
    entry->setText(state_.search_var.get());
    connect(entry, &QLineEdit::textChanged, this, [this](const QString& text) { state_.search_var.set(text); });
    entry_column->addWidget(entry);
    search_layout->addLayout(entry_column, 1);
    library_search_entry_ = entry;
    tools_layout->addWidget(search_box, 1);
    tools_layout->addWidget(nav_.action(tools, "Filters ▾", [this] { toggle_filters(); }), 0, Qt::AlignVCenter);
    tools_layout->addWidget(nav_.action(tools, "Print list…", [this] { print_listing(); }), 0, Qt::AlignVCenter);
    // The collection as a spreadsheet: its menu opens below the button.
    auto anchor = std::make_shared<QPointer<QFrame>>();
    QFrame* sheet = nav_.action(tools, "CSV ▾", [this, anchor] {
        const QPoint where = *anchor ? (*anchor)->mapToGlobal(QPoint(0, (*anchor)->height())) : QCursor::pos();
        show_library_sheet_menu(services_, nav_, where, [this] { return listed_track_ids(); });
    });
    *anchor = sheet;
    sheet->setObjectName("library_sheet");
    tools_layout->addWidget(sheet, 0, Qt::AlignVCenter);
    column->addWidget(tools);
}

std::vector<std::int64_t> LibraryPage::listed_track_ids() const
{
    std::vector<std::int64_t> ids;
    if (!library_model_)
        return ids;
    const int rows = library_model_->rowCount();
    ids.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
        if (const auto id = library_model_->track_id(row))
            ids.push_back(*id);
    return ids;
}

// The filter panel, placed while state_.filter_visible.
void LibraryPage::build_filter_panel(QVBoxLayout* column)
{
    const Palette& colours = services_.palette();
    auto* panel = new QFrame(this);
    outline(panel, colours.PANEL, colours.BORDER, "library_filter_panel");
    auto* panel_rows = new QVBoxLayout(panel);
    panel_rows->setContentsMargins(0, 0, 0, 0);
    panel_rows->setSpacing(0);
    auto* panel_layout = new QHBoxLayout();
    panel_rows->addLayout(panel_layout);
    panel_layout->setContentsMargins(0, 0, 10, 0);
    panel_layout->setSpacing(0);
    auto* caption = colored_label(panel, "FILTER TRACK TITLES", colours.PANEL, colours.MUTED, ui_font(9, true));
    caption->setContentsMargins(16, 12, 15, 12);
    panel_layout->addWidget(caption);
    panel_layout->addWidget(filter_toggle(panel, "Remix", &state_.filter_remix));
    panel_layout->addSpacing(15);
    panel_layout->addWidget(filter_toggle(panel, "12\"", &state_.filter_twelve));
    panel_layout->addSpacing(15);
    panel_layout->addStretch(1);
    auto* clear = nav_.action(panel, "Clear", [this] { clear_filters(); });
    auto* clear_column = new QVBoxLayout();
    clear_column->setContentsMargins(0, 4, 0, 4);
    clear_column->addWidget(clear);
    panel_layout->addLayout(clear_column);

    // The second row: where the records sit.
    auto* location_row = new QHBoxLayout();
    location_row->setContentsMargins(0, 0, 10, 6);
    location_row->setSpacing(0);
    auto* location_caption = colored_label(panel, "FILTER BY LOCATION", colours.PANEL, colours.MUTED, ui_font(9, true));
    location_caption->setContentsMargins(16, 6, 15, 6);
    location_row->addWidget(location_caption);
    // The two captions as wide as the wider one, so that the rows' controls line up.
    const int caption_width = std::max(caption->sizeHint().width(), location_caption->sizeHint().width());
    caption->setFixedWidth(caption_width);
    location_caption->setFixedWidth(caption_width);
    auto* location_box = new QFrame(panel);
    outline(location_box, colours.FIELD, colours.BORDER, "library_location_box");
    auto* location_box_layout = new QHBoxLayout(location_box);
    location_box_layout->setContentsMargins(10, 5, 10, 5);
    auto* location = new QLineEdit(location_box);
    location->setObjectName("library_location_filter");
    location->setFrame(false);
    location->setAttribute(Qt::WA_MacShowFocusRect, false);
    location->setFont(ui_font(11));
    location->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; padding: 0; }")
                                .arg(colours.FIELD.name(), colours.TEXT.name()));
    location->setPlaceholderText(services_.tr("Starts with…"));
    location->setText(state_.filter_location);
    location->setEnabled(!state_.filter_no_location);
    connect(location, &QLineEdit::textChanged, this, [this](const QString& text) { set_location_prefix(text); });
    location_box_layout->addWidget(location);
    location_box->setFixedWidth(190);
    location_entry_ = location;
    location_row->addWidget(location_box, 0, Qt::AlignVCenter);
    location_row->addSpacing(15);
    location_row->addWidget(filter_toggle(panel, "Without a location", &state_.filter_no_location));
    location_row->addSpacing(15);
    // Read anew at each tick, so that a bag packed or checked in meanwhile counts.
    location_row->addWidget(new FilterCheck(panel, colours, "Out in a bag", &state_.filter_out_in_bag, [this] {
        out_in_bag_tracks_.reset();
        populate_rows();
    }));
    location_row->addStretch(1);
    panel_rows->addLayout(location_row);
    filter_panel_ = panel;
    // The panel's surroundings go with it: while it is closed the table sits right
    // below the tool row.
    auto* panel_place = new QWidget(this);
    auto* panel_row = new QHBoxLayout(panel_place);
    panel_row->setContentsMargins(32, 0, 32, 14);
    panel_row->addWidget(panel);
    column->addWidget(panel_place);
    panel_place->setVisible(state_.filter_visible);
}

// The table: head, then the body with its scroll bar.
void LibraryPage::build_table(QVBoxLayout* column)
{
    auto* wrapper = new QFrame(this);
    outline(wrapper, services_.palette().PANEL, services_.palette().BORDER, "library_table");
    table_wrapper_ = wrapper;
    auto* wrapper_layout = new QVBoxLayout(wrapper);
    wrapper_layout->setContentsMargins(0, 0, 0, 0);  // the outline already keeps the content in
    wrapper_layout->setSpacing(0);

    build_table_head(wrapper, wrapper_layout);
    build_table_body(wrapper, wrapper_layout);

    auto* table_row = new QHBoxLayout();
    table_row->setContentsMargins(32, 0, 32, 16);
    table_row->addWidget(wrapper);
    column->addLayout(table_row, 1);
}

// The column titles and the grips between them.
void LibraryPage::build_table_head(QFrame* wrapper, QVBoxLayout* wrapper_layout)
{
    const Palette& colours = services_.palette();
    auto* head = new LibraryHead(wrapper);
    head->setObjectName("library_tablehead");
    paint_background(head, colours.FIELD);
    head->setFixedHeight(LIBRARY_HEAD_HEIGHT);
    library_tablehead_ = head;
    build_head_columns();
    head->width_changed = [this] { resize_library_headers(); };
    head->pressed = [this](int x) {
        // A press on the Key column's title (not on a grip, which takes its own presses).
        if (!library_model_ || !state_.library_column_widths)
            return;
        const int key = library_model_->display_column(ColKey);
        const int location = library_model_->display_column(ColLocation);
        int left = 0;
        for (int i = 0; i < state_.library_column_widths->size(); ++i) {
            const int right = left + (*state_.library_column_widths)[i];
            if (x >= left && x < right) {
                if (i == key)
                    toggle_key_order();
                else if (i == location)
                    toggle_location_order();
                return;
            }
            left = right;
        }
    };
    head->menu_requested = [this](const QPoint& global_pos) { show_head_menu(global_pos); };
    auto* head_row = new QHBoxLayout();
    head_row->setContentsMargins(0, 0, LIBRARY_SCROLLBAR_WIDTH, 0);
    head_row->addWidget(head);
    wrapper_layout->addLayout(head_row);
}

QString LibraryPage::head_title(int column) const
{
    if (column == ColKey) {
        QString title = services_.tr(KEY_CAPTION).toUpper();
        if (state_.library_key_order)
            title += QString::fromUtf8(KEY_ORDER_MARK);
        return title;
    }
    if (column == ColLocation) {
        QString title = services_.tr(LOCATION_CAPTION).toUpper();
        if (state_.library_location_order)
            title += QString::fromUtf8(KEY_ORDER_MARK);
        return title;
    }
    return services_.tr(library_column_titles[static_cast<std::size_t>(column)]).toUpper();
}

void LibraryPage::build_head_columns()
{
    QFrame* head = library_tablehead_;
    if (!head)
        return;
    const Palette& colours = services_.palette();
    for (const auto& label : library_headers_)
        delete label.data();
    for (const auto& grip : library_resize_grips_)
        delete grip.data();
    library_headers_.clear();
    library_resize_grips_.clear();
    const std::vector<LibraryColumn> columns = library_columns(key_column_shown(), location_column_shown());
    for (const LibraryColumn column : columns) {
        auto* label = colored_label(head, head_title(column), colours.FIELD, colours.MUTED, ui_font(9, true));
        label->setObjectName("library_header");
        label->setContentsMargins(10, 0, 10, 0);
        if (column == ColKey || column == ColLocation)
            label->setCursor(Qt::PointingHandCursor);  // a click sorts by key or location
        label->setVisible(true);
        library_headers_.append(label);
    }
    for (int boundary = 0; boundary + 1 < static_cast<int>(columns.size()); ++boundary) {
        auto* grip = new ColumnGrip(head, boundary);
        paint_background(grip, colours.FIELD);
        grip->setCursor(Qt::SizeHorCursor);
        grip->resize(LIBRARY_GRIP_WIDTH, LIBRARY_HEAD_HEIGHT);
        auto* line = new QFrame(grip);
        paint_background(line, colours.BORDER);
        line->setGeometry(LIBRARY_GRIP_WIDTH / 2 - 1, (LIBRARY_HEAD_HEIGHT - 18) / 2, 1, 18);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        grip->pressed = [this](int b, int x) { begin_library_column_drag(b, x); };
        grip->moved = [this](int x) { drag_library_column(x); };
        grip->released = [this] { end_library_column_drag(); };
        grip->setVisible(true);
        library_resize_grips_.append(grip);
    }
}

// The rows, the text shown when there are none, and the row commands.
void LibraryPage::build_table_body(QFrame* wrapper, QVBoxLayout* wrapper_layout)
{
    const Palette& colours = services_.palette();
    auto* view = new LibraryView(colours, wrapper);
    view->setObjectName("library_view");
    library_view_ = view;
    auto* model = new LibraryModel(view);
    model->setObjectName("library_model");
    library_model_ = model;
    model->set_key_names([this](std::optional<int> key) { return services_.key_name(key); });
    model->set_columns(key_column_shown(), location_column_shown());
    if (!key_column_shown())
        state_.library_key_order = false;
    if (!location_column_shown() || state_.library_key_order)
        state_.library_location_order = false;
    model->set_key_order(state_.library_key_order);
    model->set_location_order(state_.library_location_order);
    view->set_model(model);
    view->set_delegate(new LibraryDelegate([this](const QString& text) { return services_.tr(text); }, colours,
                                           services_.theme(), view));
    auto* empty = colored_label(view->viewport(), NO_TRACKS_TEXT, colours.PANEL,
                                colours.MUTED, ui_font(13));
    empty->setObjectName("library_empty_label");
    empty->setAlignment(Qt::AlignCenter);
    library_empty_label_ = empty;
    view->set_empty_label(empty);
    view->row_pressed = [this](int row) {
        if (!library_model_)
            return;
        if (const auto id = library_model_->track_id(row))
            nav_.show_track_details(*id);
    };
    bind_row_context(view);
    view->wheel_turned = [this](QWheelEvent* event) { scroll_rows(event); };
    wrapper_layout->addWidget(view, 1);
}

// "n / m tracks" under the table.
void LibraryPage::build_count_line(QVBoxLayout* column)
{
    auto* count = colored_label(this, "", services_.palette().BG, services_.palette().MUTED, ui_font(10));
    count->setObjectName("library_count");
    count_lbl_ = count;
    auto* count_row = new QHBoxLayout();
    count_row->setContentsMargins(32, 0, 32, 17);
    count_row->addWidget(count);
    column->addLayout(count_row);
}

void LibraryPage::load_library_tracks()
{
    if (!is_current() || !library_model_)
        return;
    // Whatever the worker still does is waited for from here on (the first listing
    // takes it over).
    if (listing_pending_) {
        listing_pending_ = false;
        delete reading_poll_.data();
        if (library_empty_label_)
            library_empty_label_->setText(NO_TRACKS_TEXT);
    }
    // The listing shown is let go first: the kept listing, held by no one else, is then
    // brought up to date in place after a write rather than copied.
    library_model_->set_collection(nullptr);
    std::shared_ptr<const LibraryCollection> collection;
    if (services_.collection().is_open()) {
        try {
            collection = services_.collection().tracks().load_library();
        } catch (const std::exception& e) {
            services_.dialogs().message(
                nav_.main_window(), MessageKind::Error, "Vinyl Library",
                QStringLiteral("Could not read the collection: ") + QString::fromUtf8(e.what()));
        }
    }
    library_model_->set_collection(std::move(collection));
    if (state_.filter_out_in_bag)
        read_out_in_bag();
    populate_rows();
}

void LibraryPage::set_aside()
{
    listing_pending_ = false;
    if (library_model_)
        library_model_->set_collection(nullptr);
    // A bag packed or checked in meanwhile counts at the next listing.
    out_in_bag_tracks_.reset();
}

void LibraryPage::take_up_again()
{
    if (!library_model_)
        return;
    const bool key = key_column_shown();
    const bool location = location_column_shown();
    // As build_table_body: an order holds only while its column is shown.
    if (!key)
        state_.library_key_order = false;
    if (!location || state_.library_key_order)
        state_.library_location_order = false;
    library_model_->set_key_order(state_.library_key_order);
    library_model_->set_location_order(state_.library_location_order);
    if (library_model_->key_column() != key || library_model_->location_column() != location) {
        // The kept widths are refitted to the columns by resize_library_headers.
        library_model_->set_columns(key, location);
        build_head_columns();
    } else {
        refresh_head_titles();
    }
    if (filter_panel_ && filter_panel_->parentWidget())
        filter_panel_->parentWidget()->setVisible(state_.filter_visible);
}

void LibraryPage::read_out_in_bag()
{
    out_in_bag_tracks_.reset();
    if (!services_.collection().is_open())
        return;
    try {
        out_in_bag_tracks_ = std::make_shared<const std::set<std::int64_t>>(services_.collection().crates().tracks_out_in_bags());
    } catch (const std::exception& e) {
        // Nothing is listed as out, and the box is shown once, not at every keystroke.
        out_in_bag_tracks_ = std::make_shared<const std::set<std::int64_t>>();
        services_.dialogs().message(nav_.main_window(), MessageKind::Error, "Vinyl Library",
                                    services_.tr("Could not read the crates: {reason}")
                                        .replace(QLatin1String("{reason}"), QString::fromUtf8(e.what())));
    }
}

void LibraryPage::apply_location_filter()
{
    if (!library_model_)
        return;
    LocationFilter filter;
    filter.prefix = state_.filter_location;
    filter.without = state_.filter_no_location;
    filter.out_in_bag = state_.filter_out_in_bag;
    if (filter.out_in_bag && !out_in_bag_tracks_)
        read_out_in_bag();
    filter.out_in_bag_tracks = out_in_bag_tracks_;
    library_model_->set_location_filter(std::move(filter));
}

void LibraryPage::set_location_prefix(const QString& prefix)
{
    if (prefix == state_.filter_location)
        return;
    state_.filter_location = prefix;
    populate_rows();
}

void LibraryPage::load_library_tracks_when_shown()
{
    listing_pending_ = true;
    // Also when the window is never shown: once the event loop runs.
    QMetaObject::invokeMethod(this, [this] { take_pending_listing(); }, Qt::QueuedConnection);
}

void LibraryPage::take_pending_listing()
{
    if (!listing_pending_)
        return;
    // A snapshot's check is short and waited for, so that the first paint shows the
    // library, and so is the read of a small collection; the read of every track of a
    // larger one is not: the page shows its progress meanwhile.
    const KeptListing& kept = services_.collection().listing();
    if (kept.reading_in_full() && kept.read_total() > READ_IN_FULL_AWAITED) {
        show_reading_progress();
        if (!reading_poll_) {
            reading_poll_ = new QTimer(this);
            reading_poll_->setInterval(READING_POLL_MS);
            connect(reading_poll_, &QTimer::timeout, this, [this] { take_pending_listing(); });
            reading_poll_->start();
        }
        return;
    }
    load_library_tracks();
}

void LibraryPage::show_reading_progress()
{
    if (count_lbl_) {
        count_lbl_->setText(services_.tr("Reading the collection… {percent} %")
                                .replace(QLatin1String("{percent}"),
                                         QString::number(services_.collection().listing().read_percent())));
    }
    if (library_empty_label_)
        library_empty_label_->setText(services_.tr("Reading the collection…"));
}

void LibraryPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown with the window: laid out, not yet painted.
    take_pending_listing();
}

void LibraryPage::populate_rows()
{
    if (!is_current() || !library_model_ || !library_view_)
        return;
    if (library_search_entry_ && library_search_entry_->text() != state_.search_var.get()) {
        const QSignalBlocker quiet(library_search_entry_.data());
        library_search_entry_->setText(state_.search_var.get());
    }

    apply_location_filter();
    library_model_->apply_filter(state_.search_var.get().trimmed(), state_.filter_remix, state_.filter_twelve);
    if (filter_panel_) {
        for (FilterCheck* check : filter_panel_->findChildren<FilterCheck*>())
            check->refresh();
    }
    if (location_entry_) {
        if (location_entry_->text() != state_.filter_location) {
            const QSignalBlocker quiet(location_entry_.data());
            location_entry_->setText(state_.filter_location);
        }
        location_entry_->setEnabled(!state_.filter_no_location);
    }
    resize_library_headers();

    // Every listing starts at the first row.
    library_view_->update_scroll_region();
    library_view_->scroll_to(0);
    QTimer::singleShot(0, this, [this] { reset_library_to_top(); });

    if (listing_pending_) {
        show_reading_progress();  // nothing listed yet
    } else if (count_lbl_) {
        count_lbl_->setText(QStringLiteral("%1 / %2 tracks  ·  Right-click for Edit / Delete")
                               .arg(library_model_->rowCount())
                               .arg(library_model_->total()));
    }
}

void LibraryPage::toggle_filters()
{
    state_.filter_visible = !state_.filter_visible;
    if (filter_panel_ && filter_panel_->parentWidget())
        filter_panel_->parentWidget()->setVisible(state_.filter_visible);
}

void LibraryPage::clear_filters()
{
    state_.filter_remix = false;
    state_.filter_twelve = false;
    state_.filter_location.clear();
    state_.filter_no_location = false;
    state_.filter_out_in_bag = false;
    populate_rows();
}

QFrame* LibraryPage::filter_toggle(QWidget* parent, const QString& text, bool* variable)
{
    return new FilterCheck(parent, services_.palette(), text, variable, [this] { populate_rows(); });
}

void LibraryPage::reset_library_to_top()
{
    if (!is_current() || !library_view_)
        return;
    library_view_->update_scroll_region();
    library_view_->scroll_to(0);
}

void LibraryPage::bind_row_context(LibraryView* view)
{
    view->row_menu_requested = [this](int row, const QPoint& global_pos) {
        if (!library_model_)
            return;
        if (const auto id = library_model_->track_id(row))
            show_context_menu(global_pos, *id);
    };
}

void LibraryPage::show_context_menu(const QPoint& global_pos, std::int64_t track_id)
{
    bool linked = false;
    if (services_.collection().is_open()) {
        try {
            linked = services_.collection().tracks().has_release(track_id);
        } catch (const std::exception&) {
            linked = false;  // the entry is simply not offered
        }
    }

    const Palette& colours = services_.palette();
    auto* menu = new QMenu(nav_.main_window());
    menu->setObjectName("library_row_menu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(menu_style(colours));
    menu->setFont(ui_font(12));
    auto add = [this, menu](const QString& text, std::function<void()> command) {
        // "&" would be taken for a shortcut marker.
        QAction* entry = menu->addAction(QString(text).replace(QLatin1Char('&'), QLatin1String("&&")));
        // Runs once the menu has closed.
        connect(entry, &QAction::triggered, this, std::move(command), Qt::QueuedConnection);
    };
    add(services_.tr("Track & Album Details"), [this, track_id] { nav_.show_track_details(track_id); });
    add(services_.tr("Find mixes…"), [this, track_id] { nav_.show_mix_finder(track_id); });
    // The clicked row's record (the library selects one row at a time).
    add(services_.tr("Add to crate…"),
        [this, track_id] { CrateChooser::open(services_, nav_, nav_.main_window(), {track_id}); });
    add(services_.tr("Print stickers…"), [this, track_id] {
        std::vector<std::vector<std::int64_t>> records;
        try {
            records = records_of_tracks(services_, {track_id});
        } catch (const std::exception& e) {
            services_.dialogs().message(nav_.main_window(), MessageKind::Error, services_.tr("Print stickers"),
                                        QString::fromUtf8(e.what()));
            return;
        }
        nav_.show_stickers(std::move(records), QString());
    });
    add(services_.tr("Edit Track"), [this, track_id] { nav_.edit_track(track_id); });
    if (linked)
        add("Discogs Details", [this, track_id] { nav_.show_discogs_details(track_id); });
    add("Delete Track", [this, track_id] { delete_by_id(track_id); });
    menu->popup(global_pos);
}

void LibraryPage::delete_by_id(std::int64_t track_id)
{
    if (!services_.collection().is_open())
        return;
    QString artist, title;
    try {
        const std::optional<Track> track = services_.collection().tracks().track(track_id);
        if (!track)
            return;  // already gone
        artist = track->artist;
        title = track->title;
    } catch (const std::exception& e) {
        services_.dialogs().message(nav_.main_window(), MessageKind::Error, "Delete Track",
                                    QStringLiteral("Could not delete the track: ") + QString::fromUtf8(e.what()));
        return;
    }
    if (!services_.dialogs().ask_yes_no(nav_.main_window(), "Delete Track", "Delete '" + title + "' by " + artist + "?",
                                        QuestionIcon::Question, DefaultAnswer::No))
        return;
    try {
        services_.collection().tracks().remove(track_id);
    } catch (const std::exception& e) {
        services_.dialogs().message(nav_.main_window(), MessageKind::Error, "Delete Track",
                                    QStringLiteral("Could not delete the track: ") + QString::fromUtf8(e.what()));
    }
    load_library_tracks();
}

bool LibraryPage::key_column_shown() const
{
    return services_.translator().display().library_key_column;
}

void LibraryPage::set_key_column(bool shown)
{
    const std::vector<LibraryColumn> before = library_columns(key_column_shown(), location_column_shown());
    if (shown != key_column_shown()) {
        DisplayPreferences display = services_.translator().display();
        display.library_key_column = shown;
        services_.change_display(display, nav_.main_window(), "Vinyl Library");
    }
    if (!is_current() || !library_model_)
        return;
    if (!shown)
        state_.library_key_order = false;
    library_model_->set_key_order(state_.library_key_order);
    library_model_->set_key_column(shown);
    build_head_columns();
    fit_widths_to_columns(before, library_columns(shown, location_column_shown()));
    populate_rows();
}

void LibraryPage::toggle_key_order()
{
    if (!key_column_shown() || !library_model_)
        return;
    state_.library_key_order = !state_.library_key_order;
    if (state_.library_key_order)
        state_.library_location_order = false;
    library_model_->set_key_order(state_.library_key_order);
    library_model_->set_location_order(state_.library_location_order);
    refresh_head_titles();
    populate_rows();
}

void LibraryPage::refresh_head_titles()
{
    if (!library_model_)
        return;
    for (const LibraryColumn column : {ColKey, ColLocation}) {
        const int at = library_model_->display_column(column);
        if (at >= 0 && at < library_headers_.size() && library_headers_[at])
            library_headers_[at]->setText(head_title(column));
    }
}

bool LibraryPage::location_column_shown() const
{
    return services_.translator().display().library_location_column;
}

void LibraryPage::set_location_column(bool shown)
{
    const std::vector<LibraryColumn> before = library_columns(key_column_shown(), location_column_shown());
    if (shown != location_column_shown()) {
        DisplayPreferences display = services_.translator().display();
        display.library_location_column = shown;
        services_.change_display(display, nav_.main_window(), "Vinyl Library");
    }
    if (!is_current() || !library_model_)
        return;
    if (!shown)
        state_.library_location_order = false;
    library_model_->set_location_order(state_.library_location_order);
    library_model_->set_location_column(shown);
    build_head_columns();
    fit_widths_to_columns(before, library_columns(key_column_shown(), shown));
    populate_rows();
}

void LibraryPage::toggle_location_order()
{
    if (!location_column_shown() || !library_model_)
        return;
    state_.library_location_order = !state_.library_location_order;
    if (state_.library_location_order)
        state_.library_key_order = false;
    library_model_->set_key_order(state_.library_key_order);
    library_model_->set_location_order(state_.library_location_order);
    refresh_head_titles();
    populate_rows();
}

void LibraryPage::show_head_menu(const QPoint& global_pos)
{
    auto* menu = new QMenu(nav_.main_window());
    menu->setObjectName("library_head_menu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(menu_style(services_.palette()));
    menu->setFont(ui_font(12));
    QAction* key = menu->addAction(services_.tr(KEY_CAPTION));
    key->setCheckable(true);
    key->setChecked(key_column_shown());
    // Runs once the menu has closed.
    connect(key, &QAction::triggered, this, [this](bool checked) { set_key_column(checked); }, Qt::QueuedConnection);
    QAction* location = menu->addAction(services_.tr(LOCATION_CAPTION));
    location->setCheckable(true);
    location->setChecked(location_column_shown());
    connect(location, &QAction::triggered, this, [this](bool checked) { set_location_column(checked); },
            Qt::QueuedConnection);
    menu->popup(global_pos);
}

bool LibraryPage::is_current() const
{
    return nav_.section() == QLatin1String("library") && nav_.page<LibraryPage>() == this;
}
