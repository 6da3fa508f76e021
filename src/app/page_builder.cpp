// Building the pages and the windows opened from them: the one place of the window
// that knows the page classes. Each page is built afresh into the main area, below its
// heading, and handed the services, the navigation and its own kept state; the library
// page alone is kept while the track form is shown (keep_library_for).

#include "app/collection_import.h"
#include "app/i18n/help_content.h"
#include "app/update_controller.h"
#include "app/vinyl_app.h"
#include "discogs/discogs_client.h"
#include "pages/add_vinyl/add_vinyl_page.h"
#include "pages/add_vinyl/collection_window.h"
#include "pages/analyzer/analyzer_page.h"
#include "pages/crates/crates_page.h"
#include "pages/details/track_details_window.h"
#include "pages/help/help_window.h"
#include "pages/library/library_page.h"
#include "pages/mix_finder/mix_finder_window.h"
#include "pages/settings/settings_page.h"
#include "pages/stickers/sticker_dialog.h"
#include "pages/track_form/track_form_page.h"
#include "platform/dialogs.h"
#include "store/kept_listing.h"

#include <QLineEdit>
#include <QWheelEvent>

// ---- The pages ----------------------------------------------------------------------

void VinylApp::show_library()
{
    set_active("library");
    heading("Vinyl Library", "Your vinyl records and tracks");
    auto* built = static_cast<LibraryPage*>(kept_library_.data());
    kept_library_.clear();
    if (built) {
        place_page(built);
        built->take_up_again();
        built->show();
    } else {
        built = new LibraryPage(*services_, *this, states_.library, shell_.main);
        place_page(built);
    }
    if (services_->collection().listing().expecting())
        built->load_library_tracks_when_shown();
    else
        built->load_library_tracks();
}

void VinylApp::keep_library_for(const QString& next)
{
    const bool to_form = next == QLatin1String("add");
    if (to_form && section_ == QLatin1String("library")) {
        if (auto* library = page<LibraryPage>()) {
            library->set_aside();
            kept_library_ = library;
        }
    }
    if (!to_form && next != QLatin1String("library"))
        kept_library_.clear();
}

void VinylApp::follow_search()
{
    states_.library.search_var.observer = [this] {
        if (auto* library_page = page<LibraryPage>())
            library_page->populate_rows();
    };
}

void VinylApp::reload_library()
{
    if (auto* library = page<LibraryPage>())
        library->load_library_tracks();
}

void VinylApp::show_add(bool editing)
{
    if (!editing)
        states_.track_form.edit_id.reset();
    set_active("add");
    heading(editing ? "Edit Track" : "Add New Track",
            "Enter track details here. Your collection is on a separate page.");
    auto* built = new TrackFormPage(*services_, *this, states_.track_form, editing, shell_.main);
    place_page(built);
    built->entries.at("artist")->setFocus();
}

