// The collection store: the one owner of the window's connection. Whatever replaces or
// empties the collection goes through it, and the listing it keeps follows without the
// caller doing anything more.

#include "app/app_services.h"

#include "store/database.h"
#include "store/kept_listing.h"
#include "store/library_collection.h"
#include "store/listing_snapshot.h"
#include "store/transfer.h"
#include "support/made_track.h"
#include "support/temp_dir.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <stdexcept>

namespace {

// The artists of the store's listing, in the table's order.
std::vector<std::string> listed_artists(const CollectionStore& store)
{
    const auto listing = store.tracks().load_library();
    std::vector<std::string> artists;
    for (int row = 0; row < listing->size(); ++row)
        artists.emplace_back(listing->text(row, LibraryCollection::Artist));
    return artists;
}

}  // namespace

TEST(CollectionStore, ImportAndResetReplaceTheKeptListing)
{
    TempDir home;
    const DataPaths paths(home / "data");
    std::filesystem::create_directories(paths.DB_DIR);
    {
        auto other = database_connect(home / "other.db");
        TrackStore(other.get()).insert(make_track("Imported", "One", 120.0));
        TrackStore(other.get()).insert(make_track("Imported", "Two", 121.0));
    }
    CollectionStore store(paths);
    store.open();
    store.tracks().insert(make_track("Local", "Only", 100.0));
    ASSERT_EQ(listed_artists(store), std::vector<std::string>{"Local"});  // now kept
    const int reads = store.listing().full_reads();

    store.import_from(home / "other.db");
    EXPECT_EQ(listed_artists(store), (std::vector<std::string>{"Imported", "Imported"}));
    EXPECT_GT(store.listing().full_reads(), reads);

    store.reset();
    EXPECT_TRUE(listed_artists(store).empty());
}

TEST(CollectionStore, ClosingKeepsTheListingAndRefusesTransfersAfterwards)
{
    TempDir home;
    const DataPaths paths(home / "data");
    std::filesystem::create_directories(paths.DB_DIR);
    CollectionStore store(paths);
    store.open();
    store.tracks().insert(make_track("Kept", "Track", 90.0));
    ASSERT_EQ(listed_artists(store).size(), 1u);

    store.close();
    EXPECT_FALSE(store.is_open());
    EXPECT_TRUE(std::filesystem::exists(ListingSnapshot::path_in(paths.DB_DIR)));
    for (const auto& [name, transfer] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"export", [&] { store.export_to(home / "copy.db"); }},
             {"reset", [&] { store.reset(); }},
         }) {
        SCOPED_TRACE(name);
        try {
            transfer();
            ADD_FAILURE() << "a closed database was used";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "The database is closed.");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(home / "copy.db"));
}
