#pragma once
// What a page or a window of the program sees of the main window around it: the
// other pages and windows it may open, the shell's button, and which page is current.
// The main window is the one implementation; pages hold it by this interface only.
// Event thread only.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct CollectionItem;
class QFrame;
class QWidget;
struct AnalysisOutcome;

class Navigator {
public:
    // Each page is built afresh below the heading; only the library page is kept while
    // the track form is shown and listed into again on the way back from it.
    virtual void show_library() = 0;
    virtual void show_add(bool editing) = 0;
    virtual void edit_track(std::int64_t track_id) = 0;  // the form, filled with a stored track
    virtual void show_add_vinyl() = 0;
    virtual void show_analyzer() = 0;
    virtual void show_crates() = 0;
    virtual void show_settings() = 0;
    // Windows of their own.
    virtual void show_help(const QString& section) = 0;
    virtual void show_track_details(std::int64_t track_id) = 0;
    virtual void show_discogs_details(std::int64_t track_id) = 0;
    // Raised when open, else opened (asking for the token first when a listing has to be read).
    virtual void show_collection_import() = 0;
    // The releases of a Discogs collection export read from a file, taken as the
    // collection import's listing and shown in its window (the token asked for first when
    // there is none); false when an import runs (nothing taken).
    virtual bool import_listed_releases(std::vector<CollectionItem> items) = 0;
    // The mix finder, one window at a time: for a stored track, or for the record just
    // measured (its tempo and key at 0 %, its deck at `pitch` percent). The open one is
    // raised when it shows the same record, else replaced.
    virtual void show_mix_finder(std::int64_t track_id) = 0;
    virtual void show_mix_finder_for_measured(double bpm, std::optional<int> key, double pitch) = 0;
    // "Print stickers…" over the main window: one sticker for each record (its tracks'
    // ids), in this order; `source` names where they come from (a crate), or is empty.
    virtual void show_stickers(std::vector<std::vector<std::int64_t>> records, const QString& source) = 0;

    // The whole window built again (a new language or theme), showing `page`.
    virtual void rebuild_interface(const QString& page) = 0;
    // After the collection was replaced or emptied: no edited track, no pending
    // release, an empty search, both filters off, and the library shown.
    virtual void forget_collection_state() = 0;
    // The outcome of an analysis: clears the busy flag and shows it when the analyzer
    // page is current.
    virtual void finish_analysis(const AnalysisOutcome& outcome) = 0;

    // The shell's button in the current theme.
    virtual QFrame* action(QWidget* parent, const QString& text, std::function<void()> command,
                           bool primary = false) = 0;
    // "library", "add", "vinyl", "analyzer", "crates", "settings"; empty while rebuilding.
    virtual const QString& section() const = 0;
    virtual QWidget* current_page() const = 0;
    // The page in the main area when it is of type Page, else null.
    template <class Page>
    Page* page() const
    {
        return dynamic_cast<Page*>(current_page());
    }
    // The main window: the parent of dialogs and of the windows opened from a page.
    virtual QWidget* main_window() = 0;

protected:
    ~Navigator() = default;
};
