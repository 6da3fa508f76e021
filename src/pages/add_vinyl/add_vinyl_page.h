#pragma once
// The Add Vinyl page: a whole record at once. The album is typed once (artist,
// album, genre, speed, note) with one row per track, or imported from Discogs by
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

    explicit TrackRowFrame(QWidget* parent);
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
    void toggle_token_help();
    void add_vinyl_track_row();
    void remove_vinyl_track_row(QWidget* frame);
    // Gives `frame` the column layout shared by the track header and every row.
    static QGridLayout* configure_album_track_columns(QWidget* frame);
    void save_vinyl();
    void set_speed(const QString& speed);

    // ---- Discogs lookup (discogs_lookup.cpp)
    void fetch_discogs();
    void search_barcode();
    void barcode_search_finished(const std::vector<nlohmann::ordered_json>& results);
    void barcode_search_failed(const QString& message);
    void choose_discogs_release(const std::vector<nlohmann::ordered_json>& results);
    void load_chosen_release(const nlohmann::ordered_json& result);
    void discogs_error(const QString& reason);
    void apply_discogs(const nlohmann::ordered_json& data);

    struct TrackRow {
        QPointer<TrackRowFrame> frame;  // paints the row's number
        std::map<QString, QLineEdit*> fields;  // "title", "bpm", "side"
        QPointer<TapButton> tap;               // inside the BPM field's box
    };

    // ---- Widgets and state of this visit
    QPointer<QScrollArea> vinyl_canvas;
    QPointer<QLineEdit> release_entry;
    QPointer<QLineEdit> barcode_entry;
    QPointer<LocalizedLabel> discogs_status;
    QPointer<LocalizedLabel> barcode_status;
    QPointer<QWidget> token_help_panel;
    bool token_help_visible = false;
    QPointer<QWidget> discogs_extra_panel;
    QPointer<LocalizedLabel> discogs_extra_label;
    QPointer<QWidget> meta_panel;
    std::map<QString, QLineEdit*> vinyl_meta;  // "artist", "album", "genre"
    QString vinyl_rpm;                         // "33⅓" or "45"
    std::map<QString, QPointer<LocalizedLabel>> rpm_toggles;
    QPointer<NoteBox> album_note;
    std::vector<TrackRow> vinyl_track_rows;
    QPointer<QWidget> vinyl_track_container;
    QPointer<QWidget> vinyl_track_header;  // above the rows once the first is added

    // This page is the one shown.
    bool is_current() const;

private:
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
    QVBoxLayout* body_layout_ = nullptr;
    QVBoxLayout* import_layout_ = nullptr;
    QVBoxLayout* track_layout_ = nullptr;
};
