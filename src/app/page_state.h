#pragma once
// What a page keeps across visits. The window owns one of each and hands it to the
// page by reference every time the page is built.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "analysis/key_engine.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class WorkerHandle;

// A text value whose every change is reported to an observer.
class ObservableText {
public:
    const QString& get() const { return value_; }
    void set(const QString& value);
    std::function<void()> observer;

private:
    QString value_;
};

// The library page: search, title filters, the filter panel and the column widths.
struct LibraryState {
    ObservableText search_var;
    bool filter_remix = false;
    bool filter_twelve = false;
    bool filter_visible = false;
    std::optional<QList<int>> library_column_widths;  // null before the first fit
    std::optional<int> library_last_width;            // head width of the last fit
    struct DragState {
        int boundary;  // grip i lies between column i and i + 1
        int screen_x;  // pointer's horizontal screen position at the press
        int left;      // widths of the two neighbours at the press
        int right;
    };
    std::optional<DragState> library_drag_state;
    // The list in key order (a click on the Key column's title) rather than library
    // order; only while the Key column is shown.
    bool library_key_order = false;
    // The list in location order (a click on the Location column's title); only while
    // that column is shown, and never together with the key order.
    bool library_location_order = false;
    // The filter panel's location filters: locations starting with this text (blank:
    // any), or only the tracks without a location; and the records out in a bag.
    QString filter_location;
    bool filter_no_location = false;
    bool filter_out_in_bag = false;
};

// The track form: the track being edited (none while adding) and the chosen speed.
struct TrackFormState {
    std::optional<std::int64_t> edit_id;
    QString rpm_var = QString::fromUtf8("33⅓");
};

// The Add Vinyl page: the release last imported into the album form, stored with
// every track saved from the form. Cleared when the page is built (and when the
// database is replaced); replaced by the next import.
struct AddVinylState {
    std::shared_ptr<const nlohmann::ordered_json> pending_discogs_release;
};

// The BPM analyzer: what outlives a visit to its page. The channel and length choices
// are new at every visit and live on the page. The genre starts over at every visit
// too, but lives here: a genre selector left open while the user went to another
// page and back still sets it, for the analyzer page shown by then.
struct AnalyzerState {
    QString bpm_engine_choice = "Original";
    QString analyzer_genre = "Unknown / Other";  // a name of the genre ranges, or no genre
    double analyzer_pitch = 0.0;                // the pitch field: the turntable's pitch setting, percent
    bool analysis_busy = false;                 // one analysis at a time
    // The last result, none after a failure: its tempo and the other octave the engine named
    // as likely with it, both taken to 0 % pitch; its key as heard (with or without a key);
    // and the pitch setting the analysis was started with.
    std::optional<double> analysis_bpm;
    std::optional<double> analysis_alternative;
    std::optional<key_engine::KeyEstimate> analysis_key;
    double analysis_pitch = 0.0;
    std::shared_ptr<WorkerHandle> meter_thread;  // the current meter, waited for at each hand-over
    std::optional<QString> detected_deck;       // the pair the meter found active last
    QPointer<QWidget> track_chooser;            // the open "Use for a track…" chooser, if any
};

// One of each, owned by the window.
struct PageStates {
    LibraryState library;
    TrackFormState track_form;
    AddVinylState add_vinyl;
    AnalyzerState analyzer;
};
