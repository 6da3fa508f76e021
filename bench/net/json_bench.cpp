// Times the JSON reader on documents as large as a Discogs answer may be (8 MiB): one
// object of over half a million members (refused at the member limit, and read in full
// with the limit lifted), a list of objects each at the limit (the worst the limit lets
// through), and a real release, against nlohmann's own ordered parser. Figures are
// printed, never checked.
//
// Usage: json_bench [--runs=N] [--plain[=BYTES]]
//   --runs=N       timed runs per figure, median shown (default 5)
//   --plain=BYTES  also time nlohmann's own ordered parser, once, on a wide object of
//                  BYTES (default 8 MiB); it compares each new member name with every
//                  earlier one, so 8 MiB takes minutes

#include "net/json_reader.h"
#include "support/wide_json.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using OrderedJson = nlohmann::ordered_json;

namespace {

constexpr std::size_t DOCUMENT_BYTES = 8u << 20;

double elapsed_ms(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Median wall time in milliseconds of `runs` calls, after one untimed warm-up call.
double median_ms(int runs, const std::function<void()>& work)
{
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(elapsed_ms(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string fixture(const char* name)
{
    std::ifstream in(std::string(MORVEL_TEST_FIXTURES) + "/discogs/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A list of objects, each with JSON_MAX_OBJECT_MEMBERS members, filling about `bytes`.
std::string full_objects(std::size_t bytes)
{
    std::string object = "{";
    for (std::size_t i = 0; i < JSON_MAX_OBJECT_MEMBERS; ++i)
        object += (i ? ", \"" : "\"") + std::to_string(i) + "\": 0";
    object += "}";
    std::string text = "[";
    while (text.size() + object.size() + 2 <= bytes)
        text += (text.size() > 1 ? "," : "") + object;
    return text + "]";
}

// Reads `text`, swallowing the limit error the wide object ends in.
void read(const std::string& text, const JsonLimits& limits = {})
{
    try {
        (void)read_json<OrderedJson>(text, limits);
    } catch (const JsonLimitError&) {
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    std::size_t plain_bytes = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strcmp(argv[i], "--plain") == 0)
            plain_bytes = DOCUMENT_BYTES;
        else if (std::strncmp(argv[i], "--plain=", 8) == 0)
            plain_bytes = std::strtoull(argv[i] + 8, nullptr, 10);
        else {
            std::fprintf(stderr, "usage: json_bench [--runs=N] [--plain[=BYTES]]\n");
            return 2;
        }
    }

    const std::string wide = wide_json_object(DOCUMENT_BYTES);
    const std::string full = full_objects(DOCUMENT_BYTES);
    const std::string release = fixture("release_249504.json");
    JsonLimits unlimited;
    unlimited.max_object_members = std::numeric_limits<std::size_t>::max();

    std::printf("member limit %zu, %d timed runs each, median\n", JSON_MAX_OBJECT_MEMBERS, runs);
    std::printf("wide object, %zu bytes, %zu members, refused at the limit: %10.2f ms\n", wide.size(),
                wide_json_members(wide.size()), median_ms(runs, [&] { read(wide); }));
    std::printf("the same, read in full with the limit lifted:            %10.2f ms\n",
                median_ms(runs, [&] { read(wide, unlimited); }));
    std::printf("list of objects at the limit, %zu bytes:               %10.2f ms\n", full.size(),
                median_ms(runs, [&] { read(full); }));
    std::printf("  nlohmann's parse into sorted objects (json):           %10.2f ms\n",
                median_ms(runs, [&] { nlohmann::json::parse(full).is_null(); }));
    std::printf("  nlohmann's ordered parse (ordered_json):               %10.2f ms\n",
                median_ms(runs, [&] { OrderedJson::parse(full).is_null(); }));

    const int repeats = 1000;
    const double ours = median_ms(runs, [&] {
        for (int i = 0; i < repeats; ++i)
            read(release);
    });
    const double plain = median_ms(runs, [&] {
        for (int i = 0; i < repeats; ++i)
            OrderedJson::parse(release).is_null();
    });
    std::printf("real release, %zu bytes: read_json %.1f us, nlohmann's ordered parse %.1f us\n", release.size(),
                ours * 1000 / repeats, plain * 1000 / repeats);

    if (plain_bytes) {
        const std::string text = wide_json_object(plain_bytes);
        std::printf("nlohmann's ordered parse, wide object of %zu bytes, %zu members, once: ", text.size(),
                    wide_json_members(text.size()));
        std::fflush(stdout);
        // With a nesting check in the parse callback, as Discogs answers were once read.
        const OrderedJson::parser_callback_t depth_check = [](int depth, OrderedJson::parse_event_t, OrderedJson&) {
            if (depth > 512)
                throw std::runtime_error("JSON nesting deeper than 512 levels");
            return true;
        };
        std::printf("%.2f ms\n", elapsed_ms([&] { OrderedJson::parse(text, depth_check).is_null(); }));
    }
    return 0;
}