std::optional<Track> VinylApp::stored_track(std::int64_t track_id)
{
    try {
        return services_->collection().tracks().track(track_id);
    } catch (const std::exception& e) {
        services_->dialogs().message(this, MessageKind::Error, "Database Error", QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void VinylApp::edit_track(std::int64_t track_id)
{
    const std::optional<Track> track = stored_track(track_id);
    if (!track)
        return;
    states_.track_form.edit_id = track_id;
    show_add(true);
    if (auto* form = page<TrackFormPage>())
        form->load_track(*track);
}

void VinylApp::show_add_vinyl()
{
    states_.track_form.edit_id.reset();
    states_.add_vinyl.pending_discogs_release.reset();
    set_active("vinyl");
    heading("Add Vinyl", "Enter album information once, then add each track below.");
    auto* built = new AddVinylPage(*services_, *this, states_.add_vinyl, shell_.main);
    place_page(built);
    built->focus_artist();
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

void VinylApp::show_analyzer()
{
    set_active("analyzer");
    heading("BPM Analyzer", "Analyze audio from a compatible mixer or audio interface");
    auto* built = new AnalyzerPage(*services_, *this, states_.analyzer, shell_.main);
    place_page(built);
    built->refresh_genre_status();
    built->load_audio_devices();
}

void VinylApp::finish_analysis(const AnalysisOutcome& outcome)
{
    states_.analyzer.analysis_busy = false;
    // A window being closed shows nothing more.
    AnalyzerPage* current = closed_ ? nullptr : page<AnalyzerPage>();
    if (!current || section_ != QLatin1String("analyzer"))
        return;
    current->show_outcome(outcome);
}

void VinylApp::show_crates()
{
    set_active("crates");
    heading("Crates", "Lists of records, and the bag you pack for a gig");
    place_page(new CratesPage(*services_, *this, shell_.main));
}

void VinylApp::show_settings()
{
    set_active("settings");
    heading("Settings", "Choose the app's appearance and display language.");
    place_page(new SettingsPage(*services_, *this, *updates_, shell_.main));
}

// ---- The windows ----------------------------------------------------------------------

void VinylApp::show_help(const QString& section)
{
    const AppEnvironment& env = services_->env();
    std::optional<HelpPage> record = help_record(section, services_->language(), env.discogs_web_host, env.is_macos);
    if (!record)
        return;
    auto* window = new HelpWindow(*services_, *this, *record);
    window->show();
}

void VinylApp::show_track_details(std::int64_t track_id)
{
    const std::optional<Track> track = stored_track(track_id);
    if (!track)
        return;
    auto* window = new TrackDetailsWindow(*services_, *this, *track);
    window->show();
}

void VinylApp::show_discogs_details(std::int64_t track_id)
{
    std::optional<ReleaseRow> row;
    try {
        row = services_->collection().tracks().release(track_id);
    } catch (const std::exception&) {
        return;
    }
    if (!row)
        return;
    nlohmann::ordered_json release;
    try {
        release = parse_discogs_json(row->release_json);
    } catch (const std::exception&) {
        return;
    }
    if (!release.is_object())
        return;
    auto* window = new ReleaseSummaryWindow(this, services_->palette(), release);
    window->show();
}

CollectionWindow* VinylApp::collection_window() const
{
    return static_cast<CollectionWindow*>(collection_window_.data());
}

void VinylApp::show_collection_import()
{
    if (collection_window_) {
        collection_window_->show();
        collection_window_->raise();
        collection_window_->activateWindow();
        return;
    }
    CollectionImport& run = collection_import();
    const bool needs_listing =
        run.phase() == CollectionImport::Phase::Idle || run.phase() == CollectionImport::Phase::ListingFailed;
    const DiscogsAccount& discogs = services_->discogs();
    if (needs_listing && discogs.read_token().empty()) {
        discogs.ask_for_token(this);
        if (discogs.read_token().empty())
            return;
    }
    auto* window = new CollectionWindow(*services_, *this, run);
    collection_window_ = window;
    window->show();
    if (needs_listing)
        run.start_listing(0);
    else if (!run.busy())
        run.refresh_library_statuses();
    window->refresh();
}

bool VinylApp::import_listed_releases(std::vector<CollectionItem> items)
{
    if (!collection_import().take_listing(std::move(items)))
        return false;
    const DiscogsAccount& discogs = services_->discogs();
    if (discogs.read_token().empty())
        discogs.ask_for_token(this);
    show_collection_import();
    return true;
}

// ---- The mix finder -------------------------------------------------------------------

void VinylApp::show_mix_finder(std::int64_t track_id)
{
    const std::optional<Track> track = stored_track(track_id);
    if (!track)
        return;
    MixSubject subject;
    subject.track_id = track_id;
    subject.artist = track->artist;
    subject.title = track->title;
    subject.bpm = track->bpm;
    subject.key = track->key;
    open_mix_finder(subject);
}

void VinylApp::show_mix_finder_for_measured(double bpm, std::optional<int> key, double pitch)
{
    MixSubject subject;
    subject.bpm = bpm;
    subject.key = key;
    subject.pitch = pitch;
    open_mix_finder(subject);
}

void VinylApp::open_mix_finder(const MixSubject& subject)
{
    // One finder at a time: the open one when it was opened for this record, else a new one.
    auto* open = static_cast<MixFinderWindow*>(mix_finder_.data());
    if (open && open->isVisible()) {
        MixSubject shown = open->subject();
        shown.pitch = subject.pitch;  // its pitch field may have moved since
        if (shown == subject && (subject.track_id || open->pitch() == subject.pitch)) {
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
    }
    std::shared_ptr<const LibraryCollection> collection;
    std::map<std::int64_t, QString> locations;
    try {
        collection = services_->collection().tracks().load_library();
        locations = services_->collection().tracks().locations(MixFinderModel::MAX_CELL_CHARS);
    } catch (const std::exception& e) {
        services_->dialogs().message(this, MessageKind::Error, "Database Error", QString::fromUtf8(e.what()));
        return;
    }
    if (open)
        open->close();
    auto* window = new MixFinderWindow(*services_, *this, std::move(collection), std::move(locations), subject);
    mix_finder_ = window;
    window->show();
    window->raise();
    window->activateWindow();
}

// ---- Sleeve stickers ------------------------------------------------------------------

void VinylApp::show_stickers(std::vector<std::vector<std::int64_t>> records, const QString& source)
{
    StickerDialog::open(*services_, *this, this, std::move(records), source);
}
