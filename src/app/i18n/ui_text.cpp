/*
 * Translates an interface text by trying ever looser matches. English goes through the revision
 * table only, and Hungarian first looks for the whole text. Failing that, known fragments are
 * replaced inside the text, and last an icon prefix is set aside so that the words after it can be
 * looked up alone. What nothing matches comes back as it was.
 */
#include "app/i18n/ui_text.h"

#include <array>

namespace {

struct Substitution {
    const char* english;
    const char* hungarian;
};

// Applied in this order, each to the result of the one before.
constexpr std::array<Substitution, 8> SUBSTITUTIONS = {{
    {" tracks  ·  Right-click for Edit / Delete", " zeneszám  ·  Jobb kattintás: szerkesztés / törlés"},
    {"INPUT SIGNAL", "BEMENETI JEL"},
    {"Input ", "Bemenet "},
    {"Analysis failed: ", "Sikertelen elemzés: "},
    {"Lookup failed: ", "Sikertelen keresés: "},
    {"Discogs import failed: ", "Sikertelen Discogs-importálás: "},
    {"Recording ", "Felvétel: "},
    {"Active input: ", "Aktív bemenet: "},
}};

// One symbol and three spaces; checked in this order.
constexpr std::array<const char*, 4> ICON_PREFIXES = {"▤   ", "＋   ", "◉   ", "⚙   "};

}  // namespace

QString ui_text(const QString& value, const QString& language)
{
    if (language == QLatin1String("en")) {
        if (const QString* revised = i18n::en_revision(value))
            return *revised;
        return value;
    }
    if (language != QLatin1String("hu"))
        return value;
    // A whole-text entry wins over the fragments, so a sentence containing one of them can still
    // have its own translation.
    if (const QString* exact = i18n::hu_lookup(value))
        return *exact;

    QString text = value;
    // This serves texts with a variable part: "Recording 3" becomes "Felvétel: 3". Matching is
    // case-sensitive, and each occurrence of a fragment is replaced.
    for (const auto& s : SUBSTITUTIONS) {
        const QString english = QString::fromUtf8(s.english);
        if (text.contains(english))
            text.replace(english, QString::fromUtf8(s.hungarian));
    }
    for (const char* p : ICON_PREFIXES) {
        const QString prefix = QString::fromUtf8(p);
        if (text.startsWith(prefix)) {
            // The rest has already been through the substitutions, so a fragment replaced there is
            // looked up in its new form. The prefix is kept either way.
            const QString rest = text.mid(prefix.size());
            const QString* translated = i18n::hu_lookup(rest);
            return prefix + (translated ? *translated : rest);
        }
    }
    return text;
}

QVariant ui_text(const QVariant& value, const QString& language)
{
    if (value.typeId() != QMetaType::QString)
        return value;
    return ui_text(value.toString(), language);
}
