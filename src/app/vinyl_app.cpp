#include "app/vinyl_app.h"

#include "app/collection_import.h"
#include "app/palette.h"
#include "app/preferences.h"
#include "app/update_controller.h"
#include "discogs/covers.h"
#include "discogs/discogs_client.h"
#include "discogs/token_prompt.h"
#include "pages/add_vinyl/add_vinyl_page.h"
#include "pages/library/library_page.h"
#include "platform/background_jobs.h"
#include "platform/dialogs.h"
#include "store/database.h"
#include "store/kept_listing.h"
#include "store/listing_snapshot.h"
#include "store/transfer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <chrono>

#include <SQLiteCpp/Database.h>


void ObservableText::set(const QString& value)
{
    if (value == value_)
        return;
    value_ = value;
    if (observer)
        observer();
}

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

VinylApp::VinylApp(AppEnvironment environment)
    : QWidget(nullptr),
      jobs_(std::make_unique<BackgroundJobs>()),
      env(std::move(environment)),
      paths(env.resolved_data_dir()),
      discogs_token(std::make_shared<DiscogsToken>()),
      discogs_clients_(make_discogs_clients(env)),
      kept_listing_(std::make_unique<KeptListing>()),
      updates_(std::make_unique<UpdateController>(*this)),
      collection_import_(std::make_unique<CollectionImport>(*this))
{
    // 2. Preferences.
    std::tie(language, theme) = load_preferences();
    dialogs().use_language(language);
    // 3. Update state: nothing running, nothing offered (the update controller above).
    // 4. Palette.
    apply_theme(theme);
    // 5. Window.
    setWindowTitle(QString::fromUtf8(APP_NAME));
    resize(1170, 760);
    setMinimumSize(900, 620);
    paint(this, colors::BG, colors::TEXT);
    // 6. Database. An import or an export cut short (the program killed) leaves its
    // temporary copy in the data directory; nothing else would ever remove it.
    remove_transfer_leftovers(paths.DB_DIR);
    // Likewise an update's download folder beside the installed bundle, before any
    // update of this run can begin.
    updates_->remove_update_leftovers();
    try {
        conn = database_connect(paths.DB_PATH);
    } catch (const std::exception& e) {
        throw DatabaseStartupError{paths.DB_PATH.string(), e.what()};
    }
    // The library's listing is read on a worker while the window is built; the library
    // page takes it over before it is first painted.
    start_listing_read();
    // 7. Cover caches and download pool.
    covers = new CoverService(discogs_clients_, paths.COVER_DIR, *jobs_);
    // 8. Page state: the library follows every change of the search text.
    section.clear();
    library.search_var.observer = [this] {
        if (auto* library_page = page<LibraryPage>())
            library_page->populate_rows();
    };
    // 9. Remaining attributes keep their declared initial values.
    // 10. Shell.
    create_shell();
    // 11. Every wheel event of the application passes the Add Vinyl page's handler.
    qApp->installEventFilter(this);
    // 12. The library is the first page.
    show_library();
    // 13. The close request runs on_close (closeEvent).
    // 14. The first update check, once the window is up.
    if (env.start_up_update_check)
        QTimer::singleShot(2500, this, [this] { updates_->check_updates(false); });
}

VinylApp::~VinylApp()
{
    stop_jobs();
    // A meter still reading ends at its next block; its updates find no page.
    stop_audio_meter();
    // The collection window reads the run's rows: it goes before the run does.
    delete collection_window_.data();
    collection_import_->shut_down();
    // A download already running finishes on its own; queued ones were dropped by on_close.
    delete covers;
}

std::pair<QString, QString> VinylApp::load_preferences() const
{
    return ::load_preferences(paths.SETTINGS_PATH);
}

void VinylApp::save_preferences(const QString& new_language, const QString& new_theme) const
{
    ::save_preferences(paths.SETTINGS_PATH, new_language, new_theme);
}

bool VinylApp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* target = qobject_cast<QWidget*>(watched);
        auto* vinyl = page<AddVinylPage>();
        if (vinyl && target)
            return vinyl->handle_vinyl_scroll(target, static_cast<QWheelEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

void VinylApp::closeEvent(QCloseEvent* event)
{
    on_close();
    event->accept();
}

void VinylApp::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updates_->keep_toast_in_corner();
}

void VinylApp::on_close()
{
    if (closed_)
        return;
    closed_ = true;
    // 1. Meter, and a collection import still running.
    stop_audio_meter();
    collection_import_->shut_down();
    jobs_->stop_all();
    // 2. Cover pool: drop queued downloads, do not wait for the running one.
    if (covers)
        covers->shut_down();
    // 3. Database. The listing is kept for the next start.
    if (conn)
        ListingSnapshot::keep(*kept_listing_, conn->getHandle(), ListingSnapshot::path_in(paths.DB_DIR));
    kept_listing_->replace();
    conn.reset();
    // 4. The window goes away, which ends the event loop.
    hide();
    close();
}

void VinylApp::stop_jobs()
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

void VinylApp::forget_collection_state()
{
    track_form.edit_id.reset();
    add_vinyl.pending_discogs_release.reset();
    library.filter_remix = false;
    library.filter_twelve = false;
    library.search_var.set(QString());
    collection_import_->refresh_library_statuses();
    show_library();
}

void VinylApp::start_listing_read()
{
    // A connection of the worker's own, opened read-only; a failure there leaves the
    // reading (and the report of its error) to the page, through the window's connection.
    // The listing the last run kept is used when the file is still as that run left it.
    auto read = [path = paths.DB_PATH, snapshot = ListingSnapshot::path_in(paths.DB_DIR)] {
        const auto db = open_read_only(path);
        return ListingSnapshot::read(db->getHandle(), snapshot);
    };
    try {
        kept_listing_->read_on_worker(read, conn->getHandle());
    } catch (const std::exception&) {
        // The page reads the listing itself and reports what goes wrong.
    }
}

void VinylApp::stop_audio_meter()
{
    // Stops the current meter job; it ends on its own and is never waited for here.
    meter_stop.request_stop();
}

void VinylApp::place_page(QWidget* built)
{
    page_ = built;
    main_layout->addWidget(built, 1);
}

// ---- Discogs session ------------------------------------------------------------

DiscogsSession VinylApp::discogs_session() const
{
    DiscogsSession session;
    session.token = discogs_token;
    session.keychain = env.secret_store;
    session.macos = env.is_macos;
    session.clients = discogs_clients_;
    return session;
}

std::string VinylApp::read_discogs_token()
{
    return ::read_discogs_token(discogs_session());
}

void VinylApp::set_discogs_token()
{
    ::set_discogs_token(dialogs(), this, discogs_session(), [this](const QString& text) { return tr(text); });
}

bool VinylApp::is_discogs_image_url(const std::string& url) const
{
    return discogs_clients_->is_discogs_image_url(url);
}
