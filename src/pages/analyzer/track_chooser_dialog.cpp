#include "pages/analyzer/track_chooser_dialog.h"

#include "analysis/pcm.h"
#include "app/action_button.h"
#include "app/app_services.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "pages/track_form/track_form_page.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

// Indexed by the value of a Reading, so these follow the enum and not the order on screen, which
// READING_ORDER gives.
const char* const READING_NAMES[] = {"Measured", "Half-time", "Double-time"};
// The segments from left to right: slowest first.
const tempo_choice::Reading READING_ORDER[] = {tempo_choice::Half, tempo_choice::Measured, tempo_choice::Double};

// Used for the segments as well as for the text put into the form, so the form receives exactly
// the number that was shown.
QString tenth_text(double value)
{
    return QString::fromStdString(format_tenth(value));
}

// The line under the readings: why the one offered first is, and the other octave the
// analysis found also likely, as a hint. Whole sentences, each a text of its own.
const char* reason_text(const tempo_choice::Choices& choices)
{
    using tempo_choice::Half;
    const bool genre = choices.reason == tempo_choice::Reason::GenreRange;
    if (!choices.hint)
        return genre ? "Suggested by the typical range of the chosen genre."
                     : "The measured tempo. Pick half-time or double-time if the record calls for it.";
    if (genre)
        return *choices.hint == Half
                   ? "Suggested by the typical range of the chosen genre. The analysis found half-time also likely."
                   : "Suggested by the typical range of the chosen genre. The analysis found double-time also likely.";
    return *choices.hint == Half
               ? "The measured tempo. The analysis found half-time also likely: pick it if the record calls for it."
               : "The measured tempo. The analysis found double-time also likely: pick it if the record calls for it.";
}

}  // namespace

// ---- The list model -----------------------------------------------------------------

TrackChooserModel::TrackChooserModel(const QColor& tempo_colour, QObject* parent)
    : QAbstractTableModel(parent), tempo_colour_(tempo_colour)
{
}

// rows_ holds row numbers of the collection, not track ids, so the two have to change together
// within one reset. A null collection gives an empty list. The shared pointer keeps the collection
// alive for as long as the model uses it.
void TrackChooserModel::set_collection(std::shared_ptr<const LibraryCollection> collection)
{
    beginResetModel();
    collection_ = std::move(collection);
    rows_ = collection_ ? collection_->tempo_missing_first(collection_->library_order()) : std::vector<int>{};
    endResetModel();
}

// Each search starts from the whole collection and not from the rows listed now, so shortening the
// term brings tracks back. The new rows are complete before the reset begins; until then the view
// can go on reading the old ones.
void TrackChooserModel::apply_search(const QString& search)
{
    std::vector<int> rows;
    if (collection_)
        rows = collection_->tempo_missing_first(collection_->filter(search.trimmed(), false, false));
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

std::optional<std::int64_t> TrackChooserModel::track_id(int row) const
{
    // rows_ is empty while there is no collection, so this range check also keeps collection_ from
    // being used when it is null.
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    return collection_->id(rows_[static_cast<std::size_t>(row)]);
}

// Looks through the listed rows only. The result -1 tells apply_search() that the filter has
// dropped the track.
int TrackChooserModel::row_of(std::int64_t id) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (collection_->id(rows_[i]) == id)
            return static_cast<int>(i);
    }
    return -1;
}

