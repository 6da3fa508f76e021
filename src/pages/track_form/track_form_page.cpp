// The single-track form: add, edit and delete one track.

#include "pages/track_form/track_form_page.h"

#include "app/app_services.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/key_field.h"
#include "app/location_field.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "app/tap_button.h"
#include "pages/track_form/saved_dialog.h"
#include "platform/dialogs.h"
#include "store/database.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {


// A grid cell of the form: PANEL, with the given outer spacing.
std::pair<QFrame*, QVBoxLayout*> form_cell(QWidget* parent, const Palette& palette, const QMargins& margins)
{
    auto* cell = new QFrame(parent);
    paint_background(cell, palette.PANEL);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(margins);
    column->setSpacing(0);
    return {cell, column};
}


// A field's caption, then its line edit in an outlined frame, below each other in
// `column` of `cell`: the form's single-entry fields beside the grid of the eight.
QLineEdit* captioned_entry(QFrame* cell, QVBoxLayout* column, const Palette& colours, const QString& caption,
                           const char* name, const QString& placeholder)
{
    column->addWidget(field_caption(cell, colours, caption));
    column->addSpacing(8);
    auto* frame = new OutlinedFrame(cell, colours.FIELD, colours.BORDER);
    auto* frame_layout = new QHBoxLayout(frame);
    frame_layout->setContentsMargins(0, 0, 0, 0);
    frame_layout->setSpacing(0);
    auto* entry = new QLineEdit(frame);
    entry->setObjectName(QString::fromLatin1(name));
    entry->setFrame(false);
    paint(entry, colours.FIELD, colours.TEXT);
    entry->setFont(ui_font(13));
    entry->setTextMargins(15, 12, 15, 12);
    entry->setAttribute(Qt::WA_MacShowFocusRect, false);
    entry->setPlaceholderText(placeholder);
    frame_layout->addWidget(entry, 1);
    column->addWidget(frame);
    return entry;
}

// The shortest general form with at most six significant digits (128.0 -> "128").
QString bpm_text(double bpm)
{
    // %g also drops trailing zeros and rounds what does not fit: 112.5 gives "112.5" and 123.4567
    // gives "123.457".
    return QString::asprintf("%g", bpm);
}

}  // namespace

TrackFormPage::TrackFormPage(AppServices& services, Navigator& nav, TrackFormState& state, bool editing,
                             QWidget* parent)
    : QWidget(parent), services_(services), nav_(nav), state_(state)
{
    // Below the heading, from the top: the form panel, scrolling when the window is low.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    build_panel(column, editing);
}

void TrackFormPage::build_panel(QVBoxLayout* column, bool editing)
{
    const Palette& colours = services_.palette();
    // The panel scrolls when the window is too low for all of it, rather than
    // being squeezed or losing its buttons below the window's edge.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName("track_form_scroller");
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setFocusPolicy(Qt::NoFocus);  // not a stop of its own between the note and Artist
    paint_background(scroller, colours.BG);
    paint_background(scroller->viewport(), colours.BG);
    scroller->verticalScrollBar()->setStyleSheet(page_scrollbar_style(colours, colours.BG));
    auto* page = new QWidget(scroller);  // inside the window from the start: labels translate on creation
    paint_background(page, colours.BG);
    auto* place = new QVBoxLayout(page);
    place->setContentsMargins(32, 0, 32, 20);
    place->setSpacing(0);

    auto* panel = new OutlinedFrame(page, colours.PANEL, colours.BORDER);
    panel->setObjectName("track_form_panel");
    panel->set_padding(25, 25);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    build_fields(panel, grid);
    build_speed_row(panel, grid);
    build_key_field(panel, grid);
    build_location_field(panel, grid);
    build_note(panel, grid);
    build_buttons(panel, grid, editing);

    place->addWidget(panel);
    place->addStretch(1);
    scroller->setWidget(page);
    column->addWidget(scroller, 1);
}

