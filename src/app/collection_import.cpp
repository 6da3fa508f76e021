#include "app/collection_import.h"

#include "app/vinyl_app.h"
#include "discogs/collection_store.h"
#include "discogs/release_lookup.h"

#include <algorithm>
#include <type_traits>

namespace {

// Both statuses mean that Discogs turned the account or its credentials down, which
// listing_failed() words differently from a network or server problem.
bool is_refusal(const RequestFailure& failure)
{
    return failure.kind() == RequestFailure::Kind::HttpStatus && (failure.status() == 401 || failure.status() == 403);
}

// Rows hold release ids as text, so ids from the store are brought to text as well, whether it
// keeps them as integers or strings; otherwise they could not be compared.
template <class Id>
std::string id_text(const Id& id)
{
    if constexpr (std::is_integral_v<Id>)
        return std::to_string(id);
    else
        return std::string(id);
}

}  // namespace

CollectionImport::CollectionImport(VinylApp& app) : app_(app) {}

CollectionImport::~CollectionImport()
{
    // The jobs stop without being waited for; whatever they post later finds no one.
    fetcher_.reset();
    listing_stop_.request_stop();
    if (api_)
        api_->stop();
}

std::shared_ptr<PacedDiscogs> CollectionImport::new_api() const
{
    std::shared_ptr<PaceWaiter> waiter = app_.services().env().collection_pace_waiter;
    if (!waiter)
        waiter = real_pace_waiter();
    return std::make_shared<PacedDiscogs>(app_.services().discogs().session(),
                                          RatePacer(app_.services().env().collection_pacing), std::move(waiter));
}

// ---- Listing ---------------------------------------------------------------------------

void CollectionImport::start_listing(std::int64_t folder_id)
{
    if (running())
        return;
    listing_stop_.request_stop();  // a listing still running ends at its next request
    if (api_)
        api_->stop();
    fetcher_.reset();
    api_ = new_api();
    const std::uint64_t run = ++run_;
    phase_ = Phase::Listing;
    network_paused_ = false;
    listing_page_ = 0;
    listing_pages_ = 0;
    current_row_ = -1;
    set_message(MessageKind::None, "");
    Q_EMIT changed();

    // A step of this listing, run on the event thread while it is still the current run.
    const auto step = [this, run](const JobContext& job, std::function<void(CollectionImport&)> work) {
        job.post([this, run, work = std::move(work)] {
            if (run_ == run)
                work(*this);
        });
    };
    listing_stop_ = app_.services().jobs().start(this, "morvel-listing", [api = api_, step, folder_id](const JobContext& job) {
        // Stopping the job (stop(), a new listing, the window's close) ends its next wait.
        const StopCallback stop_api(job.stop(), [api] { api->stop(); });
        try {
            std::string username = fetch_identity(*api);
            std::vector<CollectionFolder> folders = fetch_folders(*api, username);
            std::vector<CollectionItem> items =
                fetch_collection(*api, username, folder_id, [&](int page, int pages) {
                    step(job, [page, pages](CollectionImport& c) {
                        c.listing_page_ = page;
                        c.listing_pages_ = pages;
                        Q_EMIT c.changed();
                    });
                });
            mark_repeated_releases(items);
            step(job, [username = std::move(username), folders = std::move(folders), folder_id,
                       items = std::move(items)](CollectionImport& c) mutable {
                c.listing_done(std::move(username), std::move(folders), folder_id, std::move(items));
            });
        } catch (const ImportStopped&) {
        } catch (const RequestFailure& failure) {
            const bool refused = is_refusal(failure);
            CollectionProblem reason = CollectionProblem::message(lookup_failure_reason(failure));
            step(job, [refused, reason = std::move(reason)](CollectionImport& c) mutable {
                c.listing_failed(refused, std::move(reason));
            });
        } catch (const DiscogsDocumentError& error) {
            step(job, [reason = error.problem()](CollectionImport& c) mutable {
                c.listing_failed(false, std::move(reason));
            });
        } catch (const std::exception& e) {
            step(job, [reason = CollectionProblem::message(e.what())](CollectionImport& c) mutable {
                c.listing_failed(false, std::move(reason));
            });
        }
    });
}

