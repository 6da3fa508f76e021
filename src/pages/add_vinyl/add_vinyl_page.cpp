// The Add Vinyl page: building it, the track rows, the token help, wheel scrolling
// and saving the album.

#include "pages/add_vinyl/add_vinyl_page.h"

#include "app/action_button.h"
#include "app/app_services.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/key_field.h"
#include "app/location_field.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "app/tap_button.h"
#include "app/wheel.h"
#include "discogs/release_lookup.h"
#include "discogs/release_text.h"
#include "pages/track_form/saved_dialog.h"
#include "platform/dialogs.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace {

// The inputs of a track row, left to right from grid column 1, and the captions above
// them; the remove control comes after them. The key stands last: title, BPM and
// position keep their places and their order.
constexpr const char* TRACK_FIELDS[] = {"title", "bpm", "side", "key"};
constexpr int REMOVE_COLUMN = 1 + static_cast<int>(std::size(TRACK_FIELDS));
constexpr int BPM_COLUMN = 2;
constexpr int KEY_COLUMN = REMOVE_COLUMN - 1;
// How the inputs share the row's free width. A key name is short ("8A", "a-moll",
// "F# minor"): its column is the narrowest.
constexpr int TRACK_COLUMN_STRETCH[] = {10, 4, 4, 3};
static_assert(std::size(TRACK_COLUMN_STRETCH) == std::size(TRACK_FIELDS));

// A wrapped label that breaks at `width` pixels at most.
LocalizedLabel* wrapped_label(QWidget* parent, const QString& text, const QColor& background,
                              const QColor& foreground, const QFont& font, int width)
{
    // Wrapping makes the label's height depend on its width; the top alignment keeps short text at
    // the upper edge when the layout gives the label more height than it needs.
    auto* label = colored_label(parent, text, background, foreground, font);
    label->setWordWrap(true);
    label->setMaximumWidth(width);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// An outlined single-line input of `fill` in `parent`; returns the box and the input.
std::pair<OutlinedFrame*, QLineEdit*> boxed_input(QWidget* parent, const Palette& palette, const QColor& fill,
                                                  int points, int across, int down)
{
    auto* box = new OutlinedFrame(parent, fill, palette.BORDER);
    auto* layout = new QHBoxLayout(box);  // room for a control beside the input
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* input = new QLineEdit(box);
    input->setFrame(false);
    input->setMaxLength(std::numeric_limits<int>::max());
    paint(input, fill, palette.TEXT);
    input->setFont(ui_font(points));
    input->setTextMargins(across, down, across, down);
    input->setAttribute(Qt::WA_MacShowFocusRect, false);
    layout->addWidget(input);
    return {box, input};
}

// The domain fills both places marked %1 and the storage note fills %2. Passing both to one arg
// call replaces them in a single pass, so a percent sign inside the domain is not taken for a
// marker. Languages other than "hu" get the English text.
QString token_help_text(const QString& language, const QString& domain, bool macos)
{
    if (language == QLatin1String("hu")) {
        return QString::fromUtf8("HOGYAN SZEREZZ INGYENES DISCOGS-TOKENT\n"
                                 "1. Jelentkezz be a %1 oldalon.\n"
                                 "2. Nyisd meg a %1/settings/developers oldalt.\n"
                                 "3. Fogadd el az API-feltételeket, ha szükséges.\n"
                                 "4. Kattints a Generate token gombra, és másold ki a tokent.\n"
                                 "5. Itt kattints az API-token gombra, és illeszd be.\n"
                                 "%2")
            .arg(domain, macos ? QString::fromUtf8("Soha ne oszd meg! A macOS Kulcskarikában tároljuk.")
                               : QString::fromUtf8("Soha ne oszd meg! A rendszer kulcstartójában tároljuk."));
    }
    return QStringLiteral("HOW TO GET YOUR FREE DISCOGS TOKEN\n"
                          "1. Sign in at %1.\n"
                          "2. Visit %1/settings/developers.\n"
                          "3. Accept the API Terms of Use.\n"
                          "4. Click Generate token and copy it.\n"
                          "5. Return here, click API Token and paste it.\n"
                          "%2")
        .arg(domain, macos ? QStringLiteral("Never share your token. It is stored in your Mac Keychain.")
                           : QStringLiteral("Never share your token. It is stored in your system keyring."));
}

}  // namespace

