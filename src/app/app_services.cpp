#include "app/app_services.h"

#include "app/i18n/ui_text.h"
#include "app/preferences.h"
#include "discogs/covers.h"
#include "discogs/discogs_client.h"
#include "discogs/token_prompt.h"
#include "platform/background_jobs.h"
#include "platform/dialogs.h"
#include "store/database.h"
#include "store/kept_listing.h"
#include "store/listing_snapshot.h"
#include "store/transfer.h"

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <stdexcept>

namespace {

std::shared_ptr<const DiscogsClients> make_discogs_clients(const AppEnvironment& environment)
{
    HttpsTransport transport;
    transport.ca_bundle = environment.ca_bundle_path;
    transport.connect_to = environment.connect_to;
    return std::make_shared<const DiscogsClients>(
        DiscogsHosts{environment.discogs_api_host, environment.discogs_image_hosts}, transport);
}

}  // namespace

// ---- Translator -----------------------------------------------------------------

QString Translator::tr(const QString& text) const
{
    return ui_text(text, language_);
}

// ---- CollectionStore ------------------------------------------------------------

CollectionStore::CollectionStore(const DataPaths& paths) : paths_(paths), listing_(std::make_unique<KeptListing>()) {}

CollectionStore::~CollectionStore() = default;

void CollectionStore::open()
{
    try {
        conn_ = database_connect(paths_.DB_PATH);
    } catch (const std::exception& e) {
        throw DatabaseStartupError{paths_.DB_PATH.string(), e.what()};
    }
}

TrackStore CollectionStore::tracks() const
{
    return TrackStore(conn_.get(), listing_.get());
}

CrateStore CollectionStore::crates() const
{
    return CrateStore(conn_.get(), listing_.get());
}

void CollectionStore::start_listing_read()
{
    // A failure on the worker's connection leaves the reading (and the report of its
    // error) to the page, through this connection. The listing the last run kept is
    // used when the file is still as that run left it.
    auto read = [path = paths_.DB_PATH, snapshot = ListingSnapshot::path_in(paths_.DB_DIR)](ListingProgress& progress) {
        const auto db = open_read_only(path);
        return ListingSnapshot::read(db->getHandle(), snapshot, &progress);
    };
    try {
        listing_->read_on_worker(read, conn_->getHandle());
    } catch (const std::exception&) {
        // The page reads the listing itself and reports what goes wrong.
    }
}

void CollectionStore::export_to(const std::filesystem::path& target) const
{
    if (!conn_)
        throw std::runtime_error("The database is closed.");
    ::export_database(*conn_, paths_.DB_PATH, target);
}

void CollectionStore::check_import_source(const std::filesystem::path& source) const
{
    ::check_import_source(source, paths_.DB_PATH);
}

ImportResult CollectionStore::import_from(const std::filesystem::path& source)
{
    // Whatever the outcome, the connection may be a new one, on another file.
    listing_->replace();
    return ::import_database(conn_, paths_.DB_PATH, paths_.BACKUP_DIR, source);
}

void CollectionStore::reset()
{
    if (!conn_)
        throw std::runtime_error("The database is closed.");
    listing_->replace();
    ::reset_database(*conn_);
}

void CollectionStore::close()
{
    // A start that reads every track (no usable snapshot) has nothing to keep before
    // that read ends; it is not waited for.
    listing_->abandon_full_read();
    if (conn_)
        ListingSnapshot::keep(*listing_, conn_->getHandle(), ListingSnapshot::path_in(paths_.DB_DIR));
    listing_->replace();
    conn_.reset();
}

// ---- DiscogsAccount -------------------------------------------------------------

DiscogsAccount::DiscogsAccount(const AppEnvironment& env, const Translator& translator)
    : env_(env), translator_(translator), token_(std::make_shared<DiscogsToken>()), clients_(make_discogs_clients(env))
{
}

DiscogsSession DiscogsAccount::session() const
{
    DiscogsSession session;
    session.token = token_;
    session.keychain = env_.secret_store;
    session.macos = env_.is_macos;
    session.clients = clients_;
    return session;
}

std::string DiscogsAccount::read_token() const
{
    return ::read_discogs_token(session());
}

void DiscogsAccount::ask_for_token(QWidget* parent) const
{
    ::set_discogs_token(*env_.dialogs, parent, session(), [this](const QString& text) { return translator_.tr(text); });
}

bool DiscogsAccount::is_image_url(const std::string& url) const
{
    return clients_->is_discogs_image_url(url);
}

// ---- AppServices ----------------------------------------------------------------

AppServices::AppServices(AppEnvironment environment)
    : jobs_(std::make_unique<BackgroundJobs>()),
      env_(std::move(environment)),
      paths_(env_.resolved_data_dir()),
      collection_(paths_),
      discogs_(env_, translator_)
{
}

AppServices::~AppServices() = default;

void AppServices::stop_jobs()
{
    if (!jobs_)
        return;
    jobs_->stop_all();
    if (jobs_->wait(std::chrono::seconds(2)))
        return;
    // A job that does not see its stop in time (a call into a library that cannot be
    // cut short) is left to end with the process; waiting longer would hold the exit.
    (void)jobs_.release();
}

void AppServices::start_covers()
{
    covers_ = std::make_unique<CoverService>(discogs_.clients(), paths_.COVER_DIR, *jobs_);
}

void AppServices::drop_covers()
{
    covers_.reset();
}

void AppServices::load_preferences()
{
    const auto [language, theme] = ::load_preferences(paths_.SETTINGS_PATH);
    translator_.set_language(language);
    translator_.set_theme(theme);
    translator_.set_display(::load_display_preferences(paths_.DISPLAY_PATH));
}

void AppServices::save_display_preferences() const
{
    ::save_display_preferences(paths_.DISPLAY_PATH, translator_.display());
}

void AppServices::change_display(const DisplayPreferences& display, QWidget* owner, const QString& title)
{
    translator_.set_display(display);
    try {
        save_display_preferences();
    } catch (const std::exception& e) {
        dialogs().message(owner, MessageKind::Error, title,
                          tr("Could not save the display choices: {reason}")
                              .replace(QLatin1String("{reason}"), QString::fromUtf8(e.what())));
    }
}

QString Translator::key_name(std::optional<int> key) const
{
    if (!key || *key < 0 || *key > 23)
        return {};
    const auto language = language_ == "hu" ? musical_key::Language::Hungarian : musical_key::Language::English;
    return QString::fromStdString(
        musical_key::name(musical_key::MusicalKey::from_code(*key), display_.key_notation, language));
}

void AppServices::save_preferences() const
{
    ::save_preferences(paths_.SETTINGS_PATH, translator_.language(), translator_.theme());
}
