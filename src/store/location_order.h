#pragma once
// The natural order of record locations ("Shelf B / 3", "Crate 7"): the order a walk
// along the shelves follows. Pure functions over texts, for any thread.
//
// Two locations compare, after blanks around them are dropped:
//  1. an empty location after every other one;
//  2. folded (compatibility decomposition, accents dropped, case folded: "Á2", "a2" and
//     "A2" fold alike), as runs: each run of the digits 0-9 is one number, compared by
//     its value however many digits it has (leading zeros aside, so no run overflows),
//     and every other character by its code; a number stands where the digit
//     characters stand among the others (after "/" and space, before the letters), so
//     "A2" < "A10" < "B1" and "Shelf 9" < "Shelf 10";
//  3. locations equal so far ("A02" and "A2", "a2" and "A2") by their texts as written,
//     code unit by code unit.
// That is a total order: two locations compare equal only when their trimmed texts are
// the same, so a sort by it gives the same order whatever order it started from.

#include <QString>

namespace location_order {

// The folded form of a location (step 2 above, before the runs are read): trimmed,
// decomposed, marks dropped, case folded. What a location filter compares a typed
// start with.
QString folded(const QString& location);

// A location prepared for many comparisons: its trimmed text and folded form.
struct Key {
    QString text;
    QString fold;
};
Key key_of(const QString& location);

// Negative, zero or positive as `a` comes before, with, or after `b`.
int compare(const Key& a, const Key& b);
inline int compare(const QString& a, const QString& b)
{
    return compare(key_of(a), key_of(b));
}
inline bool before(const QString& a, const QString& b)
{
    return compare(a, b) < 0;
}

}  // namespace location_order