AddVinylPage::AddVinylPage(AppServices& services, Navigator& nav, AddVinylState& state, QWidget* parent)
    : QWidget(parent), services_(services), nav_(nav), state_(state), vinyl_rpm_(SPEED_33)
{
    QWidget* body = build_scrolling_body();
    build_import_panel(body);
    build_release_details(body);
    build_album_panel(body);
    build_note_panel(body);
    build_tracks_panel(body);
    build_bottom_controls(body);
    body_layout_->addStretch(1);
    vinyl_canvas_->setWidget(body);

    add_vinyl_track_row();
    add_vinyl_track_row();
}

QWidget* AddVinylPage::build_scrolling_body()
{
    const Palette& p = services_.palette();
    // Below the heading: the scrolling body, 32 pixels in from the sides.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 0, 32, 18);
    column->setSpacing(0);
    auto* canvas = new QScrollArea(this);
    canvas->setObjectName("vinyl_canvas");
    canvas->setFrameShape(QFrame::NoFrame);
    canvas->setWidgetResizable(true);
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    canvas->setFocusPolicy(Qt::NoFocus);
    paint_background(canvas, p.BG);
    paint_background(canvas->viewport(), p.BG);
    canvas->verticalScrollBar()->setStyleSheet(page_scrollbar_style(p, p.BG));
    vinyl_canvas_ = canvas;
    column->addWidget(canvas, 1);

    auto* body = new QWidget(canvas);  // inside the window from the start: labels translate on creation
    paint_background(body, p.BG);
    body_layout_ = new QVBoxLayout(body);
    body_layout_->setContentsMargins(0, 0, 14, 0);
    body_layout_->setSpacing(0);
    return body;
}

void AddVinylPage::build_import_panel(QWidget* body)
{
    const Palette& p = services_.palette();
    auto* import_panel = new OutlinedFrame(body, p.PANEL, p.BORDER);
    import_panel->setObjectName("vinyl_import_panel");
    import_panel->set_padding(22, 16);
    import_layout_ = new QVBoxLayout(import_panel);
    import_layout_->setContentsMargins(0, 0, 0, 0);
    import_layout_->setSpacing(0);
    import_layout_->addWidget(colored_label(import_panel, QString::fromUtf8("IMPORT FROM DISCOGS · RELEASE ID, URL OR CATALOG NUMBER"),
                                         p.PANEL, p.MUTED, ui_font(10, true)));
    import_layout_->addSpacing(9);
    build_release_search_row(import_panel);
    import_layout_->addSpacing(13);
    build_barcode_lookup(import_panel);
    build_token_help(import_panel);
    import_layout_->addSpacing(10);
    build_discogs_status(import_panel);
    build_collection_entry(import_panel);
    body_layout_->addWidget(import_panel);
    body_layout_->addSpacing(16);
}

void AddVinylPage::build_release_search_row(QWidget* panel)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const Palette& p = services_.palette();
    auto [box, entry] = boxed_input(panel, p, p.FIELD, 12, 14, 12);
    entry->setObjectName("release_entry");
    release_entry_ = entry;
    row->addWidget(box, 1);
    const struct {
        const char* name;
        const char* text;
        std::function<void()> command;
        int gap;
    } controls[] = {
        {"vinyl_search", "Search Discogs", [this] { fetch_discogs(); }, 10},
        {"vinyl_token", "API Token", [this] { services_.discogs().ask_for_token(nav_.main_window()); }, 10},
        {"vinyl_token_help", "Token Help", [this] { toggle_token_help(); }, 9},
    };
    for (const auto& c : controls) {
        row->addSpacing(c.gap);
        QFrame* control = nav_.action(panel, c.text, c.command);
        control->setObjectName(c.name);
        row->addWidget(control, 0, Qt::AlignVCenter);
    }
    import_layout_->addLayout(row);
}

