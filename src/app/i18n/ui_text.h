#pragma once
// Translation of interface texts. Every text is written in English where it is
// shown; ui_text turns it into the text for the current language.

#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

// What to show for `value` in `language` ("en" or "hu"; any other code shows texts unchanged).
QString ui_text(const QString& value, const QString& language);
// A value that is not text comes back unchanged.
QVariant ui_text(const QVariant& value, const QString& language);

namespace i18n {

// One entry of a translation table, in the order it enters the table.
struct Entry {
    const char* key;
    const char* text;
};

// The Hungarian table, assembled from the base table and its four supplements
// (later entries replace earlier ones with the same key). Built once, then constant.
const std::vector<std::pair<QString, QString>>& hu_entries();  // final keys in first-entry order
const QString* hu_lookup(const QString& key);                  // nullptr when not a key

// The English revisions: source text -> text shown in English.
const QString* en_revision(const QString& key);
const std::vector<std::pair<QString, QString>>& en_revisions();

}  // namespace i18n
