// Crash consistency of the whole-collection operations: each one runs in a child
// process that is killed (SIGKILL) at many points of its run, and the files it left
// are then checked as the next start of the program would find them. The live
// database must open, pass the integrity check and hold either the collection it
// had before or the new one whole; an export target holds its previous content or a
// complete copy; the preferences file holds the old pair or the new one. Temporary
// files may be left behind by the kill (their count is printed); the next start
// removes those in the data directory.
//
// A second part runs export and import with a file size limit below the database
// size, as on a full disk: the error text must say so and the live collection stays
// as it was.

#include "store/transfer.h"

#include "app/preferences.h"
#include "library/generated_collection.h"
#include "store/database.h"
#include "store/library_collection.h"
#include "store/listing_snapshot.h"
#include "support/temp_dir.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// What the checks compare: the tracks (count, tempo sum, titles in id order) and
// the release rows (count, total document length).
struct Content {
    long long tracks = 0;
    double bpm_total = 0;
    std::size_t titles_hash = 0;
    long long releases = 0;
    long long release_bytes = 0;
    bool operator==(const Content&) const = default;
};

Content content_of(SQLite::Database& db)
{
    Content c;
    SQLite::Statement t(db, "SELECT count(*), total(bpm), coalesce(group_concat(title, char(31)), '')"
                            " FROM (SELECT bpm, title FROM tracks ORDER BY id)");
    t.executeStep();
    c.tracks = t.getColumn(0).getInt64();
    c.bpm_total = t.getColumn(1).getDouble();
    c.titles_hash = std::hash<std::string>{}(t.getColumn(2).getString());
    SQLite::Statement r(db, "SELECT count(*), coalesce(sum(length(release_json)), 0) FROM discogs_track_metadata");
    r.executeStep();
    c.releases = r.getColumn(0).getInt64();
    c.release_bytes = r.getColumn(1).getInt64();
    return c;
}

std::string integrity(SQLite::Database& db)
{
    return db.execAndGet("PRAGMA integrity_check").getString();
}

int count_starting_with(const fs::path& dir, const std::string& prefix)
{
    int n = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            ++n;
    }
    return n;
}

// Runs `body` in a child process. The child calls `ready` once its set-up is done
// (the operation starts there); the child's exit status is 0 when `body` returns.
struct Child {
    pid_t pid = -1;
    int ready_fd = -1;
};

Child spawn(const std::function<void(const std::function<void()>& ready)>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int status = 0;
        try {
            body([&] {
                const char byte = 1;
                if (::write(fds[1], &byte, 1) != 1)
                    ::_exit(3);
            });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            status = 2;
        }
        ::_exit(status);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// Waits for the child's start signal; false when it died before giving it.
bool await_ready(const Child& child)
{
    char byte = 0;
    const bool ok = ::read(child.ready_fd, &byte, 1) == 1;
    ::close(child.ready_fd);
    return ok;
}

// The time from the child's start signal to its exit, median of three runs.
std::chrono::microseconds measure(const std::function<void()>& prepare,
                                  const std::function<void(const std::function<void()>&)>& body)
{
    std::vector<Clock::duration> runs;
    for (int i = 0; i < 3; ++i) {
        prepare();
        const Child child = spawn(body);
        EXPECT_TRUE(await_ready(child));
        const auto start = Clock::now();
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        runs.push_back(Clock::now() - start);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an uninterrupted run failed";
    }
    std::sort(runs.begin(), runs.end());
    return std::chrono::duration_cast<std::chrono::microseconds>(runs[1]);
}

// Kill delays over 1.2 times the measured run: evenly spread, then random ones.
std::vector<std::chrono::microseconds> kill_delays(std::chrono::microseconds run, int even, int random,
                                                   unsigned seed)
{
    std::vector<std::chrono::microseconds> delays;
    const double span = 1.2 * static_cast<double>(run.count());
    for (int i = 0; i < even; ++i)
        delays.emplace_back(static_cast<long long>(span * i / even));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pick(0, span);
    for (int i = 0; i < random; ++i)
        delays.emplace_back(static_cast<long long>(pick(rng)));
    return delays;
}

// Kills the child `delay` after its start signal. True when it was still running.
bool kill_after(const Child& child, std::chrono::microseconds delay)
{
    const bool started = await_ready(child);
    EXPECT_TRUE(started) << "the child died during its set-up";
    std::this_thread::sleep_for(delay);
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the operation failed on its own";
    }
    return WIFSIGNALED(status);
}

