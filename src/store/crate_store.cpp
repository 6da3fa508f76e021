#include "store/crate_store.h"

#include "store/location_order.h"
#include "store/record_sql.h"
#include "store/records.h"
#include "store/write_note.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <map>
#include <unordered_set>

namespace {

bool blank_or_control(char32_t c)
{
    return QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control;
}

std::optional<QDate> date_of(const SQLite::Column& column)
{
    if (column.isNull())
        return std::nullopt;
    const QDate date = QDate::fromString(QString::fromUtf8(column.getText()), Qt::ISODate);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// The tracks of records, read with three statements prepared once (one per kind of key).
class RecordReader {
public:
    explicit RecordReader(SQLite::Database& db)
        : release_(db, std::string(COLUMNS) + " FROM discogs_track_metadata m JOIN tracks t ON t.id = m.track_id"
                                              " LEFT JOIN track_keys k ON k.track_id = t.id"
                                              " WHERE m.release_id = ? ORDER BY t.id"),
          single_(db, std::string(COLUMNS) + " FROM tracks t LEFT JOIN track_keys k ON k.track_id = t.id"
                                             " WHERE t.id = ? AND t.album = '' AND NOT EXISTS"
                                             " (SELECT 1 FROM discogs_track_metadata m WHERE m.track_id = t.id)"),
          named_(db, std::string(COLUMNS) + " FROM tracks t LEFT JOIN track_keys k ON k.track_id = t.id"
                                            " WHERE t.artist = ?1 COLLATE NOCASE AND t.album = ?2 COLLATE NOCASE"
                                            " AND NOT EXISTS (SELECT 1 FROM discogs_track_metadata m"
                                            " WHERE m.track_id = t.id) ORDER BY t.id")
    {
    }

    // Fills in the record's tracks; false when the key names no track.
    bool read(CrateRecord& record)
    {
        const auto parsed = records::parse(record.key);
        if (!parsed)
            return false;
        SQLite::Statement* query = nullptr;
        switch (parsed->kind) {
        case records::ParsedKey::Release:
            query = &release_;
            query->reset();
            query->bind(1, static_cast<int64_t>(parsed->id));
            break;
        case records::ParsedKey::Single:
            query = &single_;
            query->reset();
            query->bind(1, static_cast<int64_t>(parsed->id));
            break;
        case records::ParsedKey::ArtistAlbum:
            query = &named_;
            query->reset();
            query->bind(1, parsed->artist);
            query->bind(2, parsed->album);
            break;
        }
        std::vector<location_order::Key> locations;
        while (query->executeStep()) {
            if (record.track_ids.empty()) {
                record.artist = QString::fromUtf8(query->getColumn(1).getText());
                record.album = QString::fromUtf8(query->getColumn(2).getText());
            }
            record.track_ids.push_back(query->getColumn(0).getInt64());
            const SQLite::Column bpm = query->getColumn(3);
            record.tempos.push_back(bpm.getType() == SQLITE_INTEGER || bpm.getType() == SQLITE_FLOAT
                                        ? std::optional<double>(bpm.getDouble())
                                        : std::nullopt);
            const SQLite::Column key = query->getColumn(5);
            record.keys.push_back(key.getType() == SQLITE_INTEGER && key.getInt64() >= 0 && key.getInt64() <= 23
                                      ? std::optional<int>(key.getInt())
                                      : std::nullopt);
            locations.push_back(location_order::key_of(QString::fromUtf8(query->getColumn(4).getText())));
        }
        if (record.track_ids.empty())
            return false;
        const auto first = std::min_element(locations.begin(), locations.end(), [](const auto& a, const auto& b) {
            return location_order::compare(a, b) < 0;
        });
        record.location = first->text;
        record.mixed_locations = std::any_of(locations.begin(), locations.end(),
                                             [&](const auto& l) { return l.text != first->text; });
        return true;
    }

private:
    static constexpr const char* COLUMNS = "SELECT t.id, t.artist, t.album, t.bpm, t.location, k.key";
    SQLite::Statement release_, single_, named_;
};

// The crate's entries in its order, their tracks read; entries of no track left out.
std::vector<CrateRecord> read_records(SQLite::Database& db, std::int64_t crate_id)
{
    std::vector<CrateRecord> out;
    SQLite::Statement entries(db, "SELECT record_key, packed, returned FROM crate_records WHERE crate_id = ?"
                                  " ORDER BY position, rowid");
    entries.bind(1, static_cast<int64_t>(crate_id));
    RecordReader reader(db);
    while (entries.executeStep()) {
        CrateRecord record;
        record.key = entries.getColumn(0).getString();
        record.packed = entries.getColumn(1).getInt() != 0;
        record.returned = entries.getColumn(2).getInt() != 0;
        if (reader.read(record))
            out.push_back(std::move(record));
    }
    return out;
}

bool crate_exists(SQLite::Database& db, std::int64_t crate_id)
{
    SQLite::Statement query(db, "SELECT 1 FROM crates WHERE id = ?");
    query.bind(1, static_cast<int64_t>(crate_id));
    return query.executeStep();
}

// Refuses a name another crate has (folded as the library folds names).
void check_unique(SQLite::Database& db, const QString& name, std::int64_t except_id)
{
    SQLite::Statement query(db, "SELECT 1 FROM crates WHERE name = ? COLLATE NOCASE AND id <> ?");
    query.bind(1, name.toStdString());
    query.bind(2, static_cast<int64_t>(except_id));
    if (query.executeStep())
        throw CrateNameError("There is already a crate with this name.");
}

}  // namespace

QString clean_crate_name(const QString& name)
{
    QString out;
    out.reserve(std::min<qsizetype>(name.size(), CRATE_NAME_LIMIT * 2 + 1));
    bool gap = false;
    int length = 0;
    for (const char32_t c : name.toUcs4()) {
        if (blank_or_control(c)) {
            gap = !out.isEmpty();
            continue;
        }
        if (gap) {
            out.append(QLatin1Char(' '));
            ++length;
            gap = false;
        }
        if (++length > CRATE_NAME_LIMIT)
            throw CrateNameError("A crate name can be at most 200 characters long.");
        out.append(QString::fromUcs4(&c, 1));
    }
    if (out.isEmpty())
        throw CrateNameError("A crate needs a name.");
    return out;
}

BagLoad bag_load(int records, double record_kg)
{
    return {records, records * record_kg};
}

SQLite::Database& CrateStore::db() const
{
    if (!db_)
        throw std::runtime_error("The database is closed.");
    return *db_;
}

std::vector<Crate> CrateStore::crates() const
{
    std::vector<Crate> out;
    SQLite::Database& database = db();
    SQLite::Statement query(database, "SELECT id, name, bag_date FROM crates ORDER BY position, id");
    std::vector<std::int64_t> ids;
    while (query.executeStep()) {
        Crate crate;
        crate.id = query.getColumn(0).getInt64();
        crate.name = QString::fromUtf8(query.getColumn(1).getText());
        const SQLite::Column date = query.getColumn(2);
        crate.bag_date = date_of(date);
        if (!crate.bag_date && !date.isNull())
            crate.bag_date_text = QString::fromUtf8(date.getText()).trimmed();
        out.push_back(std::move(crate));
    }
    for (Crate& crate : out)
        crate.entries = static_cast<int>(read_records(database, crate.id).size());
    return out;
}

std::int64_t CrateStore::create(const QString& name) const
{
    const QString clean = clean_crate_name(name);
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Transaction tx(database);
    check_unique(database, clean, 0);
    SQLite::Statement insert(database, "INSERT INTO crates (name, position)"
                                       " VALUES (?, (SELECT COALESCE(MAX(position), 0) + 1 FROM crates))");
    insert.bind(1, clean.toStdString());
    insert.exec();
    const std::int64_t id = database.getLastInsertRowid();
    tx.commit();
    note.committed({});
    return id;
}

bool CrateStore::rename(std::int64_t crate_id, const QString& name) const
{
    const QString clean = clean_crate_name(name);
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Transaction tx(database);
    check_unique(database, clean, crate_id);
    SQLite::Statement update(database, "UPDATE crates SET name = ? WHERE id = ?");
    update.bind(1, clean.toStdString());
    update.bind(2, static_cast<int64_t>(crate_id));
    const bool renamed = update.exec() > 0;
    tx.commit();
    note.committed({});
    return renamed;
}

void CrateStore::remove(std::int64_t crate_id) const
{
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Transaction tx(database);
    for (const char* sql : {"DELETE FROM crate_records WHERE crate_id = ?", "DELETE FROM crates WHERE id = ?"}) {
        SQLite::Statement statement(database, sql);
        statement.bind(1, static_cast<int64_t>(crate_id));
        statement.exec();
    }
    tx.commit();
    note.committed({});
}

std::vector<CrateRecord> CrateStore::records(std::int64_t crate_id) const
{
    return read_records(db(), crate_id);
}

int CrateStore::add_records(std::int64_t crate_id, const std::vector<std::string>& keys) const
{
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Transaction tx(database);
    int added = 0;
    if (crate_exists(database, crate_id)) {
        SQLite::Statement next(database, "SELECT COALESCE(MAX(position), 0) FROM crate_records WHERE crate_id = ?");
        next.bind(1, static_cast<int64_t>(crate_id));
        next.executeStep();
        std::int64_t position = next.getColumn(0).getInt64();
        SQLite::Statement insert(database, "INSERT OR IGNORE INTO crate_records (crate_id, record_key, position)"
                                           " VALUES (?, ?, ?)");
        for (const std::string& key : keys) {
            if (record_sql::tracks_of(database, key).empty())
                continue;
            insert.reset();
            insert.bind(1, static_cast<int64_t>(crate_id));
            insert.bind(2, key);
            insert.bind(3, static_cast<int64_t>(position + 1));
            if (insert.exec() > 0) {
                ++position;
                ++added;
            }
        }
    }
    tx.commit();
    note.committed({});
    return added;
}

int CrateStore::add_records_of_tracks(std::int64_t crate_id, const std::vector<std::int64_t>& track_ids) const
{
    std::vector<std::string> keys;
    {
        SQLite::Database& database = db();
        std::unordered_set<std::string> seen;
        for (const std::int64_t id : track_ids) {
            if (auto key = record_sql::key_of_track(database, id); key && seen.insert(*key).second)
                keys.push_back(std::move(*key));
        }
    }
    return add_records(crate_id, keys);
}

bool CrateStore::remove_record(std::int64_t crate_id, const std::string& key) const
{
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Statement statement(database, "DELETE FROM crate_records WHERE crate_id = ? AND record_key = ?");
    statement.bind(1, static_cast<int64_t>(crate_id));
    statement.bind(2, key);
    const bool removed = statement.exec() > 0;
    note.committed({});
    return removed;
}

bool CrateStore::move_record(std::int64_t crate_id, const std::string& key, int to) const
{
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Transaction tx(database);
    std::vector<std::string> order;
    {
        SQLite::Statement query(database, "SELECT record_key FROM crate_records WHERE crate_id = ?"
                                          " ORDER BY position, rowid");
        query.bind(1, static_cast<int64_t>(crate_id));
        while (query.executeStep())
            order.push_back(query.getColumn(0).getString());
    }
    const auto at = std::find(order.begin(), order.end(), key);
    if (at == order.end()) {
        note.nothing_written();
        return false;
    }
    order.erase(at);
    // `to` counts the entries the crate lists (those with a track): the record goes just
    // before the one listed at `to` now, or just after the last listed one.
    // Only the entries up to that place are looked at.
    const auto listed = [&](std::size_t i) { return !record_sql::tracks_of(database, order[i]).empty(); };
    const std::size_t wanted = static_cast<std::size_t>(std::max(to, 0));
    std::size_t place = order.size();
    std::size_t seen = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (listed(i) && seen++ == wanted) {
            place = i;
            break;
        }
    }
    if (place == order.size()) {
        while (place > 0 && !listed(place - 1))
            --place;  // past the end: just after the last listed one
    }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(place), key);
    SQLite::Statement update(database, "UPDATE crate_records SET position = ? WHERE crate_id = ? AND record_key = ?");
    for (std::size_t i = 0; i < order.size(); ++i) {
        update.reset();
        update.bind(1, static_cast<int64_t>(i + 1));
        update.bind(2, static_cast<int64_t>(crate_id));
        update.bind(3, order[i]);
        update.exec();
    }
    tx.commit();
    note.committed({});
    return true;
}

