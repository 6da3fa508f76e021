#pragma once
// The library's data: every track read once per listing and kept in library order,
// searched and filtered in memory. TrackStore::load_library reads it.
//
// Searching and ordering follow the database engine's own rules, so that the list
// is exactly what the SQL query with LIKE and NOCASE would return, whatever storage
// class another tool gave a value:
//  - a search keeps a track when sqlite3_strlike("%" + text + "%", field, 0)
//    matches one of artist, title, album, CAST(bpm AS TEXT), side, genre, notes
//    (wildcards % and _, ASCII-only case folding, numbers as the engine's text of
//    them; a NULL field never matches, nor a BLOB field when the engine's LIKE skips
//    BLOBs, as Debian's build does; a BLOB tempo is cast to text and can match);
//  - the order is: tempo NULLs last, tempo ascending, then artist and title
//    compared as ORDER BY ... COLLATE NOCASE does: by storage class (NULL, numbers,
//    texts, BLOBs), numbers by value (integers exactly, also beyond 2^53), texts
//    with ASCII folding, BLOBs bytewise, the shorter first on a common start. Tempos
//    are ordered the same way, with the texts compared bytewise.
//
// A search scans the stored texts themselves: every field lies in the arena with a NUL
// after it, which a search text without NUL never crosses, and each byte is compared
// A-Z folded, as LIKE compares; a match is placed in its row and field, and one in a
// field that is not searched, in a field LIKE never matches, or past a field's first
// NUL does not count. For a plain text (no % or _) that is an ordinary substring
// search, and it gives exactly the engine's answer: an ASCII text matches the same
// bytes whatever the field holds, and any other text does so in fields of well-formed
// UTF-8; the few tracks with other bytes (found once per collection, the "search
// index"), and patterns with wildcards, are matched by sqlite3_strlike itself. No
// folded copy of the texts is kept (it was a third of the listing's memory). From 2^18
// tracks on the arena is scanned in up to four pieces side by side. A search that holds
// the one before it (a letter typed) need only look at that one's rows (filter_within),
// in table order and with their texts read ahead of them. After in-place updates the
// rows written since the last full layout have their texts at the arena's end and their
// former ones still where they were laid: the scan of the laid-out region places matches
// by where each row was laid and passes over those former texts, and the rows written
// since are searched one by one (they are few).
//
// Why an engine beside SQL: the library lists anew at every keystroke in its search box,
// and with 100,000 tracks that has to fit in a frame (16 ms). The engine's own query
// alone takes 40-140 ms there (LIKE over the seven fields, and the ORDER BY above); the
// whole keystroke with this search, to the repainted table, 1.0-1.5 ms
// (bench/library/library_bench: "keystroke" against "reference LIKE search"), and from
// the key sent through the X server to the painted table about 1.5 ms at 100,000 tracks
// and 2 ms at 1,000,000 (bench/library/typing_bench).
// What it costs is a second implementation of the engine's rules, and differential
// tests keep the two the same:
//  - against the engine's query, on generated and hostile collections, in
//    tests/library/library_search_test.cpp:
//      LibrarySearch.MatchesTheEnginesQueryOnAGeneratedCollection
//      LibrarySearch.TemposStoredAsIntegersOrTextFollowTheEngine
//      LibrarySearch.EmptyNullAndNulLeadingNamesOrderAndMatchAsTheEngineDoes
//      LibrarySearch.ValuesOfEveryStorageClassListAsTheEnginesQueryListsThem
//    and in tests/library/library_collection_test.cpp:
//      LibraryCollectionKeys.TheKeyIsReadWithEachTrackAndOnlyWithinTheTablesRules
//      LibraryCollectionSearch.FastSearchListsWhatTheEnginesLikeLists
//      LibraryCollectionSearch.RandomTermsOnRandomHostileCollectionsListWhatTheEngineLists
//      LibraryCollectionSearch.ALongerSearchTakenFromTheShorterOnesListListsWhatTheWholeSearchLists
//      LibraryCollectionSearch.ALargeCollectionSearchedInPiecesListsWhatTheEngineLists
//    and the model's kept lists of earlier searches against a fresh model, in
//    tests/library/library_page_test.cpp:
//      LibraryModelSearch.TypingDeletingAndSwitchingFiltersListWhatAFreshModelLists
//  - updated(), update_in_place() and the kept listings against a fresh load(), in
//    tests/library/library_collection_test.cpp:
//      LibraryCollectionUpdate.EqualsAFreshLoadAfterEachKindOfWrite
//      LibraryCollectionUpdate.RandomWritesKeepItEqualToAFreshLoad
//      ListingSnapshot.KeptListingComesBackAsItWasAndIsUsedOnlyWhileTheFileIsUnchanged
//    in tests/library/kept_listing_page_test.cpp (random saves and deletes through the
//    store, listed by the library's model in each order and filter):
//      KeptListingWrites.RandomSavesAndDeletesListWhatAFreshReadListsInEveryOrderAndFilter
//    and every KeptListingTest in tests/store/kept_listing_test.cpp (after each kind of
//    write, failed write, outside write and worker read, the same as a fresh read
//    through a connection of its own).

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
class ImageReader;
class ImageWriter;
class ListingProgress;

