#include "discogs/collection_listing.h"

#include "discogs/collection_fields.h"
#include "discogs/join.h"
#include "discogs/json_member.h"
#include "discogs/release_text.h"

#include <algorithm>
#include <iterator>
#include <set>

using Json = nlohmann::ordered_json;
using Code = CollectionProblemCode;
using namespace collection_fields;
using discogs_json::member;

namespace {

std::string users_path(const std::string& username)
{
    return "/users/" + username + "/collection/folders";
}

}  // namespace

std::string fetch_identity(PacedDiscogs& api)
{
    const Json identity = api.get("/oauth/identity");
    const std::string name = text_member(identity, "username");
    if (!is_discogs_user_name(name))
        throw DiscogsDocumentError(Code::NoTokenUser);
    return name;
}

std::vector<CollectionFolder> fetch_folders(PacedDiscogs& api, const std::string& username)
{
    if (!is_discogs_user_name(username))
        throw RequestFailure::value(DISCOGS_UNSUPPORTED_ENDPOINT);
    const Json answer = api.get(users_path(username));
    const Json* list = member(answer, "folders");
    if (!list || !list->is_array())
        throw DiscogsDocumentError(Code::MalformedFolderList);
    std::vector<CollectionFolder> folders;
    for (const Json& entry : *list) {
        const auto id = integer_member(entry, "id", 0, INT64_MAX);
        if (!id)
            throw DiscogsDocumentError(Code::MalformedFolderList);
        CollectionFolder folder;
        folder.id = *id;
        folder.name = text_member(entry, "name");
        if (too_long(folder.name))
            throw DiscogsDocumentError(Code::FolderNameTooLong);
        folder.count = integer_member(entry, "count", 0, INT64_MAX).value_or(0);
        folders.push_back(std::move(folder));
    }
    return folders;
}

std::vector<CollectionItem> collection_page_items(const nlohmann::ordered_json& page)
{
    const Json* releases = member(page, "releases");
    if (!releases || !releases->is_array())
        throw DiscogsDocumentError(Code::MalformedPage);
    std::vector<CollectionItem> items;
    items.reserve(releases->size());
    for (const Json& entry : *releases) {
        if (!entry.is_object())
            throw DiscogsDocumentError(Code::MalformedPage);
        static const Json none = Json::object();
        const Json* found = member(entry, "basic_information");
        const Json& info = found && found->is_object() ? *found : none;

        CollectionItem item;
        // The instance's id, else the release's own; the reason is the instance's when it has one.
        const Json* entry_id = member(entry, "id");
        ReleaseNumber id = release_number(entry_id);
        if (id.digits.empty()) {
            ReleaseNumber inner = release_number(member(info, "id"));
            if (!inner.digits.empty() || !entry_id)
                id = std::move(inner);
        }
        item.release_id = std::move(id.digits);
        item.artist = form_text(release_artist(info)).toStdString();
        item.title = text_member(info, "title");
        if (const auto year = integer_member(info, "year", 1, 9999))
            item.year = std::to_string(*year);
        item.folder_id = integer_member(entry, "folder_id", 0, INT64_MAX).value_or(0);

        item.format = format_text(info);

        std::vector<std::string> labels;
        if (const Json* list = member(info, "labels"); list && list->is_array()) {
            for (const Json& label : *list) {
                std::string text = text_member(label, "name");
                const std::string catno = text_member(label, "catno");
                if (!catno.empty())
                    text += (text.empty() ? "" : " / ") + catno;
                if (!text.empty())
                    labels.push_back(std::move(text));
            }
        }
        item.label = join(labels, ", ");

        if (item.release_id.empty())
            item.problem = CollectionProblem(id.problem);
        else if (too_long(item.title))
            item.problem = CollectionProblem(Code::ListedTitleTooLong);
        else if (too_long(item.artist) || too_long(item.format) || too_long(item.label))
            item.problem = CollectionProblem(Code::ListedTextTooLong);
        items.push_back(std::move(item));
    }
    return items;
}

void mark_repeated_releases(std::vector<CollectionItem>& items)
{
    std::set<std::string> seen;
    for (CollectionItem& item : items) {
        if (item.release_id.empty())
            continue;
        if (!seen.insert(item.release_id).second && item.problem.empty()) {
            item.problem = CollectionProblem(Code::ListedTwice);
            item.listed_twice = true;
        }
    }
}

std::vector<CollectionItem> fetch_collection(PacedDiscogs& api, const std::string& username, std::int64_t folder_id,
                                             const std::function<void(int page, int pages)>& page_read)
{
    if (!is_discogs_user_name(username) || folder_id < 0)
        throw RequestFailure::value(DISCOGS_UNSUPPORTED_ENDPOINT);
    const std::string path = users_path(username) + "/" + std::to_string(folder_id) + "/releases";
    std::vector<CollectionItem> items;
    std::int64_t pages = 1;
    std::int64_t total = 0;
    for (std::int64_t page = 1; page <= pages; ++page) {
        const Json answer =
            api.get(path, {{"per_page", std::to_string(COLLECTION_PER_PAGE)}, {"page", std::to_string(page)}});
        const std::string where = std::to_string(page);
        const Json* pagination = member(answer, "pagination");
        const auto said_pages = pagination ? integer_member(*pagination, "pages", 0, INT64_MAX) : std::nullopt;
        const auto said_items = pagination ? integer_member(*pagination, "items", 0, INT64_MAX) : std::nullopt;
        if (!said_pages || !said_items)
            throw DiscogsDocumentError(Code::PageWithoutCount, {{"page", where}});
        std::vector<CollectionItem> rows = collection_page_items(answer);
        if (page == 1) {
            pages = *said_pages;
            total = *said_items;
            // Bounded before any arithmetic on it: both numbers may be anything up to INT64_MAX.
            if (total > std::int64_t{COLLECTION_MAX_PAGES} * COLLECTION_PER_PAGE)
                throw DiscogsDocumentError(Code::CollectionTooLarge, {{"count", std::to_string(total)}});
            const std::int64_t needed = (total + COLLECTION_PER_PAGE - 1) / COLLECTION_PER_PAGE;
            if (total == 0 ? pages > 1 : pages != needed)
                throw DiscogsDocumentError(Code::PageCountMismatch, {{"page", where}, {"count", std::to_string(total)}});
        } else if (*said_pages != pages || *said_items != total) {
            throw DiscogsDocumentError(Code::PageContradicts, {{"page", where}});
        }
        if (rows.empty() && page < pages)
            throw DiscogsDocumentError(Code::PageEmptyBeforeLast, {{"page", where}});
        if (static_cast<std::int64_t>(items.size() + rows.size()) > total)
            throw DiscogsDocumentError(Code::MoreThanAnnounced, {{"page", where}});
        items.insert(items.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        if (page_read)
            page_read(static_cast<int>(page), static_cast<int>(std::max<std::int64_t>(pages, 1)));
    }
    mark_repeated_releases(items);
    return items;
}
