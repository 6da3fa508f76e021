#include "platform/data_dir.h"

std::filesystem::path data_directory(bool is_macos, const std::filesystem::path& home)
{
    if (is_macos)
        return home / "Library" / "Application Support" / "MorvelVinylLibrary";
    return home / ".morvel_vinyl_library";
}

DataPaths::DataPaths(const std::filesystem::path& dir)
    : DB_DIR(dir),
      DB_PATH(dir / "vinyl.db"),
      SETTINGS_PATH(dir / "settings.json"),
      DISPLAY_PATH(dir / "display.json"),
      COVER_DIR(dir / "cover_cache"),
      BACKUP_DIR(dir / "backups")
{
}