class LibraryCollection {
public:
    // Stored text fields, in the order they are kept for each track. The first seven
    // are the searched ones; CAST(bpm AS TEXT) is the engine's text of the tempo.
    // Location is the record's place on the shelf (tracks.location), as stored.
    enum Field { Artist, Title, Album, BpmText, Side, Genre, Notes, Rpm, Location, FieldCount };
    static constexpr int SEARCHED_FIELDS = 7;

    // Reads every track of `db`. Throws std::runtime_error with the engine's message.
    // With `progress`, notes the tracks to read and those read so far there, and stops
    // with std::runtime_error when it is cancelled.
    static std::shared_ptr<const LibraryCollection> load(sqlite3* db, ListingProgress* progress = nullptr);

    // The collection after writes to the tracks with the given ids, without reading the
    // others again: those tracks are read anew from `db` (a deleted one is left out, a
    // new one added), every other track is kept as it is. The result is what load(db)
    // would return at this moment, provided that only those tracks changed since this
    // collection was read. Throws like load.
    std::shared_ptr<const LibraryCollection> updated(sqlite3* db, const std::vector<std::int64_t>& changed_ids) const;

    // The same collection brought up to date in place, by what changed: each changed track
    // read anew from `db` and its row replaced where it stands, a new track added as a
    // row of its own, a deleted one left as a gone row (see gone()); each moves in the
    // library order to where a binary search in that order puts it, and only its own
    // texts are looked at for the search index. Afterwards every listed row, the order and every
    // search are what load(db) would give, under the same proviso as updated(). False,
    // with nothing changed, when a new track's id falls among the kept ones (the rows
    // keep id order); then updated() does it. When reading the tracks fails, throws like
    // load and leaves the collection as it was (std::bad_alloc while the rows are written
    // leaves it unusable). Only while no one else reads this collection: the caller owns
    // it alone.
    bool update_in_place(sqlite3* db, const std::vector<std::int64_t>& changed_ids);

    // Rows are kept in the order the table gives them, which is id order ("rows" below
    // are positions in that order); library_order lists the tracks in library order.
    // size() counts the rows, gone ones included: a reader that walks rows 0 to size()
    // itself rather than through library_order() or filter() skips those gone().
    int size() const { return static_cast<int>(ids_.size()); }
    // The tracks listed: the rows that are not gone.
    int track_count() const { return static_cast<int>(order_.size()); }
    // Whether the row's track was deleted since the collection was read (an in-place
    // update): it is in neither library_order() nor any filter(), and its texts are
    // those it had.
    bool gone(int row) const { return !gone_.empty() && gone_[static_cast<std::size_t>(row)]; }
    const std::vector<int>& library_order() const { return order_; }
    std::int64_t id(int row) const { return ids_[row]; }
    // NUL-terminated UTF-8 text of a field; "" for a NULL tempo.
    const char* text(int row, Field field) const { return texts() + offsets_[row * FieldCount + field]; }
    bool has_bpm(int row) const { return keys_[row].bpm_class != ClassNull; }
    // The tempo as shown: the shortest general form with at most six significant
    // digits (128.0 -> "128", 99.25 -> "99.25"), empty when there is none.
    QString bpm_display(int row) const;
    // The track's musical key, 0 to 23 (the analysis layer's encoding), from its
    // track_keys row; nothing when it has none, or when the row holds what the table's
    // rules forbid (a text, a number outside 0 to 23), which another tool may have written.
    std::optional<int> key(int row) const
    {
        const std::int8_t k = musical_keys_[static_cast<std::size_t>(row)];
        return k < 0 ? std::nullopt : std::optional<int>(k);
    }