// The six fields: Artist | Track title, Album | BPM, Record position | Genre.
void TrackFormPage::build_fields(QWidget* panel, QGridLayout* grid)
{
    const Palette& colours = services_.palette();
    entries.clear();
    for (std::size_t i = 0; i < FIELDS.size(); ++i) {
        const QString field = QString::fromLatin1(FIELDS[i]);
        const int row = static_cast<int>(i / 2);
        const int col = static_cast<int>(i % 2);
        auto [cell, column] = form_cell(panel, colours, col == 0 ? QMargins(0, 0, 12, 18) : QMargins(12, 0, 0, 18));
        const bool required = field == QLatin1String("artist") || field == QLatin1String("title");
        QString label = QString::fromUtf8(LABELS[i]);
        if (required)
            label += " *";
        column->addWidget(field_caption(cell, colours, label));
        column->addSpacing(8);

        auto* frame = new OutlinedFrame(cell, colours.FIELD, colours.BORDER);
        auto* frame_layout = new QHBoxLayout(frame);
        frame_layout->setContentsMargins(0, 0, 0, 0);
        frame_layout->setSpacing(0);
        const bool tempo = field == QLatin1String("bpm");
        // The tempo is typed in RED, with the insertion cursor in TEXT as everywhere.
        QLineEdit* input = tempo ? new AccentLineEdit(frame, colours.TEXT) : new QLineEdit(frame);
        input->setObjectName("entry_" + field);
        input->setFrame(false);
        // A stored value of any length opens whole: Qt would cut it at 32767 characters,
        // and saving would then store the cut text.
        input->setMaxLength(std::numeric_limits<int>::max());
        paint(input, colours.FIELD, tempo ? colours.RED : colours.TEXT);
        input->setFont(ui_font(13, tempo));
        input->setTextMargins(15, 12, 15, 12);
        input->setAttribute(Qt::WA_MacShowFocusRect, false);
        frame_layout->addWidget(input, 1);
        if (tempo) {
            // The tap control at the field's right end, next in the Tab chain.
            tap_button_ = new TapButton(frame, input, services_.palette(), services_.env().tap_clock);
            frame_layout->addWidget(tap_button_, 0, Qt::AlignVCenter);
            frame_layout->addSpacing(7);
        }
        column->addWidget(frame);
        entries[field] = input;
        grid->addWidget(cell, row, col);
    }
}

// The speed: "33⅓ RPM" and "45 RPM", one of them chosen.
void TrackFormPage::build_speed_row(QWidget* panel, QGridLayout* grid)
{
    auto [cell, column] = form_cell(panel, services_.palette(), QMargins(0, 0, 12, 18));
    column->addWidget(field_caption(cell, services_.palette(), "RPM"));
    column->addSpacing(8);
    state_.rpm_var = SPEED_33;
    rpm_buttons_.clear();
    auto* options = new QHBoxLayout();
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(9);
    for (const QString& value : {SPEED_33, SPEED_45}) {
        auto* option = new PressLabel(cell, [this, value] {
            state_.rpm_var = value;
            update_rpm_buttons();
        });
        option->setObjectName("rpm_option_" + value);
        option->setText(value + " RPM");
        option->setFont(ui_font(11, true));
        option->set_padding(16, 11);
        option->setCursor(Qt::PointingHandCursor);
        options->addWidget(option);
        rpm_buttons_[value] = option;
    }
    options->addStretch(1);
    column->addLayout(options);
    column->addStretch(1);  // at the top of a row that the Key field beside it may make taller
    grid->addWidget(cell, 3, 0);
    update_rpm_buttons();
}

