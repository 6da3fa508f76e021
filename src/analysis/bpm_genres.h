#pragma once
// Advisory DJ tempo ranges for 66 genre names in 6 families, and the check that judges
// an analysed tempo against a genre. The tables are built once at load and read-only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bpm_genres {

// A genre's tempo ranges in BPM (both ends included) and its family.
struct Range {
    std::pair<int, int> typical;
    std::pair<int, int> extended;
    std::string family;

    bool operator==(const Range&) const = default;
};

// Names mapped to values, kept in table order; names are matched exactly (case-sensitive).
template <typename Value>
class Table {
public:
    using Entry = std::pair<std::string, Value>;

    Table() = default;
    explicit Table(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    // The value of `name`, or null when the table does not hold it.
    const Value* find(std::string_view name) const
    {
        for (const Entry& entry : entries_) {
            if (entry.first == name)
                return &entry.second;
        }
        return nullptr;
    }
    bool contains(std::string_view name) const { return find(name) != nullptr; }

    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    const Entry& operator[](std::size_t index) const { return entries_[index]; }

private:
    std::vector<Entry> entries_;
};

// The 29 genres with ranges of their own, in table order.
extern const Table<Range> BASE;
// The 37 aliases and the BASE genre whose ranges and family each one uses, in table order.
extern const Table<std::string> INHERIT;
// Every genre name (BASE first, then the aliases) with its ranges: 66 names.
extern const Table<Range> RANGES;
// The distinct family names of RANGES in character-code order.
extern const std::vector<std::string> FAMILIES;

struct Evaluation {
    std::string status;       // "typical", "extended", "review" or "unknown"
    std::string description;  // a sentence for the user

    bool operator==(const Evaluation&) const = default;
};

// Classifies `bpm` against the ranges of `genre`; for a tempo outside the extended range
// it names a half-time or double-time reading that would fall inside. Pure.
Evaluation evaluate(std::string_view genre, std::optional<double> bpm);

// The readings that evaluate names for a tempo outside the extended range: "Half-time"
// and/or "Double-time" with the tempo they stand for, in that order. Empty when the
// genre has no range or the tempo is not outside its extended range.
std::vector<std::pair<const char*, double>> review_readings(std::string_view genre, double bpm);

}  // namespace bpm_genres
