#pragma once
// Internal to the store: telling the connection's kept listing about one write.

#include "store/kept_listing.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <cstdint>
#include <vector>

// Tells the kept listing about one write: the tracks it touched once it has committed
// (none for a write to the crates alone), or, when the write throws, that the collection
// may have changed in any way (it was rolled back, but nothing is assumed about the
// tracks it reached).
class WriteNote {
public:
    WriteNote(KeptListing* kept, SQLite::Database& db)
        : kept_(kept), db_(db.getHandle()), changes_before_(kept ? sqlite3_total_changes64(db_) : 0)
    {
    }
    WriteNote(const WriteNote&) = delete;
    WriteNote& operator=(const WriteNote&) = delete;
    ~WriteNote()
    {
        if (kept_ && !noted_)
            kept_->replace();
    }
    void committed(const std::vector<std::int64_t>& ids)
    {
        if (kept_)
            kept_->tracks_changed(db_, changes_before_, ids);
        noted_ = true;
    }
    void nothing_written() { noted_ = true; }

private:
    KeptListing* kept_;
    sqlite3* db_;
    std::int64_t changes_before_;
    bool noted_ = false;
};
