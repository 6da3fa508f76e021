#pragma once
// The preferences file: {"language": "en"|"hu", "theme": "dark"|"light"}.

#include <QString>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

// A preferences file larger than this is unreadable.
inline constexpr std::size_t PREFERENCES_MAX_BYTES = 64 * 1024;

// (language, theme); ("en", "dark") for a missing or unreadable file, each member
// judged on its own.
std::pair<QString, QString> load_preferences(const std::filesystem::path& settings_path);

// Writes the file through "settings.json.tmp" and one rename; creates the directory
// when missing. Throws std::runtime_error with the file system's message on failure.
void save_preferences(const std::filesystem::path& settings_path, const QString& language, const QString& theme);

// The small files beside the database (preferences, display choices): the text of one,
// nothing when it is missing, unreadable or over PREFERENCES_MAX_BYTES; and one written
// through "<name>.tmp" and one rename, creating the directory when missing (throws
// std::runtime_error with the file system's message).
std::optional<std::string> read_small_file(const std::filesystem::path& path);
void replace_small_file(const std::filesystem::path& path, const std::string& text);
