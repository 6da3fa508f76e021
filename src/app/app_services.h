#pragma once
// The services the window and its pages share, each behind a narrow interface: the
// collection store (the one owner of the database connection), the Discogs account,
// the cover pool, the Dialogs seam, the outside world, the audio backend, the
// translator with the user's choices, and the background jobs. The window owns one
// AppServices and hands it to every page it builds. Event thread only, apart from
// jobs(), whose own header says what may be called from where.

#include "app/app_environment.h"
#include "app/display_preferences.h"
#include "app/palette.h"
#include "platform/background_jobs.h"
#include "platform/data_dir.h"
#include "store/crate_store.h"
#include "store/track_store.h"

#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace SQLite {
class Database;
}
class AudioBackend;
class BackgroundJobs;
class CoverService;
class Dialogs;
class DiscogsClients;
class DiscogsToken;
class KeptListing;
class QWidget;
struct DiscogsSession;
struct ImportResult;

// The texts in the chosen language, the user's two choices (kept in settings.json) and
// the display choices (kept in display.json).
class Translator {
public:
    QString tr(const QString& text) const;
    const QString& language() const { return language_; }
    const QString& theme() const { return theme_; }
    // The colours of the theme in use.
    const Palette& palette() const { return palette_for(theme_); }
    void set_language(const QString& language) { language_ = language; }
    void set_theme(const QString& theme) { theme_ = theme; }

    const DisplayPreferences& display() const { return display_; }
    void set_display(const DisplayPreferences& display) { display_ = display; }
    musical_key::Notation key_notation() const { return display_.key_notation; }
    // A musical key (0 ... 23) in the chosen notation and language ("A minor", "a-moll",
    // "1m", "8A"); "" for none or a code outside 0 ... 23.
    QString key_name(std::optional<int> key) const;

private:
    QString language_ = "en";
    QString theme_ = "dark";
    DisplayPreferences display_;
};

// The database file could not be opened or created.
struct DatabaseStartupError {
    std::string path;
    std::string message;
};

// The collection: the database connection, held here alone, and the listing kept
// for it. Whatever replaces or empties the collection goes through import_from() and
// reset(), which keep the listing in step; everything else reads and writes through
// tracks(). Failures are thrown as the store's exceptions (store/transfer.h).
class CollectionStore {
public:
    explicit CollectionStore(const DataPaths& paths);
    ~CollectionStore();

    // Opens (or creates) the database file; throws DatabaseStartupError.
    void open();
    bool is_open() const { return conn_ != nullptr; }
    TrackStore tracks() const;
    CrateStore crates() const;  // crates and bags, on the same connection
    KeptListing& listing() const { return *listing_; }
    // Starts reading the listing on a worker, with a read-only connection of its own.
    void start_listing_read();

    // Transfer (store/transfer.h): "The database is closed." when it is.
    void export_to(const std::filesystem::path& target) const;
    void check_import_source(const std::filesystem::path& source) const;
    // Replaces the collection with `source` after a dated backup; the connection may be
    // a new one afterwards, on another file, even when this throws.
    ImportResult import_from(const std::filesystem::path& source);
    void reset();
    // Keeps the listing for the next start and closes the connection.
    void close();

    // Tests only: the connection, to read and write rows behind the store.
    SQLite::Database* connection_for_tests() const { return conn_.get(); }

private:
    const DataPaths& paths_;
    std::unique_ptr<SQLite::Database> conn_;
    std::unique_ptr<KeptListing> listing_;
};

// The user's Discogs account: the token (in memory, else in the keychain) and the
// clients of the API and image hosts.
class DiscogsAccount {
public:
    DiscogsAccount(const AppEnvironment& env, const Translator& translator);
    DiscogsSession session() const;
    std::string read_token() const;  // blocking: may ask the keychain
    // Asks for a token in a dialog over `parent` and keeps what the user enters.
    void ask_for_token(QWidget* parent) const;
    bool is_image_url(const std::string& url) const;
    const std::shared_ptr<const DiscogsClients>& clients() const { return clients_; }
    const std::shared_ptr<DiscogsToken>& token() const { return token_; }

private:
    const AppEnvironment& env_;
    const Translator& translator_;
    std::shared_ptr<DiscogsToken> token_;
    std::shared_ptr<const DiscogsClients> clients_;
};

class AppServices {
    // First, so that it goes last: every other service outlives the jobs' end.
    std::unique_ptr<BackgroundJobs> jobs_;

public:
    explicit AppServices(AppEnvironment environment);
    ~AppServices();

    const AppEnvironment& env() const { return env_; }
    AppEnvironment& env_for_tests() { return env_; }  // tests that change a fact mid-run
    const DataPaths& paths() const { return paths_; }
    Dialogs& dialogs() const { return *env_.dialogs; }
    print::Printing& printing() const { return *env_.printing; }
    const std::shared_ptr<AudioBackend>& audio() const { return env_.audio_backend; }  // may be null
    // Every piece of work off the event thread runs here (platform/background_jobs.h).
    BackgroundJobs& jobs() const { return *jobs_; }
    // Stops every job and waits for them for at most two seconds; a job still running
    // then is left to end with the process.
    void stop_jobs();

    CollectionStore& collection() { return collection_; }
    const CollectionStore& collection() const { return collection_; }
    DiscogsAccount& discogs() { return discogs_; }
    const DiscogsAccount& discogs() const { return discogs_; }
    CoverService* covers() const { return covers_.get(); }  // null before start_covers()
    void start_covers();
    void drop_covers();

    Translator& translator() { return translator_; }
    QString tr(const QString& text) const { return translator_.tr(text); }
    QString tr(const char* text) const { return tr(QString::fromUtf8(text)); }
    const QString& language() const { return translator_.language(); }
    const QString& theme() const { return translator_.theme(); }
    const Palette& palette() const { return translator_.palette(); }
    void load_preferences();  // both files
    void save_preferences() const;
    // Saves the display choices the translator holds; throws like save_preferences.
    void save_display_preferences() const;
    // Takes `display` as the display choices in force and saves them; a failure to save is
    // shown in an error box titled `title` over `owner` ("Could not save the display
    // choices: …"), and the choices still apply.
    void change_display(const DisplayPreferences& display, QWidget* owner, const QString& title);
    QString key_name(std::optional<int> key) const { return translator_.key_name(key); }

    // The audio meter: each meter thread has its own stop flag; this is the current one.
    // The running meter's stop; a new meter takes a new one.
    const StopToken& meter_stop() const { return meter_stop_; }
    void set_meter_stop(StopToken stop) { meter_stop_ = std::move(stop); }
    void stop_audio_meter() { meter_stop_.request_stop(); }

private:
    AppEnvironment env_;
    DataPaths paths_;
    Translator translator_;
    CollectionStore collection_;
    DiscogsAccount discogs_;
    std::unique_ptr<CoverService> covers_;
    StopToken meter_stop_;
};
