#pragma once
// The import of the user's whole Discogs collection, as the window sees it: who the
// token belongs to, the listing with one status per row, and the run that fetches the
// new releases one by one at the API's pace and stores each in one transaction. The
// window owns one; it lives on the event thread and outlives pages, the collection
// window and rebuilds, so closing the window or switching the language never stops or
// loses a run. Its work off the event thread (the listing, the fetcher) runs on the
// window's BackgroundJobs and reaches it only through steps posted to the event thread.
// It holds no text of the user's language: problems and messages are codes and values,
// made into words where the collection window shows them (pages/add_vinyl/collection_texts.h).

#include "discogs/collection_fetcher.h"
#include "discogs/collection_listing.h"
#include "discogs/collection_problem.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

class VinylApp;

class CollectionImport : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        Idle,       // nothing listed yet
        Listing,    // reading who the token belongs to and the collection
        Listed,     // the listing is shown; nothing imported in this run yet
        Importing,
        Paused,     // by the user, or by a network failure (message says which)
        Stopped,    // by the user, by quitting or by a refusal (401/403)
        Finished,
        ListingFailed,
    };

    enum class RowStatus {
        New,
        InLibrary,
        Importing,
        Imported,
        NoUsableTracks,
        ListedTwice,  // a later instance of a release listed before
        Failed,       // fetching or storing it failed
        Unusable,     // the listing row itself cannot be imported (its id, a text too long)
    };
    // What a row counts as in the summaries. The one definition of each count: the
    // rows' texts and the counts both follow it.
    enum class Tally { New, Imported, Skipped, Failed };
    static Tally tally_of(RowStatus status);

    struct Row {
        CollectionItem item;
        RowStatus status = RowStatus::New;
        int tracks = 0;             // Imported: tracks stored
        CollectionProblem problem;  // Failed / Unusable: why
    };

    explicit CollectionImport(VinylApp& app);
    ~CollectionImport() override;

    // ---- Commands (event thread)
    // Reads the collection of `folder_id` (0: every release). Ignored while a run
    // imports or is paused.
    void start_listing(std::int64_t folder_id = 0);
    // Starts importing every row still "new". Ignored unless listed and idle.
    void import_new();
    void pause();
    void resume();
    void stop();
    // The program ends: stops whatever runs, never waits for the network.
    void shut_down();
    // Takes a listing that came from elsewhere (a Discogs collection export read from a
    // file) in place of one read through the API: its rows marked "new" or "in library"
    // as a listing's are, ready for import_new. False (nothing changed) while a run
    // imports, is paused or a listing is being read.
    bool take_listing(std::vector<CollectionItem> items);
    // Marks "new" rows that the library links by now as "in library" (and back): the
    // user may have added albums by hand since the listing.
    void refresh_library_statuses();

    // ---- State
    Phase phase() const { return phase_; }
    bool running() const { return phase_ == Phase::Importing || phase_ == Phase::Paused; }
    bool busy() const { return running() || phase_ == Phase::Listing; }
    bool network_paused() const { return network_paused_; }
    const std::string& username() const { return username_; }
    const std::vector<CollectionFolder>& folders() const { return folders_; }
    std::int64_t folder_id() const { return folder_id_; }
    const std::vector<Row>& rows() const { return rows_; }

    // The rows counted by tally_of: fresh + imported + skipped + failed == releases.
    struct Counts {
        int releases = 0;    // rows listed
        int fresh = 0;       // still "new" (or being fetched)
        int imported = 0;    // rows that read "imported …"
        int tracks = 0;      // the tracks those rows stored
        int skipped = 0;     // in library, no usable tracks, listed twice
        int in_library = 0;  // of the skipped: "in library"
        int failed = 0;      // rows that read "failed: …"
    };
    Counts counts() const;
    // Releases this run set out to import, and how many of them are done.
    int run_total() const { return run_total_; }
    int run_done() const { return run_done_; }
    // While a run imports, the kept library listing is brought up to date each time this
    // many tracks were stored since it last was (or a sixteenth of the listing's size,
    // when that is more): reading a changed track again costs some microseconds, bringing
    // the listing up to date copies it whole, so both steps stay short, and the library's
    // reload at the end of the run reads only the last few tracks instead of every track
    // the run stored.
    static constexpr int LISTING_STEP_TRACKS = 240;

    // The row being fetched now, or -1.
    int current_row() const { return current_row_; }
    // The listing's progress: page read and pages announced (0 before the first).
    int listing_page() const { return listing_page_; }
    int listing_pages() const { return listing_pages_; }
    // What the API's pace needs for `requests` more requests.
    std::chrono::seconds estimate(std::int64_t requests) const;
    // The last message for the user: an English template whose "{reason}" takes
    // `reason` and "{message}" takes `detail` (a network layer's text, shown as it is).
    enum class MessageKind { None, Info, Error };
    struct Message {
        MessageKind kind = MessageKind::None;
        const char* text = "";
        CollectionProblem reason;
        std::string detail;
    };
    const Message& message() const { return message_; }
    MessageKind message_kind() const { return message_.kind; }

Q_SIGNALS:
    // Anything but a single row changed (phase, counts, message, the whole listing).
    void changed();
    // The rows: all of them are about to be replaced, and were; one row changed; the
    // statuses of any rows changed.
    void rows_resetting();
    void rows_reset();
    void row_changed(int row);
    void statuses_changed();

private:
    using Json = nlohmann::ordered_json;

    std::shared_ptr<PacedDiscogs> new_api() const;
    void listing_done(std::string username, std::vector<CollectionFolder> folders, std::int64_t folder_id,
                      std::vector<CollectionItem> items);
    void listing_failed(bool refused, CollectionProblem reason);
    void release_started(const std::string& release_id);
    void release_fetched(const std::string& release_id, const Json& release);
    void release_failed(const std::string& release_id, const std::string& reason);
    void run_paused(const std::string& release_id, const std::string& message);
    void run_refused(const std::string& message);
    void run_finished();
    void end_run(Phase phase);
    int row_of(const std::string& release_id) const;
    void set_row(int index, RowStatus status, int tracks = 0, CollectionProblem problem = {});
    void set_message(MessageKind kind, const char* text, CollectionProblem reason = {}, std::string detail = {});
    // The library page shown now reads the collection again.
    void reload_library() const;
    // `tracks` more were stored: the kept listing is brought up to date once enough were.
    void stored_tracks(int tracks);
    // The release ids the library's tracks link, as decimal text.
    std::set<std::string> linked_ids() const;

    VinylApp& app_;
    Phase phase_ = Phase::Idle;
    bool network_paused_ = false;
    std::uint64_t run_ = 0;  // every listing and every import run has a number; late calls of older ones are dropped
    std::shared_ptr<PacedDiscogs> api_;
    StopToken listing_stop_;  // the listing job's
    std::unique_ptr<CollectionFetcher> fetcher_;
    std::string username_;
    std::vector<CollectionFolder> folders_;
    std::int64_t folder_id_ = 0;
    std::vector<Row> rows_;
    std::unordered_map<std::string, int> row_index_;  // release id -> its first row
    int run_total_ = 0;
    int run_done_ = 0;
    int current_row_ = -1;
    int listing_page_ = 0;
    int listing_pages_ = 0;
    int unlisted_tracks_ = 0;  // stored since the kept listing was last brought up to date
    int listed_tracks_ = 0;    // the size of the kept listing then
    Message message_;
};
