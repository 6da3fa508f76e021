#include "discogs/collection_problem.h"

#include "discogs/collection_listing.h"

// The texts say the limits in words of their own: they are what the tables translate.
static_assert(COLLECTION_MAX_TEXT == 32767, "the too-long texts below name 32767 characters");

// A code left out of the switch is an error, not a warning: every code has its words.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
const char* english_template(CollectionProblemCode code)
{
    using Code = CollectionProblemCode;
    switch (code) {
    case Code::None: return "";
    case Code::Message: return "{text}";
    case Code::NoTokenUser: return "Discogs did not name the token's user";
    case Code::MalformedFolderList: return "Discogs sent a malformed folder list";
    case Code::FolderNameTooLong: return "a folder name is longer than 32767 characters";
    case Code::MalformedPage: return "Discogs sent a malformed collection page";
    case Code::PageWithoutCount: return "Discogs sent collection page {page} without its page count";
    case Code::PageCountMismatch:
        return "Discogs sent collection page {page} with a page count that does not match {count} releases";
    case Code::PageContradicts: return "Discogs sent collection page {page} contradicting page 1";
    case Code::PageEmptyBeforeLast: return "Discogs sent collection page {page} empty before the last page";
    case Code::MoreThanAnnounced: return "Discogs sent more releases than announced on collection page {page}";
    case Code::CollectionTooLarge: return "The collection is too large to list ({count} releases)";
    case Code::ReleaseIdNotANumber: return "release id is not a number";
    case Code::ReleaseIdOutOfRange: return "release id is out of range";
    case Code::ListedTwice: return "listed twice";
    case Code::ListedTitleTooLong: return "the title is longer than 32767 characters";
    case Code::ListedTextTooLong: return "a text is longer than 32767 characters";
    case Code::NoRelease: return "Discogs sent no release";
    case Code::AnotherRelease: return "Discogs sent another release";
    case Code::TooManyTracks: return "the release lists {count} tracks; at most {limit} can be imported";
    case Code::ArtistTooLong: return "the artist is longer than 32767 characters";
    case Code::TitleTooLong: return "a title is longer than 32767 characters";
    case Code::GenreTooLong: return "the genre is longer than 32767 characters";
    case Code::PositionTooLong: return "a track position is longer than 32767 characters";
    case Code::NoArtist: return "the release names no artist";
    }
    return "";
}
#pragma GCC diagnostic pop

CollectionProblem CollectionProblem::message(std::string text)
{
    return CollectionProblem(CollectionProblemCode::Message, {{"text", std::move(text)}});
}

const std::string& CollectionProblem::value(const std::string& name) const
{
    static const std::string none;
    for (const auto& [key, text] : values)
        if (key == name)
            return text;
    return none;
}

std::string CollectionProblem::english() const
{
    std::string text = english_template(code);
    for (const auto& [name, value] : values) {
        const std::string place = "{" + name + "}";
        for (std::size_t at = text.find(place); at != std::string::npos; at = text.find(place, at + value.size()))
            text.replace(at, place.size(), value);
    }
    return text;
}

DiscogsDocumentError::DiscogsDocumentError(CollectionProblem problem)
    : std::runtime_error(problem.english()), problem_(std::move(problem))
{
}
