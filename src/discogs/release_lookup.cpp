/*
 * Turns what a user types into Discogs lookups and turns the answers into texts and tracks. Input
 * is first classified as a release ID or reduced to a barcode or catalogue number; the fetch and
 * search functions then send it through the session, blocking the calling thread. The readers
 * below pick fields out of the returned JSON and replace missing or oddly typed ones with defaults
 * instead of throwing. No state is kept between calls, and request failures pass through to the
 * caller, for whom lookup_failure_reason words them.
 */
#include "discogs/release_lookup.h"

#include "discogs/join.h"
#include "discogs/json_member.h"
#include "net/url.h"

#include <string_view>

using Json = nlohmann::ordered_json;

namespace {

// ---- Text helpers ---------------------------------------------------------------

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!is_ascii_digit(c))
            return false;
    }
    return true;
}

bool is_continuation_byte(char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx. The cast avoids sign extension where char
    // is signed. For "é" (C3 A9), A9 & C0 is 80, so only C3 counts as the start of a character.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length in bytes of the white-space character starting at `pos` of UTF-8
// `text`, 0 when there is none. ASCII white space and the Unicode spaces that a
// pasted text brings along (no-break space, the typographic spaces, ideographic
// space, line and paragraph separators).
size_t white_space_at(std::string_view text, size_t pos)
{
    // `pos` must lie inside the text, since byte(0) is read unconditionally. Later bytes are read
    // only after `left` has shown that they exist, so a sequence cut off at the end gives 0.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const size_t left = text.size() - pos;
    switch (byte(0)) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
        return 1;
    case 0xC2:  // U+0085, U+00A0
        return left >= 2 && (byte(1) == 0x85 || byte(1) == 0xA0) ? 2 : 0;
    case 0xE1:  // U+1680
        return left >= 3 && byte(1) == 0x9A && byte(2) == 0x80 ? 3 : 0;
    case 0xE2:
        if (left < 3)
            return 0;
        if (byte(1) == 0x80)  // U+2000..U+200A, U+2028, U+2029, U+202F
            return (byte(2) >= 0x80 && byte(2) <= 0x8A) || byte(2) == 0xA8 || byte(2) == 0xA9 || byte(2) == 0xAF
                       ? 3
                       : 0;
        return byte(1) == 0x81 && byte(2) == 0x9F ? 3 : 0;  // U+205F
    case 0xE3:  // U+3000
        return left >= 3 && byte(1) == 0x80 && byte(2) == 0x80 ? 3 : 0;
    default:
        return 0;
    }
}

std::string trim(std::string_view text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t n = white_space_at(text, begin);
        if (!n)
            break;
        begin += n;
    }
    // Scan forwards so that a multi-byte space is recognised from its first byte.
    size_t end = begin;
    // `end` moves only past bytes that are not white space, so inner spaces stay and trailing ones
    // drop off. For a no-break space followed by " ab " the bytes are C2 A0 20 61 62 20: `begin`
    // is 3 and `end` stops at 5, which leaves "ab". Text of only white space keeps `end` equal to
    // `begin` and gives "".
    for (size_t pos = begin; pos < text.size();) {
        const size_t n = white_space_at(text, pos);
        if (n) {
            pos += n;
        } else {
            pos += 1;
            end = pos;
        }
    }
    return std::string(text.substr(begin, end - begin));
}

// `text` without its white-space characters and, when `hyphens`, without "-".
std::string without_white_space(std::string_view text, bool hyphens)
{
    std::string out;
    for (size_t pos = 0; pos < text.size();) {
        if (const size_t n = white_space_at(text, pos)) {
            pos += n;
            continue;
        }
        // Only the ASCII hyphen is dropped; typographic dashes stay and make a barcode fail its
        // digit check.
        if (!(hyphens && text[pos] == '-'))
            out += text[pos];
        ++pos;
    }
    return out;
}

// The first `count` characters (code points) of UTF-8 `text`; a sequence is never split.
std::string first_chars(const std::string& text, size_t count)
{
    size_t seen = 0;
    for (size_t pos = 0; pos < text.size(); ++pos) {
        // `seen` rises only on bytes that start a character, because the left test short-circuits.
        // For "éa" and a count of 1, the start of "a" at byte 2 finds `seen` already 1, so bytes 0
        // and 1, the whole "é", are returned.
        if (!is_continuation_byte(text[pos]) && seen++ == count)
            return text.substr(0, pos);
    }
    return text;
}