// The musical key, in the speed's row: empty, or a key in any notation.
void TrackFormPage::build_key_field(QWidget* panel, QGridLayout* grid)
{
    const Palette& colours = services_.palette();
    auto [cell, column] = form_cell(panel, colours, QMargins(12, 0, 0, 18));
    key_entry_ = captioned_entry(cell, column, colours, KEY_CAPTION, "entry_key",
                                 services_.tr("Optional, e.g. 8A, Am, A minor or 1m"));
    grid->addWidget(cell, 3, 1);
}

// Where the record sits ("Shelf B / 3", "Crate 7"): free text, in the row below the speed.
void TrackFormPage::build_location_field(QWidget* panel, QGridLayout* grid)
{
    const Palette& colours = services_.palette();
    auto [cell, column] = form_cell(panel, colours, QMargins(0, 0, 12, 18));
    location_entry_ = captioned_entry(cell, column, colours, LOCATION_CAPTION, "entry_location",
                                      services_.tr(LOCATION_PLACEHOLDER));
    location_entry_->setMaxLength(std::numeric_limits<int>::max());  // opens and saves whole, as the others
    grid->addWidget(cell, 4, 0);
}

// The personal note, across both columns.
void TrackFormPage::build_note(QWidget* panel, QGridLayout* grid)
{
    auto [cell, column] = form_cell(panel, services_.palette(), QMargins(0, 0, 0, 18));
    auto [container, box] = note_input(cell, services_.palette());
    column->addWidget(container);
    box->setObjectName("track_note");
    track_note_ = box;
    grid->addWidget(cell, 5, 0, 1, 2);
}

// "Back to Library", "Save Track" and, when editing, "Delete".
void TrackFormPage::build_buttons(QWidget* panel, QGridLayout* grid, bool editing)
{
    auto [cell, column] = form_cell(panel, services_.palette(), QMargins(0, 8, 0, 0));
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QFrame* back = nav_.action(cell, "Back to Library", [this] { cancel_form(); });
    back->setObjectName("form_back");
    row->addWidget(back);
    row->addSpacing(10);
    QFrame* save = nav_.action(cell, "Save Track", [this] { save_track(); }, true);
    save->setObjectName("form_save");
    row->addWidget(save);
    if (editing) {
        row->addSpacing(10);
        QFrame* remove = nav_.action(cell, "Delete", [this] { delete_track(); });
        remove->setObjectName("form_delete");
        row->addWidget(remove);
    }
    row->addStretch(1);
    column->addLayout(row);
    grid->addWidget(cell, 6, 0, 1, 2);
}

void TrackFormPage::update_rpm_buttons()
{
    const Palette& colours = services_.palette();
    for (const auto& [value, option] : rpm_buttons_) {
        if (!option)
            continue;
        const bool selected = value == state_.rpm_var;
        paint(option, selected ? colours.RED : colours.FIELD, selected ? colours.TEXT : colours.MUTED);
    }
}

void TrackFormPage::load_track(const Track& track)
{
    entries.at("artist")->setText(track.artist);
    entries.at("title")->setText(track.title);
    entries.at("album")->setText(track.album);
    entries.at("bpm")->setText(track.bpm ? bpm_text(*track.bpm) : QString());
    entries.at("side")->setText(track.side);
    entries.at("genre")->setText(track.genre);
    key_entry_->setText(services_.key_name(track.key));
    location_entry_->setText(track.location);
    loaded_location_ = track.location;
    state_.rpm_var = (track.rpm == SPEED_33 || track.rpm == SPEED_45) ? track.rpm : SPEED_33;
    update_rpm_buttons();
    set_note_value(track_note_, track.notes);
}

