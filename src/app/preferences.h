#pragma once
// The preferences file: {"language": "en"|"hu", "theme": "dark"|"light"}.

#include <QString>
#include <cstddef>
#include <filesystem>
#include <utility>

// A preferences file larger than this is unreadable.
inline constexpr std::size_t PREFERENCES_MAX_BYTES = 64 * 1024;

// (language, theme); ("en", "dark") for a missing or unreadable file, each member
// judged on its own.
std::pair<QString, QString> load_preferences(const std::filesystem::path& settings_path);

// Writes the file through "settings.json.tmp" and one rename; creates the directory
// when missing. Throws std::runtime_error with the file system's message on failure.
void save_preferences(const std::filesystem::path& settings_path, const QString& language, const QString& theme);