// An empty value in a known column is shown as a dash; a row or column outside the table gives an
// empty string instead.
QString TrackChooserModel::cell_value(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const int r = rows_[static_cast<std::size_t>(row)];
    QString value;
    auto field = [&](LibraryCollection::Field f) {
        // Only the start of a very long value is ever shown.
        const char* text = collection_->text(r, f);
        // The bytes are cut before decoding. A UTF-16 unit needs at most three bytes of UTF-8, so
        // four bytes per unit are plenty: with a limit of 100, 400 bytes decode to well over 100
        // units. A character split by the byte cut lies at the far end, which left() then removes.
        const std::size_t bytes = std::min<std::size_t>(std::strlen(text), MAX_CELL_CHARS * 4);
        return QString::fromUtf8(text, static_cast<qsizetype>(bytes)).left(MAX_CELL_CHARS);
    };
    switch (column) {
    case ColArtist: value = field(LibraryCollection::Artist); break;
    case ColTitle: value = field(LibraryCollection::Title); break;
    case ColAlbum: value = field(LibraryCollection::Album); break;
    case ColPosition: value = field(LibraryCollection::Side); break;
    case ColBpm: value = collection_->bpm_display(r).left(MAX_CELL_CHARS).trimmed(); break;
    default: return {};
    }
    return value.isEmpty() ? QString::fromUtf8("—") : value;
}

int TrackChooserModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TrackChooserModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrackChooserModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole: return cell_value(index.row(), index.column());
    case TrackIdRole: return QVariant::fromValue<qlonglong>(*track_id(index.row()));
    case Qt::ForegroundRole:
        if (index.column() == ColBpm)
            return tempo_colour_;
        return {};
    case Qt::FontRole: return ui_font(11, index.column() == ColBpm);
    default: return {};
    }
}

QVariant TrackChooserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and sections without a title fall back to the base class. The
    // titles arrive already translated through set_headers().
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return headers_[section];
}

// ---- The dialog ---------------------------------------------------------------------

TrackChooserDialog::TrackChooserDialog(AppServices& services, Navigator& nav,
                                       std::shared_ptr<const LibraryCollection> collection, double measured,
                                       std::optional<double> likely_alternative, const QString& genre,
                                       std::optional<int> key)
    : QWidget(nav.main_window(), Qt::Window), services_(services), nav_(nav)
{
    setObjectName("track_chooser");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(services_.tr("Use for a track…"));
    paint(this, services_.palette().PANEL, services_.palette().TEXT);
    resize(820, 620);
    setMinimumSize(640, 460);

    choices = tempo_choice::choose(measured, likely_alternative, genre.toStdString());
    offered_ = {measured, likely_alternative, genre, key};
    reading = choices.selected;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 16);
    layout->setSpacing(0);

    build_title(layout);
    layout->addSpacing(12);
    build_readings(layout);
    build_key_choice(layout);
    layout->addSpacing(16);
    build_search_box(layout);
    layout->addSpacing(10);
    build_track_list(layout, std::move(collection));
    layout->addSpacing(8);
    build_count_row(layout);
    layout->addSpacing(13);
    build_footer(layout);
    connect_signals();

    recolour_readings();
    apply_search();
    query_->setFocus();
}

void TrackChooserDialog::build_title(QVBoxLayout* layout)
{
    const Palette& p = services_.palette();
    auto* title = new LocalizedLabel("Choose a track and a tempo", this);
    paint(title, p.PANEL, p.TEXT);
    title->setFont(ui_font(15, true));
    layout->addWidget(title);
}

void TrackChooserDialog::build_readings(QVBoxLayout* layout)
{
    const Palette& p = services_.palette();
    layout->addWidget(colored_label(this, "TEMPO FOR THE TRACK", p.PANEL, p.MUTED, ui_font(10, true)));
    layout->addSpacing(7);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (tempo_choice::Reading r : READING_ORDER) {
        auto* segment = new PressFrame(this, [this, r] { choose_reading(r); });
        segment->setObjectName(QStringLiteral("reading_") + QString::number(static_cast<int>(r)));
        segment->setCursor(Qt::PointingHandCursor);
        auto* inner = new QVBoxLayout(segment);
        inner->setContentsMargins(16, 8, 16, 9);
        inner->setSpacing(1);
        auto* name = new LocalizedLabel(READING_NAMES[r], segment);
        name->setObjectName("reading_name");
        name->setFont(ui_font(10));
        auto* value = new LocalizedLabel(tenth_text(choices.values[r]), segment);
        value->setObjectName("reading_value");
        value->setFont(ui_font(16, true));
        for (QWidget* label : {static_cast<QWidget*>(name), static_cast<QWidget*>(value)}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(label);
        }
        row->addWidget(segment);
        reading_segments_[r] = segment;
    }
    row->addStretch(1);
    layout->addLayout(row);
    layout->addSpacing(7);
    reason_label_ = colored_label(this, reason_text(choices), p.PANEL, p.MUTED, ui_font(10));
    reason_label_->setObjectName("chooser_reason");
    reason_label_->setWordWrap(true);
    layout->addWidget(reason_label_);
}