void CollectionImport::listing_done(std::string username, std::vector<CollectionFolder> folders,
                                    std::int64_t folder_id, std::vector<CollectionItem> items)
{
    username_ = std::move(username);
    folders_ = std::move(folders);
    folder_id_ = folder_id;
    Q_EMIT rows_resetting();
    rows_.clear();
    row_index_.clear();
    rows_.reserve(items.size());
    for (CollectionItem& item : items) {
        Row row;
        row.item = std::move(item);
        if (row.item.listed_twice) {
            row.status = RowStatus::ListedTwice;
        } else if (!row.item.problem.empty() || row.item.release_id.empty()) {
            row.status = RowStatus::Unusable;
            row.problem = row.item.problem.empty() ? CollectionProblem(CollectionProblemCode::ReleaseIdNotANumber)
                                                   : row.item.problem;
        } else {
            row_index_.emplace(row.item.release_id, static_cast<int>(rows_.size()));
        }
        rows_.push_back(std::move(row));
    }
    Q_EMIT rows_reset();
    run_total_ = run_done_ = 0;
    phase_ = Phase::Listed;
    refresh_library_statuses();
    Q_EMIT changed();
}

bool CollectionImport::take_listing(std::vector<CollectionItem> items)
{
    if (busy())
        return false;
    ++run_;  // whatever an earlier listing or run still posts is dropped
    fetcher_.reset();
    network_paused_ = false;
    listing_page_ = listing_pages_ = 0;
    current_row_ = -1;
    set_message(MessageKind::None, "");
    mark_repeated_releases(items);
    listing_done(std::string(), {}, 0, std::move(items));
    return true;
}

void CollectionImport::listing_failed(bool refused, CollectionProblem reason)
{
    phase_ = Phase::ListingFailed;
    set_message(MessageKind::Error,
                refused ? "Discogs refused access to your collection: {reason}" : "Could not read your collection: {reason}",
                std::move(reason));
    Q_EMIT changed();
}

std::set<std::string> CollectionImport::linked_ids() const
{
    std::set<std::string> ids;
    for (const auto& id : app_.services().collection().tracks().linked_release_ids())
        ids.insert(id_text(id));
    return ids;
}

void CollectionImport::refresh_library_statuses()
{
    if (rows_.empty() || !app_.services().collection().is_open())
        return;
    std::set<std::string> linked;
    try {
        linked = linked_ids();
    } catch (const std::exception& e) {
        set_message(MessageKind::Error, "Could not read the library: {reason}", CollectionProblem::message(e.what()));
        Q_EMIT changed();
        return;
    }
    bool any = false;
    for (Row& row : rows_) {
        if (row.status != RowStatus::New && row.status != RowStatus::InLibrary)
            continue;
        const RowStatus now = linked.count(row.item.release_id) ? RowStatus::InLibrary : RowStatus::New;
        if (now != row.status) {
            row.status = now;
            any = true;
        }
    }
    if (any) {
        Q_EMIT statuses_changed();
        Q_EMIT changed();
    }
}

// ---- The run ------------------------------------------------------------------------------

