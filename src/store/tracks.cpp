/*
 * Deletes a track's release row and then the track in one transaction; an exception before the
 * commit undoes both, and an unknown id deletes nothing.
 */
#include "store/tracks.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

void delete_track_and_release(SQLite::Database& db, std::int64_t track_id)
{
    SQLite::Transaction tx(db);
    SQLite::Statement release(db, "DELETE FROM discogs_track_metadata WHERE track_id = ?");
    release.bind(1, static_cast<int64_t>(track_id));
    release.exec();
    SQLite::Statement track(db, "DELETE FROM tracks WHERE id = ?");
    track.bind(1, static_cast<int64_t>(track_id));
    track.exec();
    tx.commit();
}