void TrackChooserDialog::build_key_choice(QVBoxLayout* layout)
{
    if (!offered_.key)
        return;
    const Palette& p = services_.palette();
    layout->addSpacing(12);
    key_choice_ = new QCheckBox(services_.tr("Key: %1").arg(services_.key_name(offered_.key)), this);
    key_choice_->setObjectName("chooser_key");
    key_choice_->setChecked(true);
    key_choice_->setFont(ui_font(12, true));
    key_choice_->setCursor(Qt::PointingHandCursor);
    key_choice_->setStyleSheet(
        QStringLiteral("QCheckBox { background: %1; color: %2; spacing: 9px; }"
                       "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %3; background: %4; }"
                       "QCheckBox::indicator:checked { background: %5; border: 1px solid %5; }")
            .arg(p.PANEL.name(), p.TEXT.name(), p.BORDER.name(), p.FIELD.name(), p.RED.name()));
    layout->addWidget(key_choice_, 0, Qt::AlignLeft);
}

void TrackChooserDialog::build_search_box(QVBoxLayout* layout)
{
    const Palette& p = services_.palette();
    layout->addWidget(colored_label(this, "TRACK", p.PANEL, p.MUTED, ui_font(10, true)));
    layout->addSpacing(7);
    const SearchBox search = search_box(this, p, "chooser_query", 20, 8);
    OutlinedFrame* box = search.frame;
    query_ = search.input;
    layout->addWidget(box);
}

void TrackChooserDialog::build_track_list(QVBoxLayout* layout, std::shared_ptr<const LibraryCollection> collection)
{
    const Palette& p = services_.palette();
    model_ = new TrackChooserModel(p.RED, this);
    model_->set_headers({services_.tr("Artist"), services_.tr("Track title"), services_.tr("Album"),
                         services_.tr("Position"), services_.tr("BPM")});
    model_->set_collection(std::move(collection));
    track_list_ = new QTableView(this);
    track_list_->setObjectName("chooser_tracks");
    track_list_->setModel(model_);
    style_list_table(track_list_, p, 32, false);
    QHeaderView* header = track_list_->horizontalHeader();
    for (int c : {TrackChooserModel::ColArtist, TrackChooserModel::ColTitle, TrackChooserModel::ColAlbum})
        header->setSectionResizeMode(c, QHeaderView::Stretch);
    for (int c : {TrackChooserModel::ColPosition, TrackChooserModel::ColBpm}) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        header->resizeSection(c, 90);
    }
    layout->addWidget(track_list_, 1);
}

void TrackChooserDialog::build_count_row(QVBoxLayout* layout)
{
    const Palette& p = services_.palette();
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    count_label_ = colored_label(this, QString(), p.PANEL, p.MUTED, ui_font(10));
    count_label_->setObjectName("chooser_count");
    row->addWidget(count_label_);
    row->addSpacing(14);
    auto* hint = colored_label(this, "Tracks without a tempo come first. Double-click a track or press Return to open it.",
                               p.PANEL, p.MUTED, ui_font(10));
    hint->setWordWrap(true);
    row->addWidget(hint, 1);
    layout->addLayout(row);
}

void TrackChooserDialog::build_footer(QVBoxLayout* layout)
{
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    footer->addStretch(1);
    cancel_button_ = nav_.action(this, "Cancel", [this] { close(); });
    cancel_button_->setObjectName("chooser_cancel");
    footer->addWidget(cancel_button_);
    footer->addSpacing(10);
    open_button_ = nav_.action(this, "Open in track form", [this] { open_in_form(); }, true);
    open_button_->setObjectName("chooser_open");
    footer->addWidget(open_button_);
    layout->addLayout(footer);
}

