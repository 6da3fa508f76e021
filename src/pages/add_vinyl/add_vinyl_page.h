#pragma once
// The Add Vinyl page: a whole record at once. The album is typed once (artist,
// album, genre, speed, note) with one row per track (title, BPM, position and an
// optional musical key in any notation), or imported from Discogs by
// release ID, release URL, catalog number or barcode, the user choosing the exact
// pressing among the candidates. Saving stores every track in one transaction, each
// linked to the imported release. The page owns its widgets and its lookups' results
// while it is shown; the imported release lives in the AddVinylState of the window.

#include "app/page_state.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <vector>

class AppServices;
class LocalizedLabel;
class Navigator;
class NoteBox;
struct Palette;
class QFrame;
class QGridLayout;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QWheelEvent;
class TapButton;
struct DiscogsSession;

// One track row of the album form: holds the row's inputs in the track columns and
// paints the row's number ("1.") in the first column itself, as a label would show it.
class TrackRowFrame : public QWidget {
public:
    // The number column's width and the free space below each row.
    static constexpr int NUMBER_WIDTH = 35 - 9;
    static constexpr int BELOW = 10;

    TrackRowFrame(QWidget* parent, const Palette& palette);
    void set_number(int number);
    // The number as shown: "1.", "2.", ...
    const QString& number_text() const { return number_text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString number_text_;
    QFont number_font_;
    QColor number_colour_;
};

class AddVinylPage : public QWidget {
public:
    AddVinylPage(AppServices& services, Navigator& nav, AddVinylState& state, QWidget* parent);

    // ---- The album form (add_vinyl_page.cpp)
    // The application-wide wheel handler: scrolls the page when `target` lies inside
    // its scrolling area. True when the event was used.
    bool handle_vinyl_scroll(QWidget* target, QWheelEvent* event);
    // Puts the keyboard focus into the artist field, as opening the page does.
    void focus_artist();
    void toggle_token_help();
    bool token_help_visible() const { return token_help_visible_; }
    void add_vinyl_track_row();
    void remove_vinyl_track_row(QWidget* frame);
    void save_vinyl();
    void set_speed(const QString& speed);
    // The speed chosen: "33⅓" or "45".
    const QString& speed() const { return vinyl_rpm_; }

    // ---- Discogs lookup (discogs_lookup.cpp)
    void fetch_discogs();
    void search_barcode();
    void barcode_search_finished(const std::vector<nlohmann::ordered_json>& results);
    void barcode_search_failed(const QString& message);
    void choose_discogs_release(const std::vector<nlohmann::ordered_json>& results);
    void load_chosen_release(const nlohmann::ordered_json& result);
    void discogs_error(const QString& reason);
    void apply_discogs(const nlohmann::ordered_json& data);

    // This page is the one shown.
    bool is_current() const;

private:
    struct TrackRow {
        QPointer<TrackRowFrame> frame;  // paints the row's number
        std::map<QString, QLineEdit*> fields;  // "title", "bpm", "side", "key"
        QPointer<TapButton> tap;               // inside the BPM field's box
    };

    // ---- The regions of the page, top to bottom; each adds itself to body_layout_.
    // The scrolling area and the body inside it, which the regions fill.
    QWidget* build_scrolling_body();
    void build_import_panel(QWidget* body);
    void build_release_search_row(QWidget* panel);
    void build_barcode_lookup(QWidget* panel);
    void build_token_help(QWidget* panel);
    void build_discogs_status(QWidget* panel);
    void build_collection_entry(QWidget* panel);
    void build_release_details(QWidget* body);
    void build_album_panel(QWidget* body);
    void build_note_panel(QWidget* body);
    void build_tracks_panel(QWidget* body);
    void build_bottom_controls(QWidget* body);
    // The header above the first track row: the column captions.
    void build_track_header();

    // Gives `frame` the column layout shared by the track header and every row.
    static QGridLayout* configure_album_track_columns(QWidget* frame);
    // Gives `grid` the least widths of the input columns found so far.
    void hold_column_minimums(QGridLayout* grid) const;
    // Raises the least width of grid column `column` in the header and every row.
    void raise_column_minimum(int column, int width);
    bool ensure_token();
    void set_status(LocalizedLabel* label, const QString& text, const QColor& colour);
    // Runs `work` as a background job ("morvel-lookup") with the window's Discogs session,
    // whose requests end at the job's stop. What it returns runs on the event thread
    // afterwards, on the Add Vinyl page shown then (none while another page is shown).
    void start_lookup(std::function<std::function<void(AddVinylPage&)>(const DiscogsSession&)> work);
    void renumber_rows();

    AppServices& services_;
    Navigator& nav_;
    AddVinylState& state_;

    // ---- Widgets and state of this visit
    QPointer<QScrollArea> vinyl_canvas_;
    QPointer<QLineEdit> release_entry_;
    QPointer<QLineEdit> barcode_entry_;
    QPointer<LocalizedLabel> discogs_status_;
    QPointer<LocalizedLabel> barcode_status_;
    QPointer<QWidget> token_help_panel_;
    bool token_help_visible_ = false;
    QPointer<QWidget> discogs_extra_panel_;
    QPointer<LocalizedLabel> discogs_extra_label_;
    QPointer<QWidget> meta_panel_;
    std::map<QString, QLineEdit*> vinyl_meta_;  // "artist", "album", "genre"
    QString vinyl_rpm_;                         // "33⅓" or "45"
    std::map<QString, QPointer<LocalizedLabel>> rpm_toggles_;
    QPointer<NoteBox> album_note_;
    std::vector<TrackRow> vinyl_track_rows_;
    QPointer<QWidget> vinyl_track_container_;
    QPointer<QWidget> vinyl_track_header_;  // above the rows once the first is added
    std::map<int, int> column_minimums_;    // grid column -> least width, the same in every row
    QVBoxLayout* body_layout_ = nullptr;
    QVBoxLayout* import_layout_ = nullptr;
    QVBoxLayout* track_layout_ = nullptr;
};
