#include "app/preferences.h"

#include "net/json_reader.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

std::pair<QString, QString> load_preferences(const fs::path& settings_path)
{
    QString language = "en";
    QString theme = "dark";
    const std::optional<std::string> text = read_small_file(settings_path);
    if (!text)
        return {language, theme};
    nlohmann::json doc;
    try {
        doc = read_json<nlohmann::json>(*text);
    } catch (const std::exception&) {
        return {language, theme};
    }
    if (!doc.is_object())
        return {language, theme};
    if (auto it = doc.find("language"); it != doc.end() && it->is_string()) {
        const std::string v = it->get<std::string>();
        if (v == "en" || v == "hu")
            language = QString::fromStdString(v);
    }
    if (auto it = doc.find("theme"); it != doc.end() && it->is_string()) {
        const std::string v = it->get<std::string>();
        if (v == "dark" || v == "light")
            theme = QString::fromStdString(v);
    }
    return {language, theme};
}

void replace_small_file(const fs::path& path, const std::string& text)
{
    const fs::path dir = path.parent_path();
    std::error_code ec;
    if (!dir.empty()) {
        fs::create_directories(dir, ec);
        if (ec)
            throw std::runtime_error(ec.message() + ": '" + dir.string() + "'");
    }
    fs::path tmp = path;
    tmp += ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        throw std::runtime_error(std::string(std::strerror(errno)) + ": '" + tmp.string() + "'");
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        const int err = errno;
        fs::remove(tmp, ec);
        throw std::runtime_error(std::string(std::strerror(err)) + ": '" + tmp.string() + "'");
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw std::runtime_error(ec.message() + ": '" + path.string() + "'");
    }
}

std::optional<std::string> read_small_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // A few short members never need more; a larger file counts as unreadable and is
    // not read any further (it could be anything, of any size).
    std::string text(PREFERENCES_MAX_BYTES + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > PREFERENCES_MAX_BYTES)
        return std::nullopt;
    return text;
}

void save_preferences(const fs::path& settings_path, const QString& language, const QString& theme)
{
    // Same layout as the file has always had: two-space indent, no final newline.
    const std::string text = "{\n  \"language\": " + nlohmann::json(language.toStdString()).dump()
                             + ",\n  \"theme\": " + nlohmann::json(theme.toStdString()).dump() + "\n}";
    replace_small_file(settings_path, text);
}
