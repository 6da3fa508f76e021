#pragma once
// "Use for a track…": after an analysis, the user picks a track of the library and
// one of the three readings of the measured tempo (measured, half, double) and, when the
// analysis found a key, whether to take the key too; the track form opens on that track
// with the reading in its BPM field and the key in its Key field, not yet saved.
// A window of its own above the main window, not modal, and only one at a time: the
// analyzer page raises the open one, or replaces it when the result or the genre it was
// opened with is no longer the page's, and closes it when a new analysis starts. It keeps
// the readings it was opened with and a listing of the library read once at opening;
// what it opens is always the form shown at that moment, whichever analyzer page it came
// from.

#include "analysis/tempo_choice.h"
#include "store/library_collection.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class AppServices;
class LocalizedLabel;
class Navigator;
class QCheckBox;
class QFrame;
class QLineEdit;
class QTableView;
class QVBoxLayout;

// The chooser's list: the tracks a search keeps (the library's matching rules), those
// without a tempo first, then each group in library order. Cell texts only.
class TrackChooserModel : public QAbstractTableModel {
public:
    enum Column { ColArtist, ColTitle, ColAlbum, ColPosition, ColBpm, ColumnCount };
    static constexpr int TrackIdRole = Qt::UserRole;
    // Longer cell texts are cut here: a row shows at most this many characters.
    static constexpr int MAX_CELL_CHARS = 300;

    // Tempos are drawn in `tempo_colour`.
    explicit TrackChooserModel(const QColor& tempo_colour, QObject* parent = nullptr);

    void set_collection(std::shared_ptr<const LibraryCollection> collection);
    // Keeps the tracks that `search` matches (trimmed here; empty keeps every track).
    void apply_search(const QString& search);
    // Column titles, already translated.
    void set_headers(const QStringList& headers) { headers_ = headers; }

    int total() const { return collection_ ? collection_->size() : 0; }
    std::optional<std::int64_t> track_id(int row) const;
    int row_of(std::int64_t id) const;  // -1 when the track is not listed
    // The text of a cell: the stored value, "—" when it is empty.
    QString cell_value(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const LibraryCollection> collection_;
    std::vector<int> rows_;  // collection rows, listed order
    QStringList headers_;
    QColor tempo_colour_;
};

class TrackChooserDialog : public QWidget {
    Q_OBJECT
public:
    // `measured` is the analysed tempo, `likely_alternative` the other octave the engine
    // named (if any), `genre` the analyzer's genre, `key` the key found (a code 0 ... 23, at
    // 0 % pitch like the tempo), if any; `collection` the library as read now.
    TrackChooserDialog(AppServices& services, Navigator& nav, std::shared_ptr<const LibraryCollection> collection,
                       double measured, std::optional<double> likely_alternative, const QString& genre,
                       std::optional<int> key = std::nullopt);

    // Lists the tracks the search field matches; a chosen track stays chosen while listed.
    void apply_search();
    // Makes `reading` the tempo the form will get.
    void choose_reading(tempo_choice::Reading reading);
    // The track chosen in the list, if any.
    std::optional<std::int64_t> chosen_track() const;
    // The value the form will get, as the form shows a tempo.
    QString chosen_tempo_text() const;
    // The key the form will get: the one offered while its box is checked (it is at first).
    std::optional<int> chosen_key() const;
    // Opens the track form on the chosen track with the chosen tempo and key, and closes.
    void open_in_form();
    // Whether it was opened with these readings' inputs.
    bool offers(double measured, std::optional<double> likely_alternative, const QString& genre,
                std::optional<int> key = std::nullopt) const;

    tempo_choice::Choices choices;
    tempo_choice::Reading reading = tempo_choice::Measured;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- The regions of the window, top to bottom.
    void build_title(QVBoxLayout* layout);
    // The three readings and, under them, why the one chosen first is.
    void build_readings(QVBoxLayout* layout);
    // "Key: A minor", checked, when there is a key to offer.
    void build_key_choice(QVBoxLayout* layout);
    void build_search_box(QVBoxLayout* layout);
    void build_track_list(QVBoxLayout* layout, std::shared_ptr<const LibraryCollection> collection);
    // The count of listed tracks and the hint beside it.
    void build_count_row(QVBoxLayout* layout);
    void build_footer(QVBoxLayout* layout);
    void connect_signals();

    void update_open_button();
    void recolour_readings();

    AppServices& services_;
    Navigator& nav_;
    QLineEdit* query_ = nullptr;
    QTableView* track_list_ = nullptr;
    TrackChooserModel* model_ = nullptr;
    LocalizedLabel* count_label_ = nullptr;
    LocalizedLabel* reason_label_ = nullptr;
    std::array<QFrame*, 3> reading_segments_{};  // by tempo_choice::Reading
    QFrame* open_button_ = nullptr;
    QFrame* cancel_button_ = nullptr;
    QCheckBox* key_choice_ = nullptr;  // absent without a key
    struct Offered {
        double measured = 0.0;
        std::optional<double> likely_alternative;
        QString genre;
        std::optional<int> key;
    } offered_;
};