size_t char_count(const std::string& text)
{
    size_t count = 0;
    for (const char c : text)
        count += is_continuation_byte(c) ? 0 : 1;
    return count;
}

// The width counts code points, not bytes, so accented text gets as much padding as plain text.
// Text already at or over the width is returned unchanged, which is why callers cut it first.
std::string padded(std::string text, size_t width)
{
    const size_t length = char_count(text);
    if (length < width)
        text.append(width - length, ' ');
    return text;
}

// ---- JSON helpers ----------------------------------------------------------------
// A server may send any JSON at all: every reader below takes only the shapes it
// expects and treats anything else as absent.

using discogs_json::member;

// The fallback covers an absent, null or non-text member. An empty text is a value and is returned
// as it is.
std::string string_member(const Json& object, const char* key, const std::string& otherwise)
{
    const Json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : otherwise;
}

// The texts of a list member, anything else in it skipped. A single text stands for a
// list of one.
std::vector<std::string> string_list(const Json& object, const char* key)
{
    std::vector<std::string> out;
    const Json* value = member(object, key);
    if (!value)
        return out;
    if (value->is_string()) {
        out.push_back(value->get<std::string>());
        return out;
    }
    if (!value->is_array())
        return out;
    for (const auto& entry : *value) {
        if (entry.is_string())
            out.push_back(entry.get<std::string>());
    }
    return out;
}

// An identifier as digits: a non-negative integer, or a text of digits.
std::string id_digits(const Json* value)
{
    if (!value)
        return {};
    // Unsigned comes first because is_number_integer() is true for unsigned values too, and one
    // above the signed 64-bit range would not survive the conversion below.
    if (value->is_number_unsigned())
        return std::to_string(value->get<std::uint64_t>());
    if (value->is_number_integer()) {
        const auto number = value->get<std::int64_t>();
        return number >= 0 ? std::to_string(number) : std::string();
    }
    // A text ID keeps its form, leading zeros included.
    if (value->is_string() && all_digits(value->get_ref<const std::string&>()))
        return value->get<std::string>();
    return {};
}

// The entries are copied, so they outlive the response. Their types are not checked here; the
// readers accept a non-object entry and treat its members as absent.
std::vector<Json> results_of(const Json& response)
{
    const Json* results = member(response, "results");
    if (!results || !results->is_array())
        return {};
    return std::vector<Json>(results->begin(), results->end());
}

// Makes a single request for one page of at most 50 vinyl releases; further pages are not fetched.
std::vector<Json> search(const DiscogsSession& session, const char* key, const std::string& value)
{
    return results_of(discogs_request(
        session, "/database/search", {{key, value}, {"type", "release"}, {"format", "Vinyl"}, {"per_page", "50"}}));
}

// An artist name without Discogs' namesake number: everything from the first " (0)"
// on, and a trailing " (<digits>)".
std::string artist_name(std::string name)
{
    if (const auto zero = name.find(" (0)"); zero != std::string::npos)
        name.erase(zero);
    // The shortest suffix, such as " (2)", has four characters; the size test also keeps back()
    // from being called on an empty name.
    if (name.size() >= 4 && name.back() == ')') {
        size_t open = name.size() - 1;
        // Walks back from the closing bracket over the digits. In "Echo (12)" `open` goes from 8
        // to 6, the "(" is at 5 and the space at 4, so erasing from 4 leaves "Echo". "Echo ()" has
        // no digit, `open` stays at the bracket and the name is kept.
        while (open > 0 && is_ascii_digit(name[open - 1]))
            --open;
        // `open` is the first digit; a namesake suffix has at least one, after " (".
        if (open < name.size() - 1 && open >= 2 && name[open - 1] == '(' && name[open - 2] == ' ')
            name.erase(open - 2);
    }
    return name;
}

}  // namespace

// ---- Input rules ----------------------------------------------------------------

