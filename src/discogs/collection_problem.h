#pragma once
// Why part of a collection run cannot be used, as a code and its values. The words are
// made where the problem is shown, in the language chosen there: english_template is
// the one table of the English wording, and the Hungarian table translates each
// template as it stands; a "{name}" place in it takes the value of that name.
// DiscogsDocumentError is what the collection layer throws for a document Discogs sent
// (the identity, the folder list, a listing page, a release) that cannot be used.
// Threads: any. Throws: nothing of its own.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

enum class CollectionProblemCode {
    None,
    // A sentence of another layer (a request's short reason, a database error): the
    // value "text", shown as a whole, translated where the table knows it.
    Message,
    // The listing.
    NoTokenUser,
    MalformedFolderList,
    FolderNameTooLong,
    MalformedPage,
    PageWithoutCount,     // page
    PageCountMismatch,    // page, count
    PageContradicts,      // page
    PageEmptyBeforeLast,  // page
    MoreThanAnnounced,    // page
    CollectionTooLarge,   // count
    // One listed row.
    ReleaseIdNotANumber,
    ReleaseIdOutOfRange,
    ListedTwice,
    ListedTitleTooLong,
    ListedTextTooLong,
    // One release document.
    NoRelease,
    AnotherRelease,
    TooManyTracks,  // count, limit
    ArtistTooLong,
    TitleTooLong,
    GenreTooLong,
    PositionTooLong,
    NoArtist,
};
inline constexpr CollectionProblemCode LAST_COLLECTION_PROBLEM = CollectionProblemCode::NoArtist;

// The English wording of `code`, with its "{name}" places; "" for None.
const char* english_template(CollectionProblemCode code);

struct CollectionProblem {
    using Values = std::vector<std::pair<std::string, std::string>>;

    CollectionProblemCode code = CollectionProblemCode::None;
    Values values;  // name -> value, for the template's places

    CollectionProblem() = default;
    explicit CollectionProblem(CollectionProblemCode c, Values v = {}) : code(c), values(std::move(v)) {}
    // A sentence of another layer (see Message).
    static CollectionProblem message(std::string text);

    bool empty() const { return code == CollectionProblemCode::None; }
    // The value named `name`, or "".
    const std::string& value(const std::string& name) const;
    // The template filled with the values: the English text (for a log, a test).
    std::string english() const;

    friend bool operator==(const CollectionProblem&, const CollectionProblem&) = default;
};

// A document Discogs sent that cannot be used; what() is the English text.
class DiscogsDocumentError : public std::runtime_error {
public:
    explicit DiscogsDocumentError(CollectionProblem problem);
    explicit DiscogsDocumentError(CollectionProblemCode code, CollectionProblem::Values values = {})
        : DiscogsDocumentError(CollectionProblem(code, std::move(values)))
    {
    }
    const CollectionProblem& problem() const { return problem_; }

private:
    CollectionProblem problem_;
};
