// Renders the collection import to PNGs: the Add Vinyl page with its entry point, and
// the collection window before, during and after an import of a small collection
// served by a loopback HTTPS server (some releases already in the library, one that
// fails, a row listed twice). The pace is kept by a clock that jumps to each deadline,
// so the estimates read as at the real pace while nothing waits.
//
//   QT_QPA_PLATFORM=offscreen collection_snapshot --out=DIR [--theme=light] [--language=hu]

#include "app/collection_import.h"
#include "app/vinyl_app.h"
#include "pages/add_vinyl/add_vinyl_page.h"
#include "pages/add_vinyl/collection_window.h"
#include "support/snapshot_app.h"
#include "support/snapshot_tool.h"
#include "support/jumping_clock.h"
#include "support/tls_server.h"

#include <QApplication>
#include <QScrollArea>
#include <QTemporaryDir>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

using snapshot_tool::option;
using snapshot_tool::settle;
using Json = nlohmann::ordered_json;

namespace {

// main fills a loopback API with answers built from RECORDS, starts the application against it and
// steers one import through its phases, saving a picture at each. The listing and the release
// documents come from the same table, so their ids, titles and artists agree. A stalled response
// holds the import at a chosen row for the middle picture and is let go afterwards. Phases are
// awaited by polling in short turns with an upper limit, and the exit code tells whether the
// pictures were saved.
std::string fixture(const std::string& name)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an
    // empty string, on which Json::parse() in main throws.
    std::ifstream in(std::string(MORVEL_TEST_FIXTURES) + "/discogs/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Record {
    const char* artist;
    const char* title;
    int year;
    const char* format;
    const char* label;
};

// The position of a row matters: main derives its release id, folder and catalog number from it,
// and picks rows by index: 2 and 5 are already in the library, 3 is listed twice, 9 fails and 12
// is stalled. Inserting or moving a record changes which ones play these parts.
const Record RECORDS[] = {
    {"Pink Floyd", "Ummagumma", 2016, "LP", "Pink Floyd Records"},
    {"Daft Punk", "Homework", 1997, "LP", "Virgin"},
    {"Moodymann", "Silentintroduction", 1997, "LP", "Planet E"},
    {"Kraftwerk", "Computerwelt", 1981, "LP", "Kling Klang"},
    {"Larry Heard", "Sceneries Not Songs", 1994, "12\"", "Black Market"},
    {"Theo Parrish", "First Floor", 1998, "LP", "Peacefrog"},
    {"Björk", "Homogenic", 1997, "LP", "One Little Indian"},
    {"Underworld", "Dubnobasswithmyheadman", 1994, "LP", "Junior Boy's Own"},
    {"Aphex Twin", "Selected Ambient Works 85-92", 1992, "LP", "Apollo"},
    {"Basic Channel", "BCD", 1995, "12\"", "Basic Channel"},
    {"Chic", "C'est Chic", 1978, "LP", "Atlantic"},
    {"Sade", "Diamond Life", 1984, "LP", "Epic"},
    {"Massive Attack", "Blue Lines", 1991, "LP", "Wild Bunch"},
    {"Orbital", "Orbital 2", 1993, "LP", "Internal"},
    {"Ron Trent", "Altered States", 1990, "12\"", "Warehouse"},
    {"Robert Hood", "Minimal Nation", 1994, "12\"", "Axis"},
    {"Mr. Fingers", "Can You Feel It", 1986, "12\"", "Trax"},
    {"Carl Craig", "More Songs About Food", 1997, "LP", "SSR"},
    {"Burial", "Untrue", 2007, "LP", "Hyperdub"},
    {"Portishead", "Dummy", 1994, "LP", "Go! Beat"},
    {"Air", "Moon Safari", 1998, "LP", "Source"},
    {"Jeff Mills", "Waveform Transmission Vol. 1", 1992, "LP", "Tresor"},
    {"Leftfield", "Leftism", 1995, "LP", "Hard Hands"},
    {"The Orb", "Adventures Beyond The Ultraworld", 1991, "LP", "Big Life"},
};

// Row i gets the id FIRST_ID + i, so row 9 is release 700010.
constexpr std::int64_t FIRST_ID = 700001;

}  // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    const std::string out = option(argc, argv, "out", ".");
    const std::string suffix = "_" + option(argc, argv, "language", "en") + "_" + option(argc, argv, "theme", "dark");

    TestCa ca;
    TlsServer api(ca, {"api.discogs.com"});
    api.respond("/oauth/identity", 200, R"({"id": 7, "username": "crate_digger"})");
    api.respond("/users/crate_digger/collection/folders", 200,
                R"({"folders": [{"id": 0, "name": "All", "count": 25}, {"id": 1, "name": "Uncategorized", "count": 13},
                    {"id": 31, "name": "House crate", "count": 12}]})");
    const Json base = Json::parse(fixture("release_8604223.json"));
    Json rows = Json::array();
    const int count = static_cast<int>(std::size(RECORDS));
    for (int i = 0; i < count; ++i) {
        const Record& r = RECORDS[i];
        const std::int64_t id = FIRST_ID + i;
        rows.push_back({{"id", id},
                        {"folder_id", i % 2 ? 1 : 31},
                        {"basic_information",
                         {{"id", id},
                          {"title", r.title},
                          {"year", r.year},
                          {"artists", Json::array({{{"name", r.artist}}})},
                          {"formats", Json::array({{{"name", "Vinyl"}, {"qty", "1"}, {"descriptions", {r.format, "Album"}}}})},
                          {"labels", Json::array({{{"name", r.label}, {"catno", "CAT " + std::to_string(100 + i)}}})}}}});
        Json release = base;
        release["id"] = id;
        release["title"] = r.title;
        release["artists"][0]["name"] = r.artist;
        const std::string path = "/releases/" + std::to_string(id);
        if (i == 9)
            api.respond(path, 500, "{}");
        else
            api.respond(path, 200, release.dump());
    }
    rows.push_back(rows[3]);  // listed twice
    const Json page{{"pagination", {{"page", 1}, {"pages", 1}, {"per_page", 100}, {"items", rows.size()}}},
                    {"releases", rows}};
    api.respond("/users/crate_digger/collection/folders/0/releases", 200, page.dump());

    QTemporaryDir home;
    AppEnvironment env = snapshot_tool::app_environment(home, argc, argv);
    env.ca_bundle_path = ca.cert_file();
    env.connect_to = {{"api.discogs.com:443", api.address()}};
    env.discogs_api_host = "api.discogs.com";
    env.discogs_site_domain = "discogs.com";
    env.collection_pace_waiter = std::make_shared<JumpingClock>();
    VinylApp app(env);
    app.services().discogs().token()->set("snapshot-token");
    // Two releases are in the library already.
    for (int i : {2, 5}) {
        Track track;
        track.artist = RECORDS[i].artist;
        track.title = "A1 track";
        track.album = RECORDS[i].title;
        track.rpm = QString::fromUtf8("33⅓");
        app.services().collection().tracks().insert_album({track}, ReleaseLink{FIRST_ID + i, "{}"});
    }
    app.show();
    app.show_add_vinyl();
    settle(200);
    bool ok = snapshot_tool::save_png(app, out + "/collection_entry" + suffix + ".png");

    app.show_collection_import();
    CollectionImport& run = app.collection_import();
    auto wait = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i)
            settle(10);
        return done();
    };
    if (!wait([&] { return run.phase() == CollectionImport::Phase::Listed; })) {
        std::fprintf(stderr, "the collection was not listed\n");
        return 1;
    }
    settle(100);
    ok = snapshot_tool::save_png(*app.collection_window(), out + "/collection_before" + suffix + ".png") && ok;

    api.stall("/releases/" + std::to_string(FIRST_ID + 12));
    run.import_new();
    wait([&] { return run.current_row() == 12; });
    settle(100);
    ok = snapshot_tool::save_png(*app.collection_window(), out + "/collection_during" + suffix + ".png") && ok;

    api.release_stalled();
    wait([&] { return run.phase() == CollectionImport::Phase::Finished; });
    settle(100);
    ok = snapshot_tool::save_png(*app.collection_window(), out + "/collection_after" + suffix + ".png") && ok;
    app.on_close();
    return ok ? 0 : 1;
}