// Two generated collections, made once: "a" (the live one) and "b" (another one).
struct Collections {
    TempDir dir;
    fs::path a = dir / "a.db";
    fs::path b = dir / "b.db";
    Content a_content, b_content;

    Collections()
    {
        {
            auto db = database_connect(a);
            generate_collection(*db, {.tracks = 4000, .seed = 11, .release_share = 0.1, .release_bytes = 15000});
            a_content = content_of(*db);
        }
        {
            auto db = database_connect(b);
            generate_collection(*db, {.tracks = 3000, .seed = 22, .release_share = 0.1, .release_bytes = 15000});
            b_content = content_of(*db);
        }
    }
};

const Collections& collections()
{
    static const Collections c;
    return c;
}

constexpr int EVEN_TRIALS = 45;
constexpr int RANDOM_TRIALS = 15;
constexpr unsigned SEED = 20240611;

// The next start on the live file, as the program makes it: removes what an import
// or export cut short left in the data directory, opens through database_connect
// (which replays a hot journal), validates, and returns the content.
Content next_start(const fs::path& db_path)
{
    remove_transfer_leftovers(db_path.parent_path());
    auto db = database_connect(db_path);
    EXPECT_EQ(integrity(*db), "ok");
    EXPECT_NO_THROW(validate_library_database(*db));
    return content_of(*db);
}

void print_summary(const char* operation, std::chrono::microseconds run, int trials, int killed,
                   const std::map<std::string, int>& outcomes, int leftovers)
{
    std::string text;
    for (const auto& [name, n] : outcomes)
        text += " " + name + "=" + std::to_string(n);
    std::printf("[crash] %-11s run %6.1f ms, trials %d (killed mid-run %d):%s; leftover temporary files %d\n",
                operation, run.count() / 1000.0, trials, killed, text.c_str(), leftovers);
}

}  // namespace

TEST(CrashConsistency, ExportLeavesTheTargetAsItWasOrAWholeCopy)
{
    const Collections& c = collections();
    TempDir tmp;
    const fs::path live_path = tmp / "live" / "vinyl.db";
    const fs::path out = tmp / "out";
    const fs::path target = out / "export.db";
    auto prepare = [&](bool previous_target) {
        fs::remove_all(tmp / "live");
        fs::remove_all(out);
        fs::create_directories(tmp / "live");
        fs::create_directories(out);
        fs::copy_file(c.a, live_path);
        if (previous_target)
            fs::copy_file(c.b, target);
    };
    auto body = [&](const std::function<void()>& ready) {
        auto live = database_connect(live_path);
        ready();
        export_database(*live, live_path, target);
    };

    const auto run = measure([&] { prepare(true); }, body);
    std::map<std::string, int> outcomes;
    int killed = 0, leftovers = 0, trial = 0;
    for (const auto delay : kill_delays(run, EVEN_TRIALS, RANDOM_TRIALS, SEED)) {
        const bool previous_target = trial++ % 2 == 0;  // every other trial starts with no target
        prepare(previous_target);
        killed += kill_after(spawn(body), delay);

        EXPECT_EQ(next_start(live_path), c.a_content) << "delay " << delay.count() << " us";
        leftovers += count_starting_with(out, ".morvel_export_");
        // Nothing else may appear in the folder: only the target and temporary files.
        EXPECT_EQ(count_starting_with(out, ""), count_starting_with(out, ".morvel_export_") + (fs::exists(target) ? 1 : 0));
        if (!fs::exists(target)) {
            EXPECT_FALSE(previous_target) << "the previous target vanished, delay " << delay.count() << " us";
            ++outcomes["absent"];
            continue;
        }
        SQLite::Database copy(target.string(), SQLite::OPEN_READWRITE);
        ASSERT_EQ(integrity(copy), "ok") << "delay " << delay.count() << " us";
        EXPECT_NO_THROW(validate_library_database(copy));
        const Content got = content_of(copy);
        if (got == c.a_content) {
            ++outcomes["new"];
        } else {
            EXPECT_TRUE(previous_target && got == c.b_content) << "partial target, delay " << delay.count() << " us";
            ++outcomes["old"];
        }
    }
    print_summary("export", run, trial, killed, outcomes, leftovers);
}