void TrackChooserDialog::connect_signals()
{
    connect(query_, &QLineEdit::textChanged, this, [this] { apply_search(); });
    connect(track_list_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            open_in_form();
    });
    connect(track_list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { update_open_button(); });
    track_list_->installEventFilter(this);
}

bool TrackChooserDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == track_list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            open_in_form();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TrackChooserDialog::apply_search()
{
    const std::optional<std::int64_t> kept = chosen_track();
    model_->apply_search(query_->text());
    // A model reset drops the selection; the chosen track stays chosen while it is listed.
    if (kept) {
        const int row = model_->row_of(*kept);
        if (row >= 0) {
            track_list_->selectRow(row);
            track_list_->scrollTo(model_->index(row, 0));
        }
    }
    count_label_->setText(QStringLiteral("%1 / %2").arg(model_->rowCount()).arg(model_->total()));
    update_open_button();
}

// Changes the reading and its colours only. The selected track stays, and the tempo is read from
// `reading` when the track is opened.
void TrackChooserDialog::choose_reading(tempo_choice::Reading chosen)
{
    reading = chosen;
    recolour_readings();
}

std::optional<std::int64_t> TrackChooserDialog::chosen_track() const
{
    if (!track_list_ || !track_list_->selectionModel())
        return std::nullopt;
    const QModelIndexList rows = track_list_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return model_->track_id(rows.first().row());
}

QString TrackChooserDialog::chosen_tempo_text() const
{
    return tenth_text(choices.values[reading]);
}

std::optional<int> TrackChooserDialog::chosen_key() const
{
    if (!key_choice_ || !key_choice_->isChecked())
        return std::nullopt;
    return offered_.key;
}

bool TrackChooserDialog::offers(double measured, std::optional<double> likely_alternative, const QString& genre,
                                std::optional<int> key) const
{
    return offered_.measured == measured && offered_.likely_alternative == likely_alternative &&
           offered_.genre == genre && offered_.key == key;
}

void TrackChooserDialog::open_in_form()
{
    const std::optional<std::int64_t> id = chosen_track();
    if (!id)
        return;
    const QString tempo = chosen_tempo_text();
    const std::optional<int> key = chosen_key();
    // The listing was read when the chooser opened; the track may have gone since.
    std::optional<Track> stored;
    try {
        stored = services_.collection().tracks().track(*id);
    } catch (const std::exception& e) {
        services_.dialogs().message(this, MessageKind::Error, "Database Error", QString::fromUtf8(e.what()));
        return;
    }
    if (!stored) {
        services_.dialogs().message(this, MessageKind::Warning, services_.tr("Use for a track…"),
                                    services_.tr("This track is no longer in the library. Choose another one."));
        track_list_->clearSelection();
        return;
    }
    nav_.edit_track(*id);
    TrackFormPage* form = nav_.page<TrackFormPage>();
    if (!form || form->edited_id() != id || nav_.section() != QLatin1String("add"))
        return;  // edit_track has told the user why
    form->entries.at("bpm")->setText(tempo);
    if (key)
        form->key_entry()->setText(services_.key_name(key));
    nav_.main_window()->activateWindow();
    close();
}

void TrackChooserDialog::update_open_button()
{
    if (open_button_)
        open_button_->setEnabled(chosen_track().has_value());
}

void TrackChooserDialog::recolour_readings()
{
    const Palette& p = services_.palette();
    for (tempo_choice::Reading r : READING_ORDER) {
        QFrame* segment = reading_segments_[r];
        const bool on = r == reading;
        const QColor background = on ? p.RED : p.FIELD;
        paint_background(segment, background);
        for (auto* label : segment->findChildren<LocalizedLabel*>()) {
            const bool name = label->objectName() == QLatin1String("reading_name");
            paint(label, background, name && !on ? p.MUTED : p.TEXT);
        }
    }
}