void TrackFormPage::save_track()
{
    std::map<QString, QString> values;
    for (const char* name : FIELDS) {
        const QString field = QString::fromLatin1(name);
        const auto it = entries.find(field);
        values[field] = it != entries.end() && it->second ? it->second->text().trimmed() : QString();
    }

    Dialogs& dialogs = services_.dialogs();
    if (values["artist"].isEmpty() || values["title"].isEmpty()) {
        dialogs.message(nav_.main_window(), MessageKind::Warning, "Missing Information",
                        "Artist and track title are required.");
        return;
    }

    std::optional<double> bpm;
    if (!values["bpm"].isEmpty()) {
        bpm = read_number(values["bpm"]);
        if (!bpm) {
            dialogs.message(nav_.main_window(), MessageKind::Error, "Invalid BPM",
                            "BPM must be a number, such as 112 or 112.5.");
            return;
        }
        if (!(*bpm > 0 && *bpm <= 400)) {
            dialogs.message(nav_.main_window(), MessageKind::Error, "Invalid BPM",
                            "BPM must be greater than 0 and no more than 400.");
            return;
        }
    }

    // A text that names no key is refused; the form keeps what was typed.
    const KeyFieldValue key = read_key_field(key_entry_ ? key_entry_->text() : QString());
    if (key.refused) {
        dialogs.message(nav_.main_window(), MessageKind::Error, services_.tr("Invalid key"), services_.tr(KEY_REFUSED));
        return;
    }

    Track track;
    track.artist = values["artist"];
    track.title = values["title"];
    track.album = values["album"];
    track.bpm = bpm;
    track.side = values["side"];
    track.genre = values["genre"];
    track.rpm = state_.rpm_var;
    track.notes = note_value(track_note_);
    track.key = key.key;
    track.location = read_location_field(location_entry_ ? location_entry_->text() : QString());
    try {
        if (state_.edit_id) {
            track.id = *state_.edit_id;
            services_.collection().tracks().update(track);
        } else {
            services_.collection().tracks().insert(track);
        }
    } catch (const std::exception& e) {
        dialogs.message(nav_.main_window(), MessageKind::Error, "Database Error", QString::fromUtf8(e.what()));
        return;
    }
    // The track is saved with its location; the rest of its record follows on the user's word.
    if (state_.edit_id && track.location != loaded_location_) {
        loaded_location_ = track.location;
        if (!offer_record_location(track.id, track.location))
            return;
    }

    state_.edit_id.reset();
    // The library replaces this page, which is deleted once the event loop is back:
    // nothing of the page is used after this.
    AppServices& services = services_;
    Navigator& nav = nav_;
    nav.show_library();
    show_saved_dialog(services, nav, "track");
}

bool TrackFormPage::offer_record_location(std::int64_t track_id, const QString& location)
{
    Dialogs& dialogs = services_.dialogs();
    try {
        TrackStore tracks = services_.collection().tracks();
        // The record the track is in now, after the edit.
        const std::size_t others = tracks.record_tracks(track_id).size();
        if (others <= 1)
            return true;
        const QString question = others == 2 ? services_.tr(LOCATION_QUESTION_ONE)
                                             : services_.tr(LOCATION_QUESTION).arg(others - 1);
        if (!dialogs.ask_yes_no(nav_.main_window(), services_.tr(LOCATION_CAPTION), question,
                                QuestionIcon::Question, DefaultAnswer::Yes))
            return true;
        tracks.set_record_location(track_id, location);
    } catch (const std::exception& e) {
        dialogs.message(nav_.main_window(), MessageKind::Error, "Database Error", QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TrackFormPage::cancel_form()
{
    state_.edit_id.reset();
    nav_.show_library();
}

void TrackFormPage::delete_track()
{
    if (!state_.edit_id)
        return;
    if (!services_.dialogs().ask_yes_no(nav_.main_window(), "Delete Track",
                                        "Are you sure you want to delete this track?", QuestionIcon::Question,
                                        DefaultAnswer::No))
        return;
    try {
        services_.collection().tracks().remove(*state_.edit_id);
    } catch (const std::exception& e) {
        services_.dialogs().message(nav_.main_window(), MessageKind::Error, "Database Error",
                                    QString::fromUtf8(e.what()));
        return;
    }
    state_.edit_id.reset();
    nav_.show_library();
}
