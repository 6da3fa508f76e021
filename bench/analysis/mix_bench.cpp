// The mix finder on large generated collections: the whole ranked list when the window
// opens (the tracks' tempo, key and library order handed over as arrays, ranked), and the
// list again after a change of the current deck's pitch, the deck's range or the rule.
// Beside it the plain way: the library read by SQL (tracks LEFT JOIN track_keys, from a
// real SQLite file built with database_connect), the rule computed row by row and the
// whole list ordered with one std::sort, at opening and again at each change; and, for a
// change, the same plain loop and sort on arrays already in memory.
//
//   mix_bench [--tracks=100000,1000000] [--hundredths] [benchmark flags]
//
// The collection: generated tracks (about 6 % without a tempo; about 1,100 distinct
// tempos, whole, tenths and quarters), a key for nine in ten. --hundredths moves every
// tempo by 0.00 ... 0.99, about 11,000 distinct tempos, as measured tempos could be.

#include "analysis/mix_finder.h"
#include "library/generated_collection.h"
#include "store/database.h"
#include "support/median_reporter.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using musical_key::MusicalKey;

namespace {

// A 128 BPM record in A minor, its deck at +1 %; the pitch change moves it to +1.5 %.
const mix::Current CURRENT{128.0, MusicalKey::from_code(7), 1.0};

struct World {
    int tracks = 0;
    fs::path db_path;
    std::unique_ptr<SQLite::Database> db;
    std::vector<double> bpm;
    std::vector<std::int8_t> key;
    std::vector<std::uint32_t> order;
};

// The tempo, key and library order of every track, as the window receives them.
void read_arrays(World& w)
{
    SQLite::Statement q(*w.db, "SELECT t.id, t.bpm, k.key FROM tracks t LEFT JOIN track_keys k ON k.track_id = t.id"
                               " ORDER BY t.id");
    while (q.executeStep()) {
        w.order.push_back(static_cast<std::uint32_t>(q.getColumn(0).getInt64()));
        w.bpm.push_back(q.getColumn(1).isNull() ? std::numeric_limits<double>::quiet_NaN() : q.getColumn(1).getDouble());
        w.key.push_back(static_cast<std::int8_t>(q.getColumn(2).isNull() ? -1 : q.getColumn(2).getInt()));
    }
}

struct PlainRow {
    std::int64_t id;
    mix::Match match;
};

bool plain_before(const PlainRow& a, const PlainRow& b)
{
    if (mix::ranks_before(a.match, b.match))
        return true;
    if (mix::ranks_before(b.match, a.match))
        return false;
    return a.id < b.id;
}

// The plain way, from the file: every row read by SQL, matched, and one sort.
std::size_t plain_from_sql(World& w, const mix::Current& current, double range, mix::Rule rule)
{
    std::vector<PlainRow> rows;
    SQLite::Statement q(*w.db, "SELECT t.id, t.bpm, k.key FROM tracks t LEFT JOIN track_keys k ON k.track_id = t.id");
    while (q.executeStep()) {
        if (q.getColumn(1).isNull())
            continue;
        const std::optional<MusicalKey> key =
            q.getColumn(2).isNull() ? std::nullopt : std::optional(MusicalKey::from_code(q.getColumn(2).getInt()));
        if (auto m = mix::match(current, q.getColumn(1).getDouble(), key, range, rule))
            rows.push_back({q.getColumn(0).getInt64(), *m});
    }
    std::sort(rows.begin(), rows.end(), plain_before);
    return rows.size();
}

// The plain way on the arrays in memory.
std::size_t plain_in_memory(const World& w, const mix::Current& current, double range, mix::Rule rule)
{
    std::vector<PlainRow> rows;
    for (std::size_t i = 0; i < w.bpm.size(); ++i) {
        const std::optional<MusicalKey> key = w.key[i] < 0 ? std::nullopt : std::optional(MusicalKey::from_code(w.key[i]));
        if (auto m = mix::match(current, w.bpm[i], key, range, rule))
            rows.push_back({static_cast<std::int64_t>(w.order[i]), *m});
    }
    std::sort(rows.begin(), rows.end(), plain_before);
    return rows.size();
}

void reference_open(benchmark::State& state, World* w)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plain_from_sql(*w, CURRENT, mix::DEFAULT_RANGE, mix::Rule::Strict));
}

// A pitch change the plain way: the query, the loop and the sort again.
void reference_pitch(benchmark::State& state, World* w)
{
    mix::Current c = CURRENT;
    for (auto _ : state) {
        c.pitch = c.pitch == 1.0 ? 1.5 : 1.0;
        benchmark::DoNotOptimize(plain_from_sql(*w, c, mix::DEFAULT_RANGE, mix::Rule::Strict));
    }
}

// ... and with the arrays kept in memory, without the finder.
void plain_pitch(benchmark::State& state, World* w)
{
    mix::Current c = CURRENT;
    for (auto _ : state) {
        c.pitch = c.pitch == 1.0 ? 1.5 : 1.0;
        benchmark::DoNotOptimize(plain_in_memory(*w, c, mix::DEFAULT_RANGE, mix::Rule::Strict));
    }
}

// Opening: the finder built from the arrays and the whole list ranked.
void finder_open(benchmark::State& state, World* w)
{
    for (auto _ : state) {
        mix::MixFinder f(w->bpm, w->key, w->order);
        f.rank(CURRENT, mix::DEFAULT_RANGE, mix::Rule::Strict);
        benchmark::DoNotOptimize(f.ranked().data());
    }
}

