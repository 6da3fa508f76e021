#pragma once
// The root window: the shared services (the database, the Dialogs seam, the outside
// world, the Discogs session, the cover pool), the user's choices, the state pages
// keep across visits, the shell (top bar, sidebar, main area), navigation, DJ mode,
// rebuilding and shutting down. Each page is its own class (pages/<page>/); the
// show_* operations build it into the main area.

#include "app/app_environment.h"
#include "app/page_state.h"
#include "platform/background_jobs.h"
#include "platform/data_dir.h"
#include "store/track_store.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace SQLite {
class Database;
}
struct AnalysisOutcome;
class CoverService;
class Dialogs;
class DiscogsToken;
class DiscogsClients;
struct DiscogsSession;
class LocalizedLabel;
class QFrame;
class QVBoxLayout;
class UpdateController;
class CollectionImport;
class CollectionWindow;
class KeptListing;

inline const char* const APP_NAME = "Morvel Vinyl Library";
// The program's version: the project version of the build (the top CMakeLists.txt),
// the one the package and its metainfo carry.
extern const char* const APP_VERSION;

class VinylApp : public QWidget {
    // First, so that it goes last: every other member outlives the jobs' end.
    std::unique_ptr<BackgroundJobs> jobs_;

public:
    explicit VinylApp(AppEnvironment environment);
    ~VinylApp() override;

    QString tr(const QString& text) const;
    QString tr(const char* text) const { return tr(QString::fromUtf8(text)); }

    // ---- Pages and windows: each entry point builds its page afresh.
    void show_library();
    void show_add(bool editing = false);
    void edit_track(std::int64_t track_id);  // the form, filled with a stored track
    void show_add_vinyl();
    void show_analyzer();
    // The outcome of an analysis, posted by its thread: clears the busy flag and shows
    // it when the analyzer page is current.
    void finish_analysis(const AnalysisOutcome& outcome);
    void show_settings();
    void show_help(const QString& section);
    void show_track_details(std::int64_t track_id);
    void show_discogs_details(std::int64_t track_id);
    // The collection import window: raised when open, else opened (asking for the
    // token first when a listing has to be read).
    void show_collection_import();
    CollectionWindow* collection_window() const;  // the open one, or null
    // The page in the main area when it is of type Page, else null.
    template <class Page>
    Page* page() const { return dynamic_cast<Page*>(page_.data()); }

    // ---- Shell (app/shell.cpp)
    void set_active(const QString& name);
    void heading(const QString& title, const QString& subtitle);
    QFrame* action(QWidget* parent, const QString& text, std::function<void()> command, bool primary = false);
    void toggle_dj_mode();
    void rebuild_interface(const QString& page);
    // After the collection was replaced or emptied: no edited track, no pending
    // release, an empty search, both filters off, and the library shown.
    void forget_collection_state();
    void on_close();
    bool closed() const { return closed_; }  // on_close has run

    // ---- Services
    Dialogs& dialogs() const { return *env.dialogs; }
    // Every piece of work off the event thread runs here (platform/background_jobs.h).
    BackgroundJobs& jobs() const { return *jobs_; }
    UpdateController& updates() const { return *updates_; }  // the update check and its panels
    CollectionImport& collection_import() const { return *collection_import_; }  // the Discogs collection run
    TrackStore store() const { return TrackStore(conn.get(), kept_listing_.get()); }
    // The listing kept for `conn` and its generation of writes. Whoever replaces or
    // empties the collection behind TrackStore (an imported file, a reset) calls its
    // replace().
    KeptListing& kept_listing() const { return *kept_listing_; }
    DiscogsSession discogs_session() const;
    std::string read_discogs_token();
    void set_discogs_token();
    bool is_discogs_image_url(const std::string& url) const;
    void stop_audio_meter();
    std::pair<QString, QString> load_preferences() const;
    void save_preferences(const QString& language, const QString& theme) const;

    AppEnvironment env;
    DataPaths paths;
    std::unique_ptr<SQLite::Database> conn;
    CoverService* covers = nullptr;  // cover caches and the download pool
    std::shared_ptr<DiscogsToken> discogs_token;
    // Each meter thread has its own stop flag; this is the current one.
    StopToken meter_stop;  // the running meter's

    // ---- The user's choices and the page state that outlives a visit
    QString language = "en";
    QString theme = "dark";
    bool dj_mode = false;
    QString section;  // "library", "add", "vinyl", "analyzer", "settings"; null while rebuilding
    LibraryState library;
    TrackFormState track_form;
    AddVinylState add_vinyl;
    AnalyzerState analyzer;

    // ---- Shell widgets (create_shell)
    struct NavEntry {
        QFrame* container = nullptr;
        QFrame* stripe = nullptr;
        LocalizedLabel* label = nullptr;
    };
    QFrame* topbar = nullptr;
    QFrame* dj_mode_button = nullptr;
    QFrame* sidebar = nullptr;
    QWidget* main = nullptr;
    QVBoxLayout* main_layout = nullptr;  // the heading, then the page
    std::map<QString, NavEntry> nav_entries;

protected:
    void closeEvent(class QCloseEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;
    // The application-wide wheel binding: the Add Vinyl page scrolls from anywhere on it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void create_shell();
    // Starts reading the library's listing on a worker (start-up).
    void start_listing_read();
    NavEntry nav_button(const QString& title, std::function<void()> command);
    // Stops every job and waits for them for at most two seconds.
    void stop_jobs();
    void clear_main_area();
    // Puts a freshly built page below the heading.
    void place_page(QWidget* page);

    std::shared_ptr<const DiscogsClients> discogs_clients_;
    std::unique_ptr<KeptListing> kept_listing_;
    std::unique_ptr<UpdateController> updates_;
    std::unique_ptr<CollectionImport> collection_import_;
    QPointer<QWidget> collection_window_;  // a CollectionWindow
    QPointer<QWidget> page_;
    bool closed_ = false;
};

// Thrown by the constructor when the database cannot be opened or created.
struct DatabaseStartupError {
    std::string path;
    std::string message;
};