bool CrateStore::set_bag_date(std::int64_t crate_id, const std::optional<QDate>& date) const
{
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Statement update(database, "UPDATE crates SET bag_date = ? WHERE id = ?");
    if (date && date->isValid())
        update.bind(1, date->toString(Qt::ISODate).toStdString());
    else
        update.bind(1);
    update.bind(2, static_cast<int64_t>(crate_id));
    const bool marked = update.exec() > 0;
    note.committed({});
    return marked;
}

std::vector<CrateRecord> CrateStore::pull_list(std::int64_t crate_id) const
{
    std::vector<CrateRecord> list = read_records(db(), crate_id);
    std::vector<location_order::Key> keys;
    keys.reserve(list.size());
    for (const CrateRecord& record : list)
        keys.push_back(location_order::key_of(record.location));
    std::vector<std::size_t> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return location_order::compare(keys[a], keys[b]) < 0; });
    std::vector<CrateRecord> out;
    out.reserve(list.size());
    for (const std::size_t i : order)
        out.push_back(std::move(list[i]));
    return out;
}

bool CrateStore::set_tick(std::int64_t crate_id, const std::string& key, const char* column, bool value) const
{
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Statement update(database, std::string("UPDATE crate_records SET ") + column +
                                           " = ? WHERE crate_id = ? AND record_key = ?");
    update.bind(1, value ? 1 : 0);
    update.bind(2, static_cast<int64_t>(crate_id));
    update.bind(3, key);
    const bool ticked = update.exec() > 0;
    note.committed({});
    return ticked;
}