namespace {

// The stamp of the committed state of `db`, as a start takes it.
std::string stamp_now(SQLite::Database& db)
{
    db.exec("BEGIN");
    db.execAndGet("SELECT count(*) FROM sqlite_master");
    const std::string stamp = ListingSnapshot::database_stamp(db.getHandle());
    db.exec("COMMIT");
    return stamp;
}

// The track ids in library order.
std::vector<std::int64_t> listed_ids(const LibraryCollection& listing)
{
    std::vector<std::int64_t> ids;
    for (const int row : listing.library_order())
        ids.push_back(listing.id(row));
    return ids;
}

}  // namespace

// The listing kept at a close, killed while it is written over the one an earlier run
// left (taken before this run changed the collection): the next start either refuses
// what it finds and reads the collection, or finds the whole listing of the file as it is.
TEST(CrashConsistency, ListingSnapshotKilledWhileWrittenIsRefusedOrWhole)
{
    const Collections& c = collections();
    TempDir tmp;
    const fs::path live_path = tmp / "vinyl.db";
    const fs::path snapshot = ListingSnapshot::path_in(tmp.path());
    fs::copy_file(c.a, live_path);
    std::string old_stamp, stamp;
    std::vector<std::int64_t> whole;
    {
        auto db = database_connect(live_path);
        old_stamp = stamp_now(*db);
        ASSERT_FALSE(old_stamp.empty());
        ListingSnapshot::save(*LibraryCollection::load(db->getHandle()), old_stamp, snapshot);
        db->exec("UPDATE tracks SET title = title || ' (changed)' WHERE id % 7 = 0");
        stamp = stamp_now(*db);
        whole = listed_ids(*LibraryCollection::load(db->getHandle()));
    }
    ASSERT_NE(stamp, old_stamp);
    const std::string earlier = [&] {
        std::ifstream in(snapshot, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    auto prepare = [&] {
        std::ofstream(snapshot, std::ios::binary | std::ios::trunc) << earlier;
    };
    auto body = [&](const std::function<void()>& ready) {
        auto db = database_connect(live_path);
        const auto listing = LibraryCollection::load(db->getHandle());
        ready();
        ListingSnapshot::save(*listing, stamp, snapshot);
    };

    const auto run = measure(prepare, body);
    std::map<std::string, int> outcomes;
    int killed = 0, trial = 0;
    for (const auto delay : kill_delays(run, EVEN_TRIALS, RANDOM_TRIALS, SEED)) {
        ++trial;
        prepare();
        killed += kill_after(spawn(body), delay);
        auto db = database_connect(live_path);
        ASSERT_EQ(stamp_now(*db), stamp);
        const auto found = ListingSnapshot::load(snapshot, stamp);
        if (!found) {
            ++outcomes["refused"];
            continue;
        }
        EXPECT_EQ(listed_ids(*found), whole) << "delay " << delay.count() << " us";
        ++outcomes["whole"];
    }
    print_summary("snapshot", run, trial, killed, outcomes, 0);
}

TEST(CrashConsistency, ImportLeavesTheOldOrTheNewCollectionWhole)
{
    const Collections& c = collections();
    TempDir tmp;
    const fs::path data = tmp / "data";
    const fs::path db_path = data / "vinyl.db";
    const fs::path backups = data / "backups";
    const fs::path source = tmp / "source.db";
    fs::copy_file(c.b, source);
    auto prepare = [&] {
        fs::remove_all(data);
        fs::create_directories(data);
        fs::copy_file(c.a, db_path);
    };
    auto body = [&](const std::function<void()>& ready) {
        std::unique_ptr<SQLite::Database> live = database_connect(db_path);
        ready();
        import_database(live, db_path, backups, source);
    };

    const auto run = measure(prepare, body);
    std::map<std::string, int> outcomes;
    int killed = 0, leftovers = 0, trials = 0, empty_backups = 0;
    for (const auto delay : kill_delays(run, EVEN_TRIALS, RANDOM_TRIALS, SEED + 1)) {
        ++trials;
        prepare();
        killed += kill_after(spawn(body), delay);

        leftovers += count_starting_with(data, ".morvel_import_");
        const Content live = next_start(db_path);
        EXPECT_EQ(count_starting_with(data, ".morvel_import_"), 0) << "staged file after a restart, delay "
                                                                    << delay.count() << " us";
        const bool imported = live == c.b_content;
        EXPECT_TRUE(imported || live == c.a_content) << "mixed collection, delay " << delay.count() << " us";
        ++outcomes[imported ? "new" : "old"];
        {
            auto origin = open_read_only(source);
            EXPECT_EQ(content_of(*origin), c.b_content) << "the source changed";
        }

        // A backup is a whole copy of the previous collection, or (when the kill came
        // while it was being written) rolls back to an empty file on opening.
        int whole_backups = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(backups, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 8 && name.ends_with("-journal"))
                continue;
            SQLite::Database backup(entry.path().string(), SQLite::OPEN_READWRITE);
            ASSERT_EQ(integrity(backup), "ok") << name;
            if (backup.execAndGet("SELECT count(*) FROM sqlite_master").getInt() == 0) {
                ++empty_backups;
                continue;
            }
            EXPECT_EQ(content_of(backup), c.a_content) << "partial backup " << name;
            ++whole_backups;
        }
        if (imported) {
            EXPECT_EQ(whole_backups, 1) << "imported without a whole backup, delay " << delay.count() << " us";
        }
    }
    print_summary("import", run, trials, killed, outcomes, leftovers);
    std::printf("[crash] import: %d backup file(s) left empty by a kill while being written\n", empty_backups);
}

TEST(CrashConsistency, ResetEmptiesEverythingOrNothing)
{
    const Collections& c = collections();
    TempDir tmp;
    const fs::path db_path = tmp / "vinyl.db";
    auto prepare = [&] {
        fs::remove(db_path);
        fs::remove(tmp / "vinyl.db-journal");
        fs::copy_file(c.a, db_path);
    };
    auto body = [&](const std::function<void()>& ready) {
        auto live = database_connect(db_path);
        ready();
        reset_database(*live);
    };

    const auto run = measure(prepare, body);
    std::map<std::string, int> outcomes;
    int killed = 0, trials = 0;
    for (const auto delay : kill_delays(run, EVEN_TRIALS, RANDOM_TRIALS, SEED + 2)) {
        ++trials;
        prepare();
        killed += kill_after(spawn(body), delay);
        const Content live = next_start(db_path);
        Content empty;
        empty.titles_hash = std::hash<std::string>{}("");
        const bool emptied = live == empty;
        EXPECT_TRUE(emptied || live == c.a_content) << "partly emptied, delay " << delay.count() << " us";
        ++outcomes[emptied ? "new" : "old"];
    }
    print_summary("reset", run, trials, killed, outcomes, 0);
}

TEST(CrashConsistency, PreferencesFileAlwaysHoldsOneWholePair)
{
    // One save takes microseconds, so the child saves the two pairs in turn, many
    // times, and is killed somewhere in that loop: every kill lands inside some save.
    TempDir tmp;
    const fs::path settings = tmp / "config" / "settings.json";
    const std::pair<std::string, std::string> old_pair{"hu", "dark"}, new_pair{"en", "light"};
    // Neither pair is the default ("en", "dark") that an unreadable file gives.
    auto prepare = [&] { save_preferences(settings, "hu", "dark"); };
    auto body = [&](const std::function<void()>& ready) {
        ready();
        for (int i = 0; i < 300; ++i)
            save_preferences(settings, i % 2 ? "hu" : "en", i % 2 ? "dark" : "light");
    };

    const auto run = measure(prepare, body);
    std::map<std::string, int> outcomes;
    int killed = 0, trials = 0, leftovers = 0;
    for (const auto delay : kill_delays(run, EVEN_TRIALS, RANDOM_TRIALS, SEED + 3)) {
        ++trials;
        prepare();
        killed += kill_after(spawn(body), delay);
        leftovers += fs::exists(settings.parent_path() / "settings.json.tmp");

        std::ifstream in(settings, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto doc = nlohmann::json::parse(text, nullptr, false);
        ASSERT_TRUE(doc.is_object()) << "torn file: " << text;
        const std::pair<std::string, std::string> got{doc.value("language", ""), doc.value("theme", "")};
        EXPECT_TRUE(got == old_pair || got == new_pair) << text;
        const auto [language, theme] = load_preferences(settings);
        EXPECT_EQ((std::pair{language.toStdString(), theme.toStdString()}), got);
        ++outcomes[got == new_pair ? "new" : "old"];
    }
    print_summary("preferences", run, trials, killed, outcomes, leftovers);
}

// ---------------------------------------------------------------------------------------------
// Full disk

namespace {

// Runs `op` in a child whose file size limit is `limit` bytes (SIGXFSZ ignored, so
// writes past it fail with EFBIG) and returns the message of what it threw, or
// "no exception".
std::string message_under_size_limit(rlim_t limit, const std::function<void()>& op)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        std::string message = "no exception";
        try {
            op();
        } catch (const std::exception& e) {
            message = e.what();
        }
        const bool sent = ::write(fds[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    std::string message;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        message.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return message;
}

bool says_full(const std::string& message)
{
    for (const char* word : {"disk", "full", "too large"}) {
        if (message.find(word) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

TEST(FullDisk, ExportAndImportFailWithAClearMessageAndLeaveTheCollection)
{
    const Collections& c = collections();
    TempDir tmp;
    const fs::path data = tmp / "data";
    const fs::path db_path = data / "vinyl.db";
    const fs::path backups = data / "backups";
    fs::create_directories(data);
    fs::copy_file(c.a, db_path);
    const fs::path small = tmp / "small.db";
    {
        auto db = database_connect(small);
        generate_collection(*db, {.tracks = 20, .seed = 5, .release_share = 0, .release_bytes = 0});
    }
    const rlim_t limit = 1024 * 1024;
    ASSERT_GT(fs::file_size(c.a), 4 * limit);
    ASSERT_GT(fs::file_size(c.b), 4 * limit);
    ASSERT_LT(fs::file_size(small), limit);

    struct Case {
        const char* name;
        std::function<void()> op;
    };
    const Case cases[] = {
        {"export", [&] {
             auto live = database_connect(db_path);
             export_database(*live, db_path, tmp / "out" / "export.db");
         }},
        // The staged copy of the source runs out of room.
        {"import of a large file", [&] {
             std::unique_ptr<SQLite::Database> live = database_connect(db_path);
             import_database(live, db_path, backups, c.b);
         }},
        // The source fits; the backup of the live collection runs out of room.
        {"import, backup full", [&] {
             std::unique_ptr<SQLite::Database> live = database_connect(db_path);
             import_database(live, db_path, backups, small);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string message = message_under_size_limit(limit, test.op);
        std::printf("[full disk] %s: \"%s\"\n", test.name, message.c_str());
        EXPECT_TRUE(says_full(message)) << message;

        // The failed operation removed its own temporary file (before any restart does).
        EXPECT_EQ(count_starting_with(tmp / "out", ".morvel_export_") + count_starting_with(data, ".morvel_import_"), 0);
        EXPECT_EQ(next_start(db_path), c.a_content);
        EXPECT_FALSE(fs::exists(tmp / "out" / "export.db"));
        // A backup that could not be written whole is removed, never left as if it were one.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(backups, ec))
            ADD_FAILURE() << "backup left behind: " << entry.path().filename() << " (" << entry.file_size() << " bytes)";
        fs::remove_all(backups);
    }
}
