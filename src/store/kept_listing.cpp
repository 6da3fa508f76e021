#include "store/kept_listing.h"

#include <sqlite3.h>

#include <new>
#include <stdexcept>
#include <system_error>

std::int64_t KeptListing::data_version(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    const int status = sqlite3_step(statement);
    const std::int64_t version = status == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    if (status != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
    return version;
}

void KeptListing::tracks_changed(sqlite3* db, std::int64_t changes_before, const std::vector<std::int64_t>& ids)
{
    ++generation_;
    if (db != db_ || changes_before != known_changes_)
        whole_ = true;
    else
        changed_.insert(ids.begin(), ids.end());
    if (db == db_)
        known_changes_ = sqlite3_total_changes64(db);
}

void KeptListing::replace()
{
    ++generation_;
    kept_.reset();
    whole_ = true;
    changed_.clear();
    drop_pending();
}

KeptListing::~KeptListing()
{
    drop_pending();
    if (indexing_.valid())
        indexing_.wait();
}

void KeptListing::index_in_background()
{
    if (indexing_.valid())
        indexing_.wait();  // an earlier listing's, nearly always done by now
    try {
        indexing_ = std::async(std::launch::async, [listing = kept_] { listing->prepare_search(); });
    } catch (const std::system_error&) {
        indexing_ = {};  // no thread: the first search builds it
    }
}

void KeptListing::read_on_worker(WorkerRead read, sqlite3* db)
{
    drop_pending();
    // Taken before the worker reads: a commit by another connection after this point
    // shows as a new version, and the collection is then read again.
    const std::int64_t version = data_version(db);
    auto progress = std::make_shared<ListingProgress>();
    std::packaged_task<std::shared_ptr<const LibraryCollection>()> task([read = std::move(read), progress] {
        // Done whatever the outcome, also when `read` throws.
        struct Finish {
            ListingProgress& progress;
            ~Finish() { progress.finish(); }
        } finish{*progress};
        return read(*progress);
    });
    auto pending = task.get_future();
    reader_ = std::thread(std::move(task));
    progress_ = std::move(progress);
    kept_.reset();
    changed_.clear();
    whole_ = false;
    db_ = db;
    data_version_ = version;
    known_changes_ = sqlite3_total_changes64(db);
    pending_ = std::move(pending);
}

void KeptListing::drop_pending()
{
    // What the worker still reads is not wanted any more: a read of every track stops
    // at its next batch instead of running to its end.
    if (progress_)
        progress_->cancel();
    if (reader_.joinable())
        reader_.join();
    pending_ = {};
    progress_.reset();
}

bool KeptListing::reading_in_full() const
{
    if (!pending_.valid() || !progress_)
        return false;
    progress_->wait_past_check();
    return progress_->phase() == ListingProgress::Reading;
}

int KeptListing::read_percent() const
{
    return pending_.valid() && progress_ ? progress_->percent() : 100;
}

std::int64_t KeptListing::read_total() const
{
    return pending_.valid() && progress_ ? progress_->total() : 0;
}

void KeptListing::abandon_full_read()
{
    if (!reading_in_full())
        return;
    drop_pending();
    kept_.reset();
    whole_ = true;
    changed_.clear();
}

void KeptListing::take_pending()
{
    std::shared_ptr<const LibraryCollection> read;
    try {
        read = pending_.get();
    } catch (...) {
        read.reset();  // read again through the window's connection, which reports the error
    }
    drop_pending();
    if (!read) {
        whole_ = true;
        return;
    }
    // Writes noted since the worker started stay in changed_: those tracks are read
    // again, whichever side of the worker's read they fell on.
    kept_ = std::move(read);
    ++full_reads_;
    index_in_background();
}

std::shared_ptr<const LibraryCollection> KeptListing::kept_for(sqlite3* db)
{
    if (pending_.valid())
        take_pending();
    if (!kept_ || whole_ || db != db_ || data_version(db) != data_version_
        || sqlite3_total_changes64(db) != known_changes_)
        return nullptr;
    return listing(db);
}

std::shared_ptr<const LibraryCollection> KeptListing::listing(sqlite3* db)
{
    if (pending_.valid())
        take_pending();
    // Both taken before reading anything, for the same reason as in read_on_worker().
    const std::int64_t version = data_version(db);
    const std::int64_t changes = sqlite3_total_changes64(db);
    if (kept_ && !whole_ && db == db_ && version == data_version_ && changes == known_changes_) {
        if (changed_.empty())
            return kept_;
        const std::vector<std::int64_t> changed(changed_.begin(), changed_.end());
        // The search index built in the background reads the listing; so may a page or
        // window that still holds it. Only a listing no one else holds is changed in
        // place (every listing is built as a LibraryCollection of its own, not const).
        if (indexing_.valid()) {
            indexing_.wait();
            indexing_ = {};
        }
        bool in_place = false;
        if (kept_.use_count() == 1) {
            try {
                in_place = std::const_pointer_cast<LibraryCollection>(kept_)->update_in_place(db, changed);
            } catch (const std::bad_alloc&) {
                // No memory left while the rows were written: the listing may be half
                // written, and is read in full next time. (A failed read changes nothing.)
                kept_.reset();
                whole_ = true;
                throw;
            }
        }
        if (in_place)
            ++in_place_reads_;
        else
            kept_ = kept_->updated(db, changed);
        changed_.clear();
        ++partial_reads_;
        return kept_;
    }
    auto read = LibraryCollection::load(db);
    kept_ = std::move(read);
    whole_ = false;
    db_ = db;
    data_version_ = version;
    known_changes_ = changes;
    changed_.clear();
    ++full_reads_;
    index_in_background();
    return kept_;
}