void AddVinylPage::build_barcode_lookup(QWidget* panel)
{
    const Palette& p = services_.palette();
    auto* barcode = new OutlinedFrame(panel, p.FIELD, p.BORDER);
    barcode->set_padding(16, 14);
    auto* layout = new QVBoxLayout(barcode);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(colored_label(barcode, "BARCODE LOOKUP", p.FIELD, p.TEXT, ui_font(11, true)));
    layout->addSpacing(6);
    layout->addWidget(wrapped_label(barcode,
                                    "Enter the barcode printed on the record sleeve. Select the correct pressing "
                                    "from Discogs results.",
                                    p.FIELD, p.MUTED, ui_font(10), 720));
    layout->addSpacing(10);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto [box, entry] = boxed_input(barcode, p, p.PANEL, 12, 14, 10);
    entry->setObjectName("barcode_entry");
    connect(entry, &QLineEdit::returnPressed, this, [this] { search_barcode(); });
    barcode_entry_ = entry;
    row->addWidget(box, 1);
    QFrame* find = nav_.action(barcode, "Find Barcode", [this] { search_barcode(); }, true);
    find->setObjectName("vinyl_find_barcode");
    row->addWidget(find, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    layout->addSpacing(8);
    auto* status = wrapped_label(barcode, "Enter the digits below the barcode on your record sleeve.", p.FIELD,
                                 p.MUTED, ui_font(10), 740);
    status->setObjectName("barcode_status");
    barcode_status_ = status;
    layout->addWidget(status);
    import_layout_->addWidget(barcode);
}

void AddVinylPage::build_token_help(QWidget* panel)
{
    const Palette& p = services_.palette();
    // Shown 12 pixels below the barcode panel, directly above the status line.
    auto* place = new QWidget(panel);
    auto* place_layout = new QVBoxLayout(place);
    place_layout->setContentsMargins(0, 12, 0, 0);
    auto* help = new OutlinedFrame(place, p.FIELD, p.BORDER);
    help->setObjectName("token_help_panel");
    help->set_padding(16, 14);
    auto* layout = new QVBoxLayout(help);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(help);  // already in the page's language
    text->setTextFormat(Qt::PlainText);
    text->setText(token_help_text(services_.language(), QString::fromStdString(services_.env().discogs_site_domain),
                                  services_.env().is_macos));
    paint(text, p.FIELD, p.TEXT);
    text->setFont(ui_font(11));
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(text);
    place_layout->addWidget(help);
    place->hide();
    token_help_panel_ = help;
    import_layout_->addWidget(place);
}

void AddVinylPage::build_discogs_status(QWidget* panel)
{
    const Palette& p = services_.palette();
    auto* status = wrapped_label(panel,
                                 "Enter a Discogs release ID, URL or catalog number (e.g. YRT21). The catalog "
                                 "number is usually found on the record label or sleeve.",
                                 p.PANEL, p.MUTED, ui_font(10), 780);
    status->setObjectName("discogs_status");
    discogs_status_ = status;
    import_layout_->addWidget(status);
}

void AddVinylPage::build_collection_entry(QWidget* panel)
{
    const Palette& p = services_.palette();
    // The whole Discogs collection at once: a line under the release lookup.
    import_layout_->addSpacing(14);
    auto* rule = new QFrame(panel);
    rule->setFixedHeight(1);
    paint_background(rule, p.BORDER);
    import_layout_->addWidget(rule);
    import_layout_->addSpacing(12);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* text = new QWidget(panel);
    paint_background(text, p.PANEL);
    auto* text_layout = new QVBoxLayout(text);
    text_layout->setContentsMargins(0, 0, 0, 0);
    text_layout->setSpacing(3);
    text_layout->addWidget(colored_label(text, "DISCOGS COLLECTION", p.PANEL, p.MUTED, ui_font(10, true)));
    auto* hint = colored_label(text, "Import every release of your Discogs collection at once, with a preview first.",
                               p.PANEL, p.MUTED, ui_font(10));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hint->setObjectName("collection_entry_hint");
    text_layout->addWidget(hint);
    row->addWidget(text, 1);
    QFrame* open = nav_.action(panel, QString::fromUtf8("Import Collection…"),
                               [this] { nav_.show_collection_import(); });
    open->setObjectName("vinyl_import_collection");
    row->addWidget(open, 0, Qt::AlignVCenter);
    import_layout_->addLayout(row);
}

void AddVinylPage::build_release_details(QWidget* body)
{
    const Palette& p = services_.palette();
    // Shown once a release is applied, 16 pixels above the album panel.
    auto* place = new QWidget(body);
    auto* place_layout = new QVBoxLayout(place);
    place_layout->setContentsMargins(0, 0, 0, 16);
    auto* extra = new OutlinedFrame(place, p.PANEL, p.BORDER);
    extra->setObjectName("discogs_extra_panel");
    extra->set_padding(20, 13);
    auto* layout = new QVBoxLayout(extra);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = wrapped_label(extra, "", p.PANEL, p.TEXT, ui_font(10), 730);
    label->setObjectName("discogs_extra_label");
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    discogs_extra_label_ = label;
    layout->addWidget(label);
    place_layout->addWidget(extra);
    place->hide();
    discogs_extra_panel_ = extra;
    body_layout_->addWidget(place);
}

void AddVinylPage::build_album_panel(QWidget* body)
{
    const Palette& p = services_.palette();
    auto* panel = new OutlinedFrame(body, p.PANEL, p.BORDER);
    panel->setObjectName("vinyl_meta_panel");
    panel->set_padding(22, 18);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(colored_label(panel, "VINYL DETAILS", p.PANEL, p.MUTED, ui_font(10, true)));
    layout->addSpacing(13);
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const struct {
        const char* key;
        const char* label;
        bool required;
        int row, col;
    } fields[] = {{"artist", "Artist", true, 0, 0},
                  {"album", "Album", false, 0, 1},
                  {"genre", "Genre", false, 1, 0},
                  // Below Genre: where the record sits, one value for all of its tracks.
                  {"location", LOCATION_CAPTION, false, 2, 0}};
    auto cell_margins = [](int col) { return col == 0 ? QMargins(0, 0, 12, 15) : QMargins(12, 0, 0, 15); };
    for (const auto& f : fields) {
        auto [cell, input] = form_entry(panel, p, f.label, f.required);
        cell->setContentsMargins(cell_margins(f.col));
        input->setObjectName(QStringLiteral("vinyl_") + f.key);
        vinyl_meta_[QString::fromLatin1(f.key)] = input;
        if (QLatin1String(f.key) == QLatin1String("location"))
            input->setPlaceholderText(services_.tr(LOCATION_PLACEHOLDER));
        grid->addWidget(cell, f.row, f.col);
    }
    auto* speed = new QWidget(panel);
    paint_background(speed, p.PANEL);
    speed->setContentsMargins(cell_margins(1));
    auto* speed_layout = new QVBoxLayout(speed);
    speed_layout->setContentsMargins(0, 0, 0, 0);
    speed_layout->setSpacing(0);
    speed_layout->addWidget(field_caption(speed, p, "RPM"));
    speed_layout->addSpacing(7);
    auto* toggles = new QHBoxLayout();
    toggles->setContentsMargins(0, 0, 0, 0);
    toggles->setSpacing(8);
    for (const QString& value : {SPEED_33, SPEED_45}) {
        auto* toggle = new PressLabel(speed, [this, value] { set_speed(value); });
        toggle->setObjectName("vinyl_rpm_" + value);
        toggle->setText(value + " RPM");
        toggle->setFont(ui_font(11, true));
        toggle->set_padding(16, 10);
        toggle->setCursor(Qt::PointingHandCursor);
        toggles->addWidget(toggle);
        rpm_toggles_[value] = toggle;
    }
    toggles->addStretch(1);
    speed_layout->addLayout(toggles);
    speed_layout->addStretch(1);
    grid->addWidget(speed, 1, 1);
    layout->addLayout(grid);
    meta_panel_ = panel;
    body_layout_->addWidget(panel);
    body_layout_->addSpacing(16);
    set_speed(vinyl_rpm_);
}

void AddVinylPage::build_note_panel(QWidget* body)
{
    const Palette& p = services_.palette();
    auto* panel = new OutlinedFrame(body, p.PANEL, p.BORDER);
    panel->set_padding(22, 18);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto [container, box] = note_input(panel, p, true);
    box->setObjectName("vinyl_note");
    album_note_ = box;
    layout->addWidget(container);
    body_layout_->addWidget(panel);
    body_layout_->addSpacing(16);
}

void AddVinylPage::build_tracks_panel(QWidget* body)
{
    const Palette& p = services_.palette();
    auto* panel = new OutlinedFrame(body, p.PANEL, p.BORDER);
    panel->setObjectName("vinyl_tracks_panel");
    panel->set_padding(22, 18);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title_row = new QHBoxLayout();
    title_row->setContentsMargins(0, 0, 0, 0);
    title_row->addWidget(colored_label(panel, "TRACKS", p.PANEL, p.MUTED, ui_font(10, true)));
    title_row->addStretch(1);
    QFrame* add_row = nav_.action(panel, "+ Add Row", [this] { add_vinyl_track_row(); });
    add_row->setObjectName("vinyl_add_row");
    title_row->addWidget(add_row);
    layout->addLayout(title_row);
    layout->addSpacing(12);
    auto* container = new QWidget(panel);
    container->setObjectName("vinyl_track_container");
    paint_background(container, p.PANEL);
    track_layout_ = new QVBoxLayout(container);
    track_layout_->setContentsMargins(0, 0, 0, 0);
    track_layout_->setSpacing(0);
    vinyl_track_container_ = container;
    layout->addWidget(container);
    body_layout_->addWidget(panel);
}

void AddVinylPage::build_bottom_controls(QWidget* body)
{
    body_layout_->addSpacing(20);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QFrame* back = nav_.action(body, "Back to Library", [this] { nav_.show_library(); });
    back->setObjectName("vinyl_back");
    row->addWidget(back);
    QFrame* save = nav_.action(body, "Save Vinyl", [this] { save_vinyl(); }, true);
    save->setObjectName("vinyl_save");
    row->addWidget(save);
    row->addStretch(1);
    body_layout_->addLayout(row);
    body_layout_->addSpacing(12);
}

TrackRowFrame::TrackRowFrame(QWidget* parent, const Palette& palette)
    : QWidget(parent), number_font_(ui_font(11, true)), number_colour_(palette.MUTED)
{
    paint_background(this, palette.PANEL);
}

void TrackRowFrame::set_number(int number)
{
    number_text_ = QString::number(number) + QLatin1Char('.');
    // The number is painted, not held by a label, so assistive technology can learn it only from
    // the accessible name.
    setAccessibleName(number_text_);
    // Only the number column changes, so the inputs beside it need no repaint.
    update(QRect(0, 0, NUMBER_WIDTH, height()));
}

// The lowest BELOW pixels are left out because add_vinyl_track_row gives the row's grid the same
// bottom margin. The number is thus centred on the inputs and not on the row including its gap.
void TrackRowFrame::paintEvent(QPaintEvent*)
{
    // As a MUTED bold label of the number column's width would draw it, clipped to it.
    const QRect cell(0, 0, NUMBER_WIDTH, height() - BELOW);
    QPainter painter(this);
    painter.setClipRect(cell);
    painter.setFont(number_font_);
    painter.setPen(number_colour_);
    // Forced left-to-right order keeps the full stop after the digits, as in "3.", even when the
    // interface runs right to left.
    painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight, number_text_);
}