bool CrateStore::set_packed(std::int64_t crate_id, const std::string& key, bool packed) const
{
    return set_tick(crate_id, key, "packed", packed);
}

bool CrateStore::set_returned(std::int64_t crate_id, const std::string& key, bool returned) const
{
    return set_tick(crate_id, key, "returned", returned);
}

std::vector<OutRecord> CrateStore::out_in_bags() const
{
    std::vector<OutRecord> out;
    for (const Crate& crate : crates()) {
        if (!crate.is_bag())
            continue;
        for (CrateRecord& record : records(crate.id)) {
            if (record.packed && !record.returned)
                out.push_back({crate.id, crate.name, crate.bag_date, std::move(record)});
        }
    }
    return out;
}

std::set<std::int64_t> CrateStore::tracks_out_in_bags() const
{
    std::set<std::int64_t> ids;
    for (const OutRecord& out : out_in_bags())
        ids.insert(out.record.track_ids.begin(), out.record.track_ids.end());
    return ids;
}

namespace record_sql {

std::int64_t crate_named(SQLite::Database& db, const std::string& name)
{
    SQLite::Statement query(db, "SELECT id FROM crates WHERE name = ? COLLATE NOCASE ORDER BY id LIMIT 1");
    query.bind(1, name);
    if (query.executeStep())
        return query.getColumn(0).getInt64();
    SQLite::Statement insert(db, "INSERT INTO crates (name, position)"
                                 " VALUES (?, (SELECT COALESCE(MAX(position), 0) + 1 FROM crates))");
    insert.bind(1, name);
    insert.exec();
    return db.getLastInsertRowid();
}

bool append_to_crate(SQLite::Database& db, std::int64_t crate_id, const std::string& key)
{
    SQLite::Statement insert(db, "INSERT OR IGNORE INTO crate_records (crate_id, record_key, position)"
                                 " VALUES (?1, ?2, (SELECT COALESCE(MAX(position), 0) + 1 FROM crate_records"
                                 " WHERE crate_id = ?1))");
    insert.bind(1, static_cast<int64_t>(crate_id));
    insert.bind(2, key);
    return insert.exec() > 0;
}

}  // namespace record_sql
