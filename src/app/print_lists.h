#pragma once
// The printed lists' contents, gathered in the user's language: a crate in its order,
// a bag in pull order, and the header texts every list shares. The library's listing
// is gathered by its page (it prints what the page shows).

#include "print/list_document.h"

#include <QDate>

#include <cstdint>
#include <memory>

class AppServices;

// The header's shared texts: the date (`today`, as YYYY-MM-DD) and the page numbers.
void fill_list_header(AppServices& services, print::ListContent& content, const QDate& today);

// A crate's printed list: each record with its place in the list, artist, album and
// location on its first line and its tracks (position, title, tempo, key) one a line,
// with a box to tick. For a bag, the records in pull order (by location in natural
// order, those without a location last, flagged "no location"). Null when there is no
// such crate. Throws what the store throws.
std::shared_ptr<const print::ListContent> crate_list_content(AppServices& services, std::int64_t crate_id,
                                                             const QDate& today);