void CollectionImport::import_new()
{
    if (phase_ != Phase::Listed && phase_ != Phase::Stopped && phase_ != Phase::Finished)
        return;
    refresh_library_statuses();
    std::vector<std::string> ids;
    for (const Row& row : rows_)
        if (row.status == RowStatus::New)
            ids.push_back(row.item.release_id);
    if (ids.empty()) {
        set_message(MessageKind::Info, "Nothing new to import: every release of the list is in your library.");
        Q_EMIT changed();
        return;
    }
    if (!api_ || api_->stopped())
        api_ = new_api();
    const std::uint64_t run = ++run_;
    run_total_ = static_cast<int>(ids.size());
    run_done_ = 0;
    current_row_ = -1;
    network_paused_ = false;
    set_message(MessageKind::None, "");

    // A step of this run, run on the event thread while it is still the current run.
    const auto step = [this, run](const JobContext& job, std::function<void(CollectionImport&)> work) {
        job.post([this, run, work = std::move(work)] {
            if (run_ == run)
                work(*this);
        });
    };
    CollectionFetcher::Callbacks callbacks;
    callbacks.started = [step](const JobContext& job, const std::string& id) {
        step(job, [id](CollectionImport& c) { c.release_started(id); });
    };
    callbacks.fetched = [step](const JobContext& job, const std::string& id, Json release) {
        auto document = std::make_shared<const Json>(std::move(release));
        step(job, [id, document](CollectionImport& c) { c.release_fetched(id, *document); });
    };
    callbacks.failed = [step](const JobContext& job, const std::string& id, const std::string& reason) {
        step(job, [id, reason](CollectionImport& c) { c.release_failed(id, reason); });
    };
    callbacks.paused = [step](const JobContext& job, const std::string& id, const std::string& message) {
        step(job, [id, message](CollectionImport& c) { c.run_paused(id, message); });
    };
    callbacks.refused = [step](const JobContext& job, const std::string& message) {
        step(job, [message](CollectionImport& c) { c.run_refused(message); });
    };
    callbacks.finished = [step](const JobContext& job) { step(job, [](CollectionImport& c) { c.run_finished(); }); };
    fetcher_ = std::make_unique<CollectionFetcher>(app_.services().jobs(), this, api_, std::move(ids), std::move(callbacks));
    // The network may be faster than the store: the worker fetches at most two releases
    // ahead, so the event thread's queue stays short and the window keeps answering.
    fetcher_->hold_ahead(2);
    phase_ = Phase::Importing;
    Q_EMIT changed();
    fetcher_->start();
}

// Keeps the fetcher and the run number, so releases already handed over are still stored and
// resume() can go on with the same queue. The library page is reloaded to show what has arrived so
// far.
void CollectionImport::pause()
{
    if (phase_ != Phase::Importing || !fetcher_)
        return;
    fetcher_->pause();
    phase_ = Phase::Paused;
    network_paused_ = false;
    set_message(MessageKind::Info, "Paused. Press Resume to continue where the import stopped.");
    reload_library();
    Q_EMIT changed();
}

// Serves both a pause by the user and one caused by the network, since run_paused() leaves the
// fetcher in place as well.
void CollectionImport::resume()
{
    if (phase_ != Phase::Paused || !fetcher_)
        return;
    network_paused_ = false;
    phase_ = Phase::Importing;
    set_message(MessageKind::None, "");
    Q_EMIT changed();
    fetcher_->resume();
}

void CollectionImport::stop()
{
    if (phase_ == Phase::Listing) {
        ++run_;
        listing_stop_.request_stop();
        if (api_)
            api_->stop();
        phase_ = rows_.empty() ? Phase::Idle : Phase::Listed;
        set_message(MessageKind::Info, "Reading the collection was stopped.");
        Q_EMIT changed();
        return;
    }
    if (!running())
        return;
    end_run(Phase::Stopped);
}

void CollectionImport::shut_down()
{
    ++run_;
    fetcher_.reset();
    listing_stop_.request_stop();
    if (api_)
        api_->stop();
    if (busy())
        phase_ = Phase::Stopped;
}

void CollectionImport::release_started(const std::string& release_id)
{
    const int index = row_of(release_id);
    current_row_ = index;
    if (index >= 0)
        set_row(index, RowStatus::Importing);
    Q_EMIT changed();
}

void CollectionImport::release_fetched(const std::string& release_id, const Json& release)
{
    const int index = row_of(release_id);
    try {
        const StoredRelease stored =
            store_collection_release(app_.services().collection().tracks(), release, release_id);
        switch (stored.outcome) {
        case StoredRelease::Outcome::Imported:
            set_row(index, RowStatus::Imported, stored.tracks);
            stored_tracks(stored.tracks);
            break;
        case StoredRelease::Outcome::NoUsableTracks:
            set_row(index, RowStatus::NoUsableTracks);
            break;
        case StoredRelease::Outcome::AlreadyInLibrary:
            set_row(index, RowStatus::InLibrary);
            break;
        }
    } catch (const DiscogsDocumentError& error) {
        set_row(index, RowStatus::Failed, 0, error.problem());
    } catch (const std::exception& e) {
        set_row(index, RowStatus::Failed, 0, CollectionProblem::message(e.what()));
    }
    if (fetcher_)
        fetcher_->stored();
    ++run_done_;
    current_row_ = -1;
    Q_EMIT changed();
}