    // Builds the search index now, unless it is built already; a later search, on any
    // thread, then finds it ready. Safe to call from any thread, also while another
    // thread searches.
    void prepare_search() const { (void)search_index(); }

    // The rows that `search` (already trimmed; empty lists all) and the title filters
    // keep, in library order.
    std::vector<int> filter(const QString& search, bool remix, bool twelve) const;
    // The rows of `rows` that filter(search, remix, twelve) keeps, in the order of `rows`:
    // the same list as filter() whenever `rows` (in library order) holds every row that
    // filter() keeps, as the list of a wider search does (see narrows). It looks at those
    // rows only, which is what makes a keystroke that lengthens the search cheap.
    std::vector<int> filter_within(const std::vector<int>& rows, const QString& search, bool remix,
                                   bool twelve) const;
    // Whether every track that the search `narrower` keeps is kept by the search `wider`
    // (the same title filters on both): neither has a wildcard, and `narrower`, A-Z
    // folded, holds `wider`, A-Z folded.
    static bool narrows(const QString& wider, const QString& narrower);

    // Whether the track has no tempo to work with: a NULL tempo, or a stored text (or
    // BLOB) that is not a number as a whole once blanks around it are dropped, the
    // empty text included. A stored number always counts as a tempo.
    bool lacks_tempo(int row) const;
    // `rows` with the tracks that lack a tempo moved to the front; each group keeps
    // the order it had in `rows`.
    std::vector<int> tempo_missing_first(std::vector<int> rows) const;

    // Whether a title passes the title filters that are on: its lower-case form
    // holds "remix" (remix) or 12" (twelve); with both on, either word will do.
    static bool title_passes(const char* title, bool remix, bool twelve);

    // The listing kept outside memory (the snapshot beside the database, say): the arrays
    // it is kept in, appended to `out` as they are, after four counts. Not the search index,
    // which is built again at the first search. The snapshot's magic names this layout
    // (listing_snapshot.cpp): a change here changes it, so that no file of an older
    // layout is read as this one.
    void write_to(ImageWriter& out) const;
    // The listing `in` holds where it stands, as write_to laid it out; `in` then stands
    // after it. nullptr when a part lies beyond the end of `in`, or when what the parts
    // hold is not a listing that load() could have built (see consistent()): an image
    // from elsewhere is never trusted further than that. Reads the texts on a second
    // thread while it copies the rest; nothing of `in` is read after it returns.
    static std::shared_ptr<const LibraryCollection> read_from(ImageReader& in);

private:
    // Storage class of the tempo, in the engine's order of classes (NULL aside).
    enum BpmClass : std::uint8_t { ClassNumber, ClassText, ClassBlob, ClassNull };
    // What the library order looks at first, per row: the tempo, and the artist's and
    // the title's storage class and first bytes (see the .cpp).
    struct SortKey {
        double bpm;            // the number when bpm_class is ClassNumber
        std::uint64_t artist;  // a prefix that orders as the value does where prefixes differ
        std::uint64_t title;
        std::uint8_t bpm_class;
        std::uint8_t names;  // storage class of the artist, and of the title shifted by 2
    };
    class Reader;
    struct SearchIndex;

    LibraryCollection();