ReleaseInput classify_release_input(const std::string& input, const std::string& site_domain)
{
    ReleaseInput out;
    out.text = trim(input);
    // Bare digits are taken as a release ID, so a barcode typed here without separators is
    // classified as an ID too.
    if (all_digits(out.text)) {
        out.kind = ReleaseInput::Kind::ReleaseId;
        out.release_id = out.text;
        return out;
    }
    // An empty domain would be found at every position, and any other text would then end as
    // NotARelease.
    if (site_domain.empty())
        return out;

    // <domain> "/" [segment "/"] "release/" <digits>, the leftmost match counting.
    const std::string text = ascii_lower(out.text);
    const std::string domain = ascii_lower(site_domain);
    const auto release_digits_at = [&](size_t pos) -> std::string {
        constexpr std::string_view release = "release/";
        // substr throws when the start lies beyond the end of the text, so that is tested first. A
        // start exactly at the end is allowed and just fails the comparison.
        if (pos > text.size() || std::string_view(text).substr(pos, release.size()) != release)
            return {};
        size_t end = pos + release.size();
        while (end < text.size() && is_ascii_digit(text[end]))
            ++end;
        return text.substr(pos + release.size(), end - pos - release.size());
    };
    // Tries each occurrence of the domain, since an earlier one may not lead to a release. With
    // domain "example" and text "example/de/release/12-x", the slash is at 7 and "release/" is not
    // at 8; the segment "de" ends at 10, "release/" starts at 11, and the digits from 19 stop at
    // the "-", giving "12".
    for (size_t at = text.find(domain); at != std::string::npos; at = text.find(domain, at + 1)) {
        const size_t slash = at + domain.size();
        if (slash >= text.size() || text[slash] != '/')
            continue;
        std::string id = release_digits_at(slash + 1);
        if (id.empty()) {
            const size_t segment_end = text.find('/', slash + 1);
            // Exactly one non-empty segment may be skipped, so a double slash or two segments
            // before "release/" do not match.
            if (segment_end != std::string::npos && segment_end > slash + 1)
                id = release_digits_at(segment_end + 1);
        }
        if (!id.empty()) {
            out.kind = ReleaseInput::Kind::ReleaseId;
            out.release_id = std::move(id);
            return out;
        }
    }
    // The domain occurs but no release address was found, so the input is marked as another page
    // of the site. Text without the domain keeps the default kind.
    if (text.find(domain) != std::string::npos)
        out.kind = ReleaseInput::Kind::NotARelease;
    return out;
}

// "0 12345-67890 5" becomes "012345678905", 12 digits, and is accepted. The result stays text
// because a number would lose the leading zero.
std::optional<std::string> normalize_barcode(const std::string& input)
{
    std::string digits = without_white_space(input, true);
    const size_t n = digits.size();
    if (!all_digits(digits) || (n != 8 && n != 12 && n != 13 && n != 14))
        return std::nullopt;
    return digits;
}

std::string compact_catalog_number(const std::string& catno)
{
    return without_white_space(catno, false);
}

// ---- Requests --------------------------------------------------------------------

Json fetch_release(const DiscogsSession& session, const std::string& release_id)
{
    // An empty or odd ID makes a path outside the allow-list, refused without a request.
    return discogs_request(session, "/releases/" + release_id);
}

// The number is searched as typed first, and a second time without inner spaces only when nothing
// came back: "ABC 123" is retried as "ABC123". Without inner white space both forms are equal and
// one request is enough. A failed request throws and is not retried.
std::vector<Json> search_catalog_number(const DiscogsSession& session, const std::string& catno)
{
    const std::string typed = trim(catno);
    std::vector<Json> results = search(session, "catno", typed);
    const std::string compact = compact_catalog_number(typed);
    if (results.empty() && compact != typed)
        results = search(session, "catno", compact);
    return results;
}

std::vector<Json> search_barcode_digits(const DiscogsSession& session, const std::string& digits)
{
    return search(session, "barcode", digits);
}

// Only HTTP status failures are reworded; for other kinds status() is not consulted and the
// failure's own text is shown.
std::string lookup_failure_reason(const RequestFailure& failure)
{
    if (failure.kind() != RequestFailure::Kind::HttpStatus)
        return failure.what();
    switch (failure.status()) {
    case 401:
        return "Invalid token";
    case 403:
        return "Discogs denied access";
    case 404:
        return "Release not found";
    case 429:
        return "Rate limit reached; retry later";
    default:
        return "HTTP " + std::to_string(failure.status());
    }
}