bool AddVinylPage::is_current() const
{
    return nav_.section() == QLatin1String("vinyl") && nav_.page<AddVinylPage>() == this;
}

// The status labels stand on different backgrounds, barcode_status on FIELD and discogs_status on
// PANEL, so the present background is read back from the label's palette and only the text colour
// changes. A label that is null is ignored.
void AddVinylPage::set_status(LocalizedLabel* label, const QString& text, const QColor& colour)
{
    if (!label)
        return;
    paint(label, label->palette().color(QPalette::Window), colour);
    label->setText(text);
}

void AddVinylPage::set_speed(const QString& speed)
{
    vinyl_rpm_ = speed;
    const Palette& p = services_.palette();
    for (const auto& [value, toggle] : rpm_toggles_) {
        if (!toggle)
            continue;
        const bool selected = value == vinyl_rpm_;
        paint(toggle, selected ? p.RED : p.FIELD, selected ? p.TEXT : p.MUTED);
    }
}

void AddVinylPage::focus_artist()
{
    if (QLineEdit* artist = vinyl_meta_.at("artist"))
        artist->setFocus();
}

void AddVinylPage::toggle_token_help()
{
    token_help_visible_ = !token_help_visible_;
    if (token_help_panel_)
        token_help_panel_->parentWidget()->setVisible(token_help_visible_);
}

