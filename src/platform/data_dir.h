#pragma once
#include <filesystem>

// The application's data directory for a platform and home directory:
// macOS: ~/Library/Application Support/MorvelVinylLibrary; elsewhere ~/.morvel_vinyl_library.
std::filesystem::path data_directory(bool is_macos, const std::filesystem::path& home);

// The entries of the data directory, each created when first needed.
struct DataPaths {
    std::filesystem::path DB_DIR;
    std::filesystem::path DB_PATH;        // "vinyl.db"
    std::filesystem::path SETTINGS_PATH;  // "settings.json"
    std::filesystem::path DISPLAY_PATH;   // "display.json": how keys and library columns show
    std::filesystem::path COVER_DIR;      // "cover_cache"
    std::filesystem::path BACKUP_DIR;     // "backups"

    explicit DataPaths(const std::filesystem::path& dir = {});
};