enum class Change { Pitch, Range, Rule };

void finder_change(benchmark::State& state, World* w, Change change)
{
    mix::MixFinder f(w->bpm, w->key, w->order);
    mix::Current c = CURRENT;
    double range = mix::DEFAULT_RANGE;
    mix::Rule rule = mix::Rule::Strict;
    f.rank(c, range, rule);
    for (auto _ : state) {
        switch (change) {
        case Change::Pitch: c.pitch = c.pitch == 1.0 ? 1.5 : 1.0; break;
        case Change::Range: range = range == mix::DEFAULT_RANGE ? mix::WIDE_RANGE : mix::DEFAULT_RANGE; break;
        case Change::Rule: rule = rule == mix::Rule::Strict ? mix::Rule::Wide : mix::Rule::Strict; break;
        }
        f.rank(c, range, rule);
        benchmark::DoNotOptimize(f.ranked().data());
    }
}

std::vector<int> sizes_from(const char* list)
{
    std::vector<int> sizes;
    for (const char* p = list; *p;) {
        sizes.push_back(std::atoi(p));
        p = std::strchr(p, ',');
        if (!p)
            break;
        ++p;
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes{100000, 1000000};
    bool hundredths = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--tracks=", 9) == 0)
            sizes = sizes_from(argv[i] + 9);
        if (std::strcmp(argv[i], "--hundredths") == 0)
            hundredths = true;
    }
    benchmark::Initialize(&argc, argv);

    char dir_template[] = "/tmp/mix_bench.XXXXXX";
    if (!mkdtemp(dir_template))
        return 1;
    const fs::path dir(dir_template);

    std::vector<std::unique_ptr<World>> worlds;
    for (const int n : sizes) {
        auto w = std::make_unique<World>();
        w->tracks = n;
        w->db_path = dir / ("vinyl-" + std::to_string(n) + ".db");
        const auto t0 = std::chrono::steady_clock::now();
        w->db = database_connect(w->db_path);
        generate_collection(*w->db, {.tracks = n, .seed = 34, .release_share = 0.0, .release_bytes = 0});
        w->db->exec("INSERT INTO track_keys (track_id, key) SELECT id, abs(random()) % 24 FROM tracks"
                    " WHERE abs(random()) % 10 <> 0");
        if (hundredths)
            w->db->exec("UPDATE tracks SET bpm = round(bpm + (abs(random()) % 100) / 100.0, 2) WHERE bpm IS NOT NULL");
        read_arrays(*w);
        std::printf("generated %d tracks (%.0f MB file) in %.1f s\n", n, fs::file_size(w->db_path) / 1048576.0,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

        const std::string s = "/" + std::to_string(n);
        const int reps = 7;
        World* p = w.get();
        auto add = [&](const std::string& name, auto&& fn) {
            benchmark::RegisterBenchmark((name + s).c_str(), fn)
                ->Unit(benchmark::kMillisecond)->Iterations(n >= 1000000 ? 2 : 5)->Repetitions(reps)
                ->ReportAggregatesOnly(true);
        };
        add("reference_open", [p](benchmark::State& st) { reference_open(st, p); });
        add("reference_pitch", [p](benchmark::State& st) { reference_pitch(st, p); });
        add("plain_pitch", [p](benchmark::State& st) { plain_pitch(st, p); });
        add("finder_open", [p](benchmark::State& st) { finder_open(st, p); });
        add("finder_pitch", [p](benchmark::State& st) { finder_change(st, p, Change::Pitch); });
        add("finder_range", [p](benchmark::State& st) { finder_change(st, p, Change::Range); });
        add("finder_rule", [p](benchmark::State& st) { finder_change(st, p, Change::Rule); });
        worlds.push_back(std::move(w));
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    for (const auto& w : worlds) {
        const std::string s = "/" + std::to_string(w->tracks);
        auto median = [&](const char* name) { return reporter.wall_ms(name + s); };
        std::vector<double> tempos;
        std::copy_if(w->bpm.begin(), w->bpm.end(), std::back_inserter(tempos), [](double b) { return std::isfinite(b); });
        const std::size_t with_tempo = tempos.size();
        std::sort(tempos.begin(), tempos.end());
        const auto distinct = static_cast<std::size_t>(std::unique(tempos.begin(), tempos.end()) - tempos.begin());
        std::printf("\nSummary (medians, %d tracks, %zu with a tempo, %zu distinct tempos)\n", w->tracks, with_tempo,
                    distinct);
        const double open = median("finder_open"), ref_open = median("reference_open");
        std::printf("  opening, whole list ranked  %8.1f ms   reference SQL loop + sort  %8.1f ms   ratio %.2f\n",
                    open, ref_open, ref_open > 0 ? open / ref_open : 0.0);
        const double pitch = median("finder_pitch"), ref_pitch = median("reference_pitch");
        std::printf("  pitch change                %8.1f ms   reference SQL loop + sort  %8.1f ms   ratio %.2f\n",
                    pitch, ref_pitch, ref_pitch > 0 ? pitch / ref_pitch : 0.0);
        std::printf("  pitch change, plain loop + sort on the arrays in memory %8.1f ms\n", median("plain_pitch"));
        std::printf("  range change                %8.1f ms\n", median("finder_range"));
        std::printf("  rule change                 %8.1f ms\n", median("finder_rule"));
    }

    worlds.clear();
    fs::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
