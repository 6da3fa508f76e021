#pragma once
// The mix finder's list: every record of the library with a tempo, ranked against the
// current record by mix::MixFinder (analysis/mix_finder.h), narrowed by a search (the
// library's matching rules) and a genre. The ranking is redone at each change of the
// current deck's pitch, the range or the rule; the cells are worked out only when the
// view asks for them (the rows it shows), never a widget per row.
//
// The rows, top to bottom: the records the fader reaches (compatible first), then, when
// there are records it cannot reach, one caption row ("Out of the deck's range") and
// those records, dimmed.

#include "analysis/mix_finder.h"
#include "app/palette.h"
#include "store/library_collection.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AppServices;

// The record the finder matches the others to.
struct MixSubject {
    std::optional<std::int64_t> track_id;  // none: the record just measured on the analyzer
    QString artist;
    QString title;
    std::optional<double> bpm;  // at 0 %; none or not positive: nothing can be matched
    std::optional<int> key;     // 0 ... 23, at 0 %
    double pitch = 0.0;         // its deck's pitch, percent

    bool operator==(const MixSubject&) const = default;
};

// A pitch as the finder shows it: one decimal with its sign ("+3.2 %", "−1.5 %", "0.0 %").
QString mix_pitch_text(double percent);

class MixFinderModel : public QAbstractTableModel {
public:
    enum Column {
        ColArtist,
        ColTitle,
        ColAlbum,
        ColPosition,
        ColBpm,
        ColKey,
        ColPitch,
        ColSoundsIn,
        ColRelation,
        ColLocation,
        ColumnCount
    };
    static constexpr int TrackIdRole = Qt::UserRole;
    // Longer cell texts are cut here, as in the library: a row shows at most this many characters.
    static constexpr int MAX_CELL_CHARS = 300;

    explicit MixFinderModel(const AppServices& services, QObject* parent = nullptr);

    // The library as read when the window opened, and the records' locations (by track id).
    void set_collection(std::shared_ptr<const LibraryCollection> collection,
                        std::map<std::int64_t, QString> locations);
    // Ranks every record against `current` (leaving out the track `skip`). Throws as
    // mix::check() does; the list is kept as it was then.
    void rank(const mix::Current& current, double range, mix::Rule rule, std::optional<std::int64_t> skip);
    // Keeps the records that `search` matches (trimmed here; empty keeps all) and, with a
    // genre index (into genres()), those of that genre; -1 for all genres.
    void set_filter(const QString& search, int genre);
    // Column titles, already translated.
    void set_headers(const QStringList& headers) { headers_ = headers; }

    const std::shared_ptr<const LibraryCollection>& collection() const { return collection_; }
    // The genres present, sorted, without repeats or the empty one (cut like a cell).
    const QStringList& genres() const { return genre_names_; }
    // Of the records with a tempo in the library; and of those listed now.
    std::size_t with_tempo() const { return finder_ ? finder_->size() : 0; }
    std::size_t listed() const { return rows_.size(); }
    std::size_t listed_in_range() const { return split_; }
    std::size_t listed_compatible() const { return compatible_; }

    // The caption row between the reachable records and the others, if any.
    std::optional<int> separator_row() const;
    std::optional<std::int64_t> track_id(int row) const;
    int row_of(std::int64_t id) const;  // -1 when the track is not listed
    // The candidate's match against the record last ranked, for a listed record.
    std::optional<mix::Match> match_at(int row) const;
    QString cell_value(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // The collection row of a model row that holds a record (not the caption).
    std::optional<int> record_row(int row) const;
    QString field(int record, LibraryCollection::Field f) const;
    QString relation_text(const mix::Match& m) const;
    void relist();

    const AppServices& services_;
    std::shared_ptr<const LibraryCollection> collection_;
    std::map<std::int64_t, QString> locations_;
    std::unique_ptr<mix::MixFinder> finder_;
    std::vector<std::string> genres_;     // the full texts, sorted
    QStringList genre_names_;             // ... as shown
    std::vector<std::int32_t> genre_of_;  // per collection row: its index into genres_, -1 for none
    std::vector<std::uint8_t> kept_;      // per collection row: passes the filter (empty: all pass)
    std::vector<int> rows_;               // collection rows, listed order
    std::size_t split_ = 0;               // rows_[0 ... split_) are in range
    std::size_t compatible_ = 0;
    QStringList headers_;
    Palette colours_;
};
