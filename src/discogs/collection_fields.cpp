#include "discogs/collection_fields.h"

#include "discogs/collection_listing.h"
#include "discogs/join.h"
#include "discogs/json_member.h"

#include <vector>

namespace collection_fields {

using discogs_json::member;

namespace {

constexpr auto NOT_A_NUMBER = CollectionProblemCode::ReleaseIdNotANumber;
constexpr auto OUT_OF_RANGE = CollectionProblemCode::ReleaseIdOutOfRange;

std::size_t character_count(const std::string& utf8)
{
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}  // namespace

std::string text_member(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<std::int64_t> integer_member(const Json& object, const char* key, std::int64_t low, std::int64_t high)
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    std::int64_t number = 0;
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(high))
            return std::nullopt;
        number = static_cast<std::int64_t>(n);
    } else if (value->is_number_integer()) {
        number = value->get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    if (number < low || number > high)
        return std::nullopt;
    return number;
}

ReleaseNumber release_number(const Json* value)
{
    if (!value)
        return {{}, NOT_A_NUMBER};
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n == 0 || n > static_cast<std::uint64_t>(INT64_MAX))
            return {{}, OUT_OF_RANGE};
        return {std::to_string(n)};
    }
    if (value->is_number_integer()) {
        const auto n = value->get<std::int64_t>();
        if (n <= 0)
            return {{}, OUT_OF_RANGE};
        return {std::to_string(n)};
    }
    if (!value->is_string())
        return {{}, NOT_A_NUMBER};
    const std::string& text = value->get_ref<const std::string&>();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return {{}, NOT_A_NUMBER};
    const std::size_t first = text.find_first_not_of('0');
    if (first == std::string::npos)
        return {{}, OUT_OF_RANGE};  // zero
    std::string digits = text.substr(first);
    static const std::string HIGHEST = std::to_string(INT64_MAX);
    if (digits.size() > HIGHEST.size() || (digits.size() == HIGHEST.size() && digits > HIGHEST))
        return {{}, OUT_OF_RANGE};
    return {std::move(digits)};
}

bool too_long(const std::string& utf8)
{
    // Bytes bound characters from above: most texts need no count.
    return utf8.size() > static_cast<std::size_t>(COLLECTION_MAX_TEXT)
           && character_count(utf8) > static_cast<std::size_t>(COLLECTION_MAX_TEXT);
}

QString form_text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).trimmed();
}

std::string format_text(const Json& release)
{
    std::vector<std::string> formats;
    if (const Json* list = member(release, "formats"); list && list->is_array()) {
        for (const Json& format : *list) {
            std::vector<std::string> parts;
            if (std::string name = text_member(format, "name"); !name.empty())
                parts.push_back(std::move(name));
            if (const Json* descriptions = member(format, "descriptions"); descriptions && descriptions->is_array())
                for (const Json& d : *descriptions)
                    if (d.is_string())
                        parts.push_back(d.get<std::string>());
            std::string text = join(parts, ", ");
            const std::string qty = text_member(format, "qty");
            if (!qty.empty() && qty != "1")
                text = qty + "\u00d7 " + text;
            if (!text.empty())
                formats.push_back(std::move(text));
        }
    }
    return join(formats, " + ");
}

}  // namespace collection_fields
