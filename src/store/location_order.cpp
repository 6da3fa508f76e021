#include "store/location_order.h"

namespace location_order {

namespace {

bool digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Compares the digit runs a[ia, ea) and b[ib, eb) by value: leading zeros skipped,
// then the longer run is the larger number, then digit by digit.
int compare_numbers(const QString& a, qsizetype ia, qsizetype ea, const QString& b, qsizetype ib, qsizetype eb)
{
    while (ia < ea && a[ia] == QLatin1Char('0'))
        ++ia;
    while (ib < eb && b[ib] == QLatin1Char('0'))
        ++ib;
    if (ea - ia != eb - ib)
        return ea - ia < eb - ib ? -1 : 1;
    for (; ia < ea; ++ia, ++ib) {
        if (a[ia] != b[ib])
            return a[ia] < b[ib] ? -1 : 1;
    }
    return 0;
}

// Step 2: runs of digits as numbers, other characters by code. A number takes the
// place of '0' among the other characters (no other character has a code from '0' to
// '9', so all numbers share that one place).
int compare_runs(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    const qsizetype na = a.size(), nb = b.size();
    while (i < na && j < nb) {
        const bool da = digit(a[i]), db = digit(b[j]);
        if (da && db) {
            qsizetype ea = i, eb = j;
            while (ea < na && digit(a[ea]))
                ++ea;
            while (eb < nb && digit(b[eb]))
                ++eb;
            if (const int c = compare_numbers(a, i, ea, b, j, eb))
                return c;
            i = ea;
            j = eb;
            continue;
        }
        const char16_t ca = da ? u'0' : a[i].unicode();
        const char16_t cb = db ? u'0' : b[j].unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < na || j < nb)
        return i < na ? 1 : -1;  // the shorter first on a common start
    return 0;
}

}  // namespace

QString folded(const QString& location)
{
    const QString decomposed = location.trimmed().normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        out.append(c);
    }
    return out.toCaseFolded();
}

Key key_of(const QString& location)
{
    return {location.trimmed(), folded(location)};
}

int compare(const Key& a, const Key& b)
{
    const bool ea = a.text.isEmpty(), eb = b.text.isEmpty();
    if (ea || eb)
        return ea == eb ? 0 : (ea ? 1 : -1);
    if (const int c = compare_runs(a.fold, b.fold))
        return c;
    if (const int c = compare_runs(a.text, b.text))
        return c;
    const int c = QString::compare(a.text, b.text, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace location_order
