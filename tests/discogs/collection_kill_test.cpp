// The collection import killed (SIGKILL) at many points of its run. A child program
// imports a generated loopback collection as the application does; after each kill
// the database must pass the integrity check and hold every release whole (all its
// usable tracks, each with its release row) or not at all, and the next run must
// import exactly the releases still missing, none twice.

#include "discogs/release_lookup.h"
#include "store/database.h"
#include "support/discogs_collection_fixture.h"
#include "support/temp_dir.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int RELEASES = 40;

struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Child spawn(const std::filesystem::path& dir)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        const std::string count = std::to_string(RELEASES);
        ::execl(MORVEL_IMPORT_CHILD, MORVEL_IMPORT_CHILD, dir.c_str(), count.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    return Child{pid, ::fdopen(fds[0], "r")};
}

// The next line the child printed; "" once it has closed its output.
std::string next_line(const Child& child)
{
    char buffer[256];
    if (!std::fgets(buffer, sizeof buffer, child.out))
        return {};
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

int finish(Child& child)
{
    std::fclose(child.out);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    return status;
}

// What a whole import of each release stores.
std::map<std::int64_t, int> usable_counts()
{
    CollectionFixtureOptions options;
    options.releases = RELEASES;
    DiscogsCollectionFixture fixture(options);
    std::map<std::int64_t, int> counts;
    for (const std::string& id : fixture.release_ids())
        counts[std::stoll(id)] = static_cast<int>(usable_tracks(fixture.release(id)).size());
    return counts;
}

// Checks the database a kill left; returns the releases present. Fails the test on
// a damaged file or a partial release.
std::set<std::int64_t> check_whole_or_absent(const std::filesystem::path& file,
                                             const std::map<std::int64_t, int>& expected, const std::string& trial)
{
    std::set<std::int64_t> present;
    if (!std::filesystem::exists(file))
        return present;
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);  // read-write: a hot journal is rolled back
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok") << trial;
    if (!db.tableExists("discogs_track_metadata"))
        return present;
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM tracks WHERE id NOT IN (SELECT track_id FROM discogs_track_metadata)")
                  .getInt(),
              0)
        << trial << ": a track without its release row";
    SQLite::Statement q(db, "SELECT release_id, count(*) FROM discogs_track_metadata m JOIN tracks t ON t.id = "
                            "m.track_id GROUP BY release_id");
    while (q.executeStep()) {
        const std::int64_t id = q.getColumn(0).getInt64();
        const auto it = expected.find(id);
        EXPECT_NE(it, expected.end()) << trial << ": unknown release " << id;
        if (it != expected.end()) {
            EXPECT_EQ(q.getColumn(1).getInt(), it->second) << trial << ": release " << id << " not whole";
        }
        present.insert(id);
    }
    return present;
}

}  // namespace

TEST(CollectionImportKill, EveryReleaseWholeOrAbsentAndTheNextRunImportsTheRest)
{
    const std::map<std::int64_t, int> expected = usable_counts();
    std::set<std::int64_t> all;
    for (const auto& [id, count] : expected)
        all.insert(id);

    // Kill points: after k stored releases for k spread over the whole run, then a
    // few at random moments after the child's start.
    struct Point {
        int after_stored = -1;       // >= 0: kill after this many "stored" lines
        int after_microseconds = 0;  // else: kill this long after "ready"
    };
    std::vector<Point> points;
    for (int k = 0; k <= RELEASES; ++k)
        points.push_back({k, 0});
    std::mt19937 random(20240317);
    for (int i = 0; i < 14; ++i)
        points.push_back({-1, static_cast<int>(random() % 200000)});

    int killed_midway = 0;
    std::size_t total_present = 0;
    for (std::size_t trial = 0; trial < points.size(); ++trial) {
        const Point point = points[trial];
        const std::string name = "trial " + std::to_string(trial)
                                 + (point.after_stored >= 0 ? " after " + std::to_string(point.after_stored) + " stored"
                                                            : " at " + std::to_string(point.after_microseconds) + " us");
        TempDir dir;
        Child child = spawn(dir.path());
        ASSERT_EQ(next_line(child), "ready") << name;
        if (point.after_stored >= 0) {
            for (int stored = 0; stored < point.after_stored;) {
                const std::string line = next_line(child);
                ASSERT_FALSE(line.empty()) << name << ": the child ended early";
                stored += line.rfind("stored ", 0) == 0;
            }
        } else {
            ::usleep(static_cast<useconds_t>(point.after_microseconds));
        }
        ::kill(child.pid, SIGKILL);
        const int status = finish(child);
        killed_midway += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;

        const auto file = dir.path() / "library.db";
        const std::set<std::int64_t> present = check_whole_or_absent(file, expected, name);
        total_present += present.size();

        // The next run imports exactly what is missing, and then everything is there once.
        Child again = spawn(dir.path());
        std::set<std::int64_t> imported;
        std::string line;
        bool done = false;
        while (!(line = next_line(again)).empty()) {
            if (line.rfind("stored ", 0) == 0) {
                const std::int64_t id = std::stoll(line.substr(7));
                EXPECT_TRUE(imported.insert(id).second) << name << ": " << id << " imported twice";
                EXPECT_FALSE(present.count(id)) << name << ": " << id << " imported again";
            }
            done = done || line == "done";
        }
        const int again_status = finish(again);
        ASSERT_TRUE(WIFEXITED(again_status) && WEXITSTATUS(again_status) == 0) << name;
        ASSERT_TRUE(done) << name;
        std::set<std::int64_t> missing;
        for (const std::int64_t id : all) {
            if (!present.count(id))
                missing.insert(id);
        }
        EXPECT_EQ(imported, missing) << name;
        EXPECT_EQ(check_whole_or_absent(file, expected, name + ", completed"), all);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    std::printf("kill campaign: %zu trials (%zu after k stored releases, k = 0..%d; %zu at random moments), "
                "%d killed while running, %zu releases found whole after the kills\n",
                points.size(), static_cast<std::size_t>(RELEASES + 1), RELEASES,
                points.size() - static_cast<std::size_t>(RELEASES + 1), killed_midway, total_present);
    EXPECT_GE(points.size(), 50u);
}
