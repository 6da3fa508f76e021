// The translation tables. HU is assembled at first use from the base table and its
// four supplements, in this order; a later entry replaces an earlier one with the
// same key.

#include "app/i18n/ui_text.h"

#include <QHash>

namespace {

using i18n::Entry;

// TRANSLATION ENTRIES GO HERE
const Entry BASE[] = {
    {"Vinyl Library", "Vinyl Library"},
};
const Entry SUPPLEMENT_1[] = {
    {"BARCODE LOOKUP", "VONALKÓD-KERESÉS"},
};
const Entry SUPPLEMENT_2[] = {
    {"Add Track", "Szám hozzáadása"},
};
const Entry SUPPLEMENT_3[] = {
    {"SOFTWARE UPDATES", "SZOFTVERFRISSÍTÉSEK"},
};
const Entry SUPPLEMENT_4[] = {
    {"Personal note (optional)", "Személyes megjegyzés (nem kötelező)"},
};

const Entry EN_REVISIONS[] = {
    {"Ready · Connect input and select its input device.", "Ready - Connect input and select its input device."},
    {"DJ MODE  OFF", "DJ MODE: OFF"},
    {"The selected file is not a valid Morvel Vinyl Library database.",
     "The selected file is not a valid Vinyl Library database."},
    {"Reset database — permanent deletion", "Reset database - permanent"},
};

struct Table {
    std::vector<std::pair<QString, QString>> ordered;
    QHash<QString, QString> map;

    void add(const Entry& e)
    {
        const QString key = QString::fromUtf8(e.key);
        const QString text = QString::fromUtf8(e.text);
        auto it = map.find(key);
        if (it == map.end()) {
            map.insert(key, text);
            ordered.emplace_back(key, text);
        } else {
            *it = text;
            for (auto& [k, v] : ordered)
                if (k == key)
                    v = text;
        }
    }
    template <size_t N>
    void add_all(const Entry (&entries)[N])
    {
        for (const Entry& e : entries)
            add(e);
    }
};

const Table& hu()
{
    static const Table table = [] {
        Table t;
        t.add_all(BASE);
        t.add_all(SUPPLEMENT_1);
        t.add_all(SUPPLEMENT_2);
        t.add_all(SUPPLEMENT_3);
        t.add_all(SUPPLEMENT_4);
        return t;
    }();
    return table;
}

const Table& en()
{
    static const Table table = [] {
        Table t;
        t.add_all(EN_REVISIONS);
        return t;
    }();
    return table;
}

}  // namespace

namespace i18n {

const std::vector<std::pair<QString, QString>>& hu_entries()
{
    return hu().ordered;
}

const QString* hu_lookup(const QString& key)
{
    const auto& map = hu().map;
    auto it = map.constFind(key);
    return it == map.constEnd() ? nullptr : &*it;
}

const QString* en_revision(const QString& key)
{
    const auto& map = en().map;
    auto it = map.constFind(key);
    return it == map.constEnd() ? nullptr : &*it;
}

const std::vector<std::pair<QString, QString>>& en_revisions()
{
    return en().ordered;
}

}  // namespace i18n
