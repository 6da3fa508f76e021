#include "app/vinyl_app.h"

#include "app/collection_import.h"
#include "app/palette.h"
#include "app/update_controller.h"
#include "discogs/covers.h"
#include "platform/background_jobs.h"
#include "platform/dialogs.h"
#include "store/transfer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

void ObservableText::set(const QString& value)
{
    if (value == value_)
        return;
    value_ = value;
    if (observer)
        observer();
}

VinylApp::VinylApp(AppEnvironment environment)
    : QWidget(nullptr),
      services_(std::make_unique<AppServices>(std::move(environment))),
      updates_(std::make_unique<UpdateController>(*this)),
      collection_import_(std::make_unique<CollectionImport>(*this))
{
    AppServices& services = *services_;
    // The user's language and theme, before the first text and colour is chosen.
    services.load_preferences();
    services.dialogs().use_language(services.language());
    setWindowTitle(QString::fromUtf8(APP_NAME));
    resize(1170, 760);
    setMinimumSize(900, 620);
    paint(this, services.palette().BG, services.palette().TEXT);

    // An import or an export cut short (the program killed) leaves its temporary copy
    // in the data directory, and an update its download folder beside the installed
    // bundle; nothing else would ever remove them, and no update of this run has begun.
    remove_transfer_leftovers(services.paths().DB_DIR);
    updates_->remove_update_leftovers();
    services.collection().open();
    // The library's listing is read on a worker while the window is built; the library
    // page takes it over before it is first painted.
    services.collection().start_listing_read();
    services.start_covers();

    follow_search();
    create_shell();
    // Every wheel event of the application passes the Add Vinyl page's handler.
    qApp->installEventFilter(this);
    show_library();
    // The first update check, once the window is up.
    if (services.env().start_up_update_check)
        QTimer::singleShot(2500, this, [this] { updates_->check_updates(false); });
}

VinylApp::~VinylApp()
{
    services_->stop_jobs();
    // A meter still reading ends at its next block; its updates find no page.
    services_->stop_audio_meter();
    // The collection window reads the run's rows: it goes before the run does.
    delete collection_window_.data();
    collection_import_->shut_down();
    // A download already running finishes on its own; queued ones were dropped by on_close.
    services_->drop_covers();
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
    // Off the screen first: what follows can take a moment (with a large collection,
    // writing the listing for the next start most of all), and the user is done with
    // the window. Nothing below needs it on screen.
    hide();
    // Work in flight first: the meter, a collection import still running, every job.
    services_->stop_audio_meter();
    collection_import_->shut_down();
    services_->jobs().stop_all();
    // The cover pool drops its queued downloads and does not wait for the running one.
    if (CoverService* covers = services_->covers())
        covers->shut_down();
    // The listing is kept for the next start, and the database closed.
    services_->collection().close();
    // The window goes away, which ends the event loop.
    close();
}

void VinylApp::forget_collection_state()
{
    states_.track_form.edit_id.reset();
    states_.add_vinyl.pending_discogs_release.reset();
    states_.library.filter_remix = false;
    states_.library.filter_twelve = false;
    states_.library.search_var.set(QString());
    collection_import_->refresh_library_statuses();
    show_library();
}

void VinylApp::place_page(QWidget* built)
{
    page_ = built;
    shell_.main_layout->addWidget(built, 1);
}
