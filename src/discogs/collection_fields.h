#pragma once
// Reading the fields of the documents of a collection run (listing rows and releases)
// as the library stores them: texts, bounded whole numbers, release ids, the album
// form's trimming and its length limit. For the listing and the store only.
// Threads: any. Throws: nothing.

#include "discogs/collection_problem.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace collection_fields {

using Json = nlohmann::ordered_json;

// A string member, else "".
std::string text_member(const Json& object, const char* key);
// A whole number member within [low, high]; nothing otherwise.
std::optional<std::int64_t> integer_member(const Json& object, const char* key, std::int64_t low,
                                           std::int64_t high);

// A release id as the library keys it: a number from 1 to INT64_MAX, or a text of its
// digits, as that number's decimal digits ("007" is release 7). `problem` says why
// there is none (ReleaseIdNotANumber or ReleaseIdOutOfRange).
struct ReleaseNumber {
    std::string digits;
    CollectionProblemCode problem = CollectionProblemCode::None;
};
ReleaseNumber release_number(const Json* value);

// Longer than COLLECTION_MAX_TEXT characters.
bool too_long(const std::string& utf8);
// The album form's trimming (its text fields are read back trimmed when saved).
QString form_text(const std::string& utf8);

// The "formats" of a release (or of a collection entry's basic information) as one
// line: each format's name and descriptions joined by ", ", "2× " before it when its
// quantity is other than 1, the formats joined by " + "; "" when there are none.
std::string format_text(const Json& release);

}  // namespace collection_fields