void CollectionImport::release_failed(const std::string& release_id, const std::string& reason)
{
    set_row(row_of(release_id), RowStatus::Failed, 0, CollectionProblem::message(reason));
    ++run_done_;
    current_row_ = -1;
    Q_EMIT changed();
}

void CollectionImport::run_paused(const std::string& release_id, const std::string& message)
{
    const int index = row_of(release_id);
    if (index >= 0 && rows_[static_cast<std::size_t>(index)].status == RowStatus::Importing)
        set_row(index, RowStatus::New);
    current_row_ = -1;
    phase_ = Phase::Paused;
    network_paused_ = true;
    set_message(MessageKind::Error, "Network problem: {message}. The import is paused; press Resume to try again.", {},
                message);
    reload_library();
    Q_EMIT changed();
}

void CollectionImport::run_refused(const std::string& message)
{
    end_run(Phase::Stopped);
    set_message(MessageKind::Error, "Discogs refused the import: {reason}", CollectionProblem::message(message));
    Q_EMIT changed();
}

void CollectionImport::run_finished()
{
    end_run(Phase::Finished);
}

void CollectionImport::end_run(Phase phase)
{
    ++run_;  // anything the fetcher still posts belongs to a run that is over
    fetcher_.reset();
    // A release cut off halfway becomes New again, so the next import_new() picks it up. The run
    // counters are kept, and the window can still show what was achieved.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].status == RowStatus::Importing)
            set_row(static_cast<int>(i), RowStatus::New);
    current_row_ = -1;
    network_paused_ = false;
    phase_ = phase;
    set_message(MessageKind::None, "");
    reload_library();
    Q_EMIT changed();
}

int CollectionImport::row_of(const std::string& release_id) const
{
    auto it = row_index_.find(release_id);
    return it == row_index_.end() ? -1 : it->second;
}

void CollectionImport::set_row(int index, RowStatus status, int tracks, CollectionProblem problem)
{
    if (index < 0 || index >= static_cast<int>(rows_.size()))
        return;
    Row& row = rows_[static_cast<std::size_t>(index)];
    row.status = status;
    row.tracks = tracks;
    row.problem = std::move(problem);
    Q_EMIT row_changed(index);
}

void CollectionImport::set_message(MessageKind kind, const char* text, CollectionProblem reason, std::string detail)
{
    message_ = Message{kind, text, std::move(reason), std::move(detail)};
}

void CollectionImport::reload_library() const
{
    app_.reload_library();
}

void CollectionImport::stored_tracks(int tracks)
{
    unlisted_tracks_ += tracks;
    if (unlisted_tracks_ < std::max(LISTING_STEP_TRACKS, listed_tracks_ / 16))
        return;
    unlisted_tracks_ = 0;
    try {
        if (const auto listing = app_.services().collection().tracks().catch_up_listing())
            listed_tracks_ = listing->size();
    } catch (const std::exception&) {
        // Left as it was: the library's next reload reads it and reports what failed.
    }
}

CollectionImport::Tally CollectionImport::tally_of(RowStatus status)
{
    switch (status) {
    case RowStatus::New:
    case RowStatus::Importing: return Tally::New;
    case RowStatus::Imported: return Tally::Imported;
    case RowStatus::InLibrary:
    case RowStatus::NoUsableTracks:
    case RowStatus::ListedTwice: return Tally::Skipped;
    case RowStatus::Failed:
    case RowStatus::Unusable: return Tally::Failed;
    }
    return Tally::Failed;
}

CollectionImport::Counts CollectionImport::counts() const
{
    Counts c;
    c.releases = static_cast<int>(rows_.size());
    for (const Row& row : rows_) {
        switch (tally_of(row.status)) {
        case Tally::New: ++c.fresh; break;
        case Tally::Imported:
            ++c.imported;
            c.tracks += row.tracks;
            break;
        case Tally::Skipped:
            ++c.skipped;
            c.in_library += row.status == RowStatus::InLibrary;
            break;
        case Tally::Failed: ++c.failed; break;
        }
    }
    return c;
}

std::chrono::seconds CollectionImport::estimate(std::int64_t requests) const
{
    if (api_)
        return api_->estimate(requests);
    // No request made yet: a fresh pacer, for which the time of asking does not matter.
    return RatePacer(app_.services().env().collection_pacing).estimate(requests, PaceClock::now());
}