// An empty text means that the result has no usable ID; fetch_release would refuse it without a
// request.
std::string search_result_id(const Json& result)
{
    return id_digits(member(result, "id"));
}

// ---- Pressing list ------------------------------------------------------------------

std::string pressing_row(const Json& result)
{
    std::string year = "?";
    // The year may arrive as text or as an integer; any other type leaves "?".
    if (const Json* value = member(result, "year")) {
        if (value->is_string())
            year = value->get<std::string>();
        else if (value->is_number_integer())  // signed and unsigned
            year = value->dump();
    }
    // Columns are cut before they are padded, so each keeps its width and the next starts at a
    // fixed place: the label follows 16 + 5 + 12 + 38 characters and four separators of 3, at 83.
    // The year is padded but not cut, so one longer than 5 characters shifts the rest. The last
    // two columns are only cut.
    const std::vector<std::string> columns = {
        padded(first_chars(string_member(result, "catno", "?"), 16), 16),
        padded(year, 5),
        padded(first_chars(string_member(result, "country", "?"), 12), 12),
        padded(first_chars(string_member(result, "title", "Unknown"), 38), 38),
        first_chars(join(string_list(result, "label"), ", "), 18),
        first_chars(join(string_list(result, "format"), ", "), 22),
    };
    return join(columns, " | ");
}

// ---- Applying a release -------------------------------------------------------------

std::vector<ReleaseTrack> usable_tracks(const Json& release)
{
    std::vector<ReleaseTrack> tracks;
    const Json* tracklist = member(release, "tracklist");
    if (!tracklist || !tracklist->is_array())
        return tracks;
    for (const auto& entry : *tracklist) {
        if (!entry.is_object())
            continue;
        const Json* type = member(entry, "type_");
        // An entry without a type counts as a track. A type that is not the text "track", such as
        // a heading, is skipped, and a type that is not text compares as unequal and is skipped
        // too.
        if (type && *type != "track")
            continue;
        std::string title = trim(string_member(entry, "title", ""));
        if (title.empty())
            continue;
        // The position may be empty; only a missing title drops a track.
        tracks.push_back({std::move(title), trim(string_member(entry, "position", ""))});
    }
    return tracks;
}

std::string release_artist(const Json& release)
{
    std::vector<std::string> names;
    const Json* artists = member(release, "artists");
    if (artists && artists->is_array()) {
        for (const auto& artist : *artists) {
            // An entry that is not an object, has no name, or consists of only a namesake number
            // gives an empty name and is left out, so the list never shows a stray separator.
            std::string name = artist_name(string_member(artist, "name", ""));
            if (!name.empty())
                names.push_back(std::move(name));
        }
    }
    return join(names, ", ");
}

std::string release_album(const Json& release)
{
    return string_member(release, "title", "");
}

std::string release_genre(const Json& release)
{
    return join(string_list(release, "genres"), ", ");
}

std::string release_speed(const Json& release, const std::string& current)
{
    // Each format's descriptions joined with spaces, and those texts again with
    // spaces, a format without descriptions giving an empty text.
    std::vector<std::string> texts;
    const Json* formats = member(release, "formats");
    if (formats && formats->is_array()) {
        for (const auto& format : *formats)
            texts.push_back(join(string_list(format, "descriptions"), " "));
    }
    const std::string descriptions = join(texts, " ");
    // 45 is tested first, so a release that mentions both speeds gives "45". It needs the unit
    // beside it, while "33" matches anywhere, which covers the different ways of writing the
    // third: "LP 33 1/3 RPM" gives 33⅓. Without a match the caller's current speed is kept.
    if (descriptions.find("45 RPM") != std::string::npos || descriptions.find("45 rpm") != std::string::npos)
        return "45";
    if (descriptions.find("33") != std::string::npos)
        return "33\u2153";
    return current;
}

std::string release_id_text(const Json& release)
{
    return id_digits(member(release, "id"));
}