QGridLayout* AddVinylPage::configure_album_track_columns(QWidget* frame)
{
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(9);
    grid->setVerticalSpacing(0);
    // The number and the remove control keep their width; title, BPM, position and key
    // share the rest by TRACK_COLUMN_STRETCH, each at least as wide as its caption and
    // input need (hold_column_minimums). The inputs ignore their own size hints, so the
    // header and every row divide the same width into the same columns.
    grid->setColumnMinimumWidth(0, 35 - 9);
    grid->setColumnMinimumWidth(REMOVE_COLUMN, 74);
    for (int col = 1; col < REMOVE_COLUMN; ++col)
        grid->setColumnStretch(col, TRACK_COLUMN_STRETCH[col - 1]);
    return grid;
}

void AddVinylPage::add_vinyl_track_row()
{
    if (!vinyl_track_container_)
        return;
    const int number = static_cast<int>(vinyl_track_rows_.size()) + 1;
    const Palette& p = services_.palette();
    auto* frame = new TrackRowFrame(vinyl_track_container_, p);
    frame->set_number(number);
    QGridLayout* grid = configure_album_track_columns(frame);
    // The row paints its number itself: the number column holds no widget, and the
    // inputs start where they would after it and the column spacing.
    grid->setColumnMinimumWidth(0, 0);
    grid->setContentsMargins(TrackRowFrame::NUMBER_WIDTH + grid->horizontalSpacing(), 0, 0, TrackRowFrame::BELOW);

    TrackRow row;
    row.frame = frame;
    const QFont row_font = ui_font(11);
    int col = 1;
    for (const char* key : TRACK_FIELDS) {
        // The inputs draw their own outlines: no box and layout around each.
        auto* input = new OutlinedLineEdit(frame, p.FIELD, p.BORDER, p.TEXT);
        input->setMaxLength(std::numeric_limits<int>::max());
        input->setFont(row_font);
        input->set_padding(12, 11, 12, 11);
        input->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        input->setObjectName(QStringLiteral("vinyl_row_") + key);
        row.fields[QString::fromLatin1(key)] = input;
        if (QLatin1String(key) == QLatin1String("bpm")) {
            // The tap control inside the BPM input's outline, so the columns keep their widths.
            row.tap = new TapButton(input, input, p, services_.env().tap_clock);
            // Compact: in the smallest window the column is under 90 px wide.
            row.tap->set_caption_font(ui_font(9, true));
            row.tap->set_padding(6, 6);
            // The tap control stands beside the text: 4 px between them, 4 px after it.
            input->set_padding(12, 11, 4, 11);
            input->set_trailing(row.tap, 4);
        }
        grid->addWidget(input, 0, col++);
    }
    {
        // A tapped or typed tempo shows whole beside the Tap control at any window width.
        const QLineEdit* bpm = row.fields.at("bpm");
        raise_column_minimum(BPM_COLUMN, bpm->textMargins().left() + bpm->textMargins().right() +
                                             bpm->fontMetrics().horizontalAdvance(QStringLiteral("000.0")) + 2);
    }
    if (!column_minimums_.count(KEY_COLUMN)) {
        // Every key name of the chosen notation shows whole ("fisz-moll", "F# minor").
        const QLineEdit* key = row.fields.at("key");
        int longest = 0;
        for (int code = 0; code < 24; ++code)
            longest = std::max(longest, key->fontMetrics().horizontalAdvance(services_.key_name(code)));
        raise_column_minimum(KEY_COLUMN, key->textMargins().left() + key->textMargins().right() + longest + 2);
    }
    hold_column_minimums(grid);
    QPointer<QWidget> guard(frame);
    // The application's plain button, painted by one widget: every row has one.
    auto* remove = new PaintedActionButton(frame, QString::fromUtf8("×"), [this, guard] {
        if (guard)
            remove_vinyl_track_row(guard);
    }, p.FIELD, p.HOVER, p.TEXT);
    remove->setObjectName("vinyl_row_remove");
    grid->addWidget(remove, 0, REMOVE_COLUMN, Qt::AlignLeft | Qt::AlignVCenter);

    vinyl_track_rows_.push_back(row);
    if (vinyl_track_rows_.size() == 1 && !vinyl_track_header_)
        build_track_header();
    track_layout_->addWidget(frame);
    if (vinyl_track_rows_.size() == 1)
        row.fields.at("title")->setFocus();
}