    // The library order: whether row a comes before row b. Rows equal in every key
    // keep the table's order. The one rule for load and updated.
    bool before(int a, int b) const;
    // Whether the arrays hold what load() builds, as far as the rules above can tell from
    // them: every text in the arena, one after another and each ended by a NUL; ids
    // ascending; keys from 0 to 23 or none; classes in range and the name prefixes those of the texts; the numbers
    // beyond 2^53 on numbers whose double they round to; and the rows once each in the
    // library order. A collection read from an image is used only then.
    bool consistent() const;
    int compare_names(int a, int b, Field field) const;
    int compare_bytes(int a, int b, Field field, bool nocase) const;
    int compare_wide(int a, int b, Field field) const;
    std::size_t field_bytes(int row, Field field) const;
    // Appends rows [first, last) of `from`, in their order (from a collection whose texts
    // lie in row order, see tidy()).
    void append_rows(const LibraryCollection& from, int first, int last);
    // Appends one row of `from` that is not gone, wherever its texts lie.
    void append_row(const LibraryCollection& from, int row);
    // Whether every row's texts lie in row order, one row after another, with no row
    // gone: as load() lays them out. An in-place update leaves them otherwise.
    bool tidy() const { return moved_end_.empty() && gone_count_ == 0; }
    // The collection laid out as load() lays it out: the rows that are not gone, in id
    // order, with their texts side by side. Not the search index, built at its first use.
    std::shared_ptr<const LibraryCollection> tidied() const;
    // Where the texts of a row that is not gone end in the arena.
    std::size_t row_end(int row) const;
    // Takes the present layout as the one rows are laid out in (after load and the like).
    void settle_layout();
    // The row's place in library_order(), found by binary search.
    std::size_t order_position(int row) const;
    // Copies row `from_row` of `from` (a collection read a moment ago) into row `row`,
    // its texts appended to the arena.
    void put_row(int row, const LibraryCollection& from, int from_row);
    // The search index, built at the first call.
    const SearchIndex& search_index() const;
    void index_rows(SearchIndex& index, int first, int last) const;
    bool like_match(int row, const char* pattern) const;
    // Whether every searched field of the row that LIKE looks at is plain UTF-8 (else the
    // row is one of the search index's odd rows).
    bool plain_row(int row) const;
    // Whether `needle` (A-Z folded, no NUL) occurs in a searched field of `row` that LIKE
    // looks at, read up to its first NUL and compared with A-Z folded.
    bool holds_folded(int row, const std::string& needle) const;

    // Every field of every row, each NUL-terminated.
    const char* texts() const { return arena_.data(); }
    std::size_t texts_size() const { return arena_.size(); }
    std::string arena_;
    std::vector<int> order_;              // rows in library order
    std::vector<std::uint32_t> offsets_;  // FieldCount offsets per row
    std::vector<std::int64_t> ids_;
    std::vector<SortKey> keys_;
    std::vector<std::int8_t> musical_keys_;  // per row, 0 to 23, or -1 for none
    std::vector<std::uint8_t> unsearched_;  // per row, bit f set when field f never matches
                                            // LIKE: NULL, or a BLOB outside the tempo when
                                            // the engine's LIKE skips BLOBs
    // Integers beyond 2^53 (whose double is not their value) among the names and
    // tempos, by row * FieldCount + field.
    std::unordered_map<std::uint64_t, std::int64_t> wide_;
    bool like_skips_blobs_ = true;

    // How the texts lie after in-place updates. Rows below layout_rows_ were laid out by
    // load(): each one's texts start at its first offset and end where the next row's
    // began then (layout_end_ after the last one). A row whose texts were written since
    // (replaced, or added) ends at moved_end_; laid-out rows replaced since keep where
    // they began in laid_start_, for the row before them. Every one of them is empty
    // while the collection is tidy().
    int layout_rows_ = 0;
    std::uint32_t layout_end_ = 0;
    std::unordered_map<int, std::uint32_t> moved_end_;
    std::unordered_map<int, std::uint32_t> laid_start_;
    std::vector<std::uint8_t> gone_;  // per row once a row is gone, else empty
    int gone_count_ = 0;

    mutable std::once_flag index_built_;
    mutable std::unique_ptr<SearchIndex> index_;

public:
    ~LibraryCollection();
};