void AddVinylPage::build_track_header()
{
    const Palette& p = services_.palette();
    auto* header = new QWidget(vinyl_track_container_);
    header->setObjectName("vinyl_track_header");
    paint_background(header, p.PANEL);
    QGridLayout* head = configure_album_track_columns(header);
    head->setContentsMargins(0, 0, 0, 5);
    // Empty columns would lose their spacing: hold the number and remove columns.
    head->addWidget(new QWidget(header), 0, 0);
    head->addWidget(new QWidget(header), 0, REMOVE_COLUMN);
    int c = 1;
    std::vector<std::pair<int, int>> words;  // column, the room its caption's longest word needs
    // The key's caption is translated first, then upper-cased, as the others are written.
    for (const QString& title : {QStringLiteral("TRACK TITLE"), QStringLiteral("BPM"), QStringLiteral("RECORD POSITION"),
                                 services_.tr(KEY_CAPTION).toUpper()}) {
        auto* caption = colored_label(header, title, p.PANEL, p.MUTED, ui_font(9, true));
        caption->setContentsMargins(12, 0, 12, 0);
        caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The BPM, position and key columns are under 90 px in the smallest window:
        // a caption too long for its column breaks onto a second line, and the
        // captions stand on the inputs below them.
        caption->setWordWrap(true);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        head->addWidget(caption, 0, c);
        // Every column keeps room for the longest word of its caption.
        const QFontMetrics metrics(caption->font());
        int longest = 0;
        for (const QString& word : caption->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            longest = std::max(longest, metrics.horizontalAdvance(word));
        words.push_back({c, longest + caption->contentsMargins().left() + caption->contentsMargins().right()});
        ++c;
    }
    vinyl_track_header_ = header;
    hold_column_minimums(head);
    for (const auto& [column, width] : words)
        raise_column_minimum(column, width);
    track_layout_->insertWidget(0, header);
}

void AddVinylPage::hold_column_minimums(QGridLayout* grid) const
{
    for (const auto& [column, width] : column_minimums_)
        grid->setColumnMinimumWidth(column, width);
}

void AddVinylPage::raise_column_minimum(int column, int width)
{
    int& held = column_minimums_[column];
    if (width <= held)
        return;
    held = width;
    // Only while the header and the first row are built: later rows start with it.
    auto raise = [column, width](QWidget* frame) {
        if (auto* grid = frame ? qobject_cast<QGridLayout*>(frame->layout()) : nullptr)
            grid->setColumnMinimumWidth(column, width);
    };
    raise(vinyl_track_header_);
    for (const TrackRow& row : vinyl_track_rows_)
        raise(row.frame);
}

void AddVinylPage::remove_vinyl_track_row(QWidget* frame)
{
    auto it = std::find_if(vinyl_track_rows_.begin(), vinyl_track_rows_.end(),
                           [frame](const TrackRow& row) { return row.frame.data() == frame; });
    if (it == vinyl_track_rows_.end())
        return;
    if (vinyl_track_rows_.size() == 1) {
        services_.dialogs().message(nav_.main_window(), MessageKind::Info, "Add Vinyl", "Keep at least one track row.");
        return;
    }
    QWidget* gone = it->frame;
    vinyl_track_rows_.erase(it);
    if (gone) {
        track_layout_->removeWidget(gone);
        gone->hide();
        gone->deleteLater();  // the pressed control is inside it
    }
    renumber_rows();
}

void AddVinylPage::renumber_rows()
{
    int number = 1;
    for (const TrackRow& row : vinyl_track_rows_) {
        if (row.frame)
            row.frame->set_number(number);
        ++number;
    }
}

bool AddVinylPage::handle_vinyl_scroll(QWidget* target, QWheelEvent* event)
{
    if (!is_current() || !vinyl_canvas_)
        return false;
    bool inside = false;
    for (QWidget* w = target; w; w = w->parentWidget()) {
        if (w == vinyl_canvas_) {
            inside = true;
            break;
        }
    }
    if (!inside)
        return false;
    QScrollBar* bar = vinyl_canvas_->verticalScrollBar();
    const QWidget* body = vinyl_canvas_->widget();
    const int content = body ? body->height() : 0;
    if (content <= vinyl_canvas_->viewport()->height()) {
        bar->setValue(0);
        return true;
    }
    const double delta = wheel_delta(*event, services_.env().is_macos);
    const double distance = delta * (services_.env().is_macos ? -2.0 : -0.4);
    bar->setValue(static_cast<int>(std::lround(bar->value() + distance)));  // the bar keeps it in range
    return true;
}

void AddVinylPage::save_vinyl()
{
    Dialogs& dialogs = services_.dialogs();
    const QString artist = vinyl_meta_.at("artist")->text().trimmed();
    const QString album = vinyl_meta_.at("album")->text().trimmed();
    const QString genre = vinyl_meta_.at("genre")->text().trimmed();
    const QString location = read_location_field(vinyl_meta_.at("location")->text());
    const QString note = note_value(album_note_);
    if (artist.isEmpty()) {
        dialogs.message(nav_.main_window(), MessageKind::Warning, "Missing Information", "Artist is required.");
        return;
    }

    std::vector<Track> tracks;
    int number = 0;
    for (const TrackRow& row : vinyl_track_rows_) {
        ++number;
        const QString title = row.fields.at("title")->text().trimmed();
        const QString bpm_text = row.fields.at("bpm")->text().trimmed();
        const QString side = row.fields.at("side")->text().trimmed();
        const QString key_text = row.fields.at("key")->text();
        if (title.isEmpty() && bpm_text.isEmpty() && side.isEmpty() && key_text.trimmed().isEmpty())
            continue;
        const QString row_name = "Track row " + QString::number(number);
        if (title.isEmpty()) {
            dialogs.message(nav_.main_window(), MessageKind::Warning, "Missing Information",
                            row_name + ": title is required.");
            return;
        }
        std::optional<double> bpm;
        if (!bpm_text.isEmpty()) {
            bpm = read_number(bpm_text);
            if (!bpm) {
                dialogs.message(nav_.main_window(), MessageKind::Error, "Invalid BPM",
                                row_name + ": BPM must be a number.");
                return;
            }
            if (!(*bpm > 0 && *bpm <= 400)) {
                dialogs.message(nav_.main_window(), MessageKind::Error, "Invalid BPM",
                                row_name + ": BPM must be between 0 and 400.");
                return;
            }
        }
        const KeyFieldValue key = read_key_field(key_text);
        if (key.refused) {
            dialogs.message(nav_.main_window(), MessageKind::Error, services_.tr("Invalid key"),
                            row_name + ": " + services_.tr(KEY_REFUSED));
            return;
        }
        Track track;
        track.artist = artist;
        track.title = title;
        track.album = album;
        track.bpm = bpm;
        track.side = side;
        track.genre = genre;
        track.rpm = vinyl_rpm_;
        track.notes = note;
        track.key = key.key;
        track.location = location;
        tracks.push_back(track);
    }
    if (tracks.empty()) {
        dialogs.message(nav_.main_window(), MessageKind::Warning, "No Tracks", "Enter at least one track title.");
        return;
    }

    std::optional<ReleaseLink> link;
    if (state_.pending_discogs_release) {
        const nlohmann::ordered_json& release = *state_.pending_discogs_release;
        link = ReleaseLink{std::strtoll(release_id_text(release).c_str(), nullptr, 10), release_json(release)};
    }
    try {
        services_.collection().tracks().insert_album(tracks, link);
    } catch (const std::exception& e) {
        dialogs.message(nav_.main_window(), MessageKind::Error, "Database Error",
                        "Could not save the vinyl: " + QString::fromUtf8(e.what()));
        return;
    }
    // The library replaces this page, which is deleted once the event loop is back.
    AppServices& services = services_;
    Navigator& nav = nav_;
    nav.show_library();
    show_saved_dialog(services, nav, "album");
}
