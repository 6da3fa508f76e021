#include "pages/mix_finder/mix_finder_window.h"

#include "pages/crates/crate_chooser.h"

#include "analysis/musical_key.h"
#include "analysis/pcm.h"
#include "app/app_services.h"
#include "app/display_preferences.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/key_field.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "app/utf8_text.h"
#include "platform/dialogs.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QItemSelectionModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const char* const WINDOW_TITLE = "Find mixes…";
const char* const STRICT_NOTE = "Strict: same key, ±1, relative";
const char* const WIDE_NOTE = "Wide: also relative ±1 and ±2";

// The current deck's pitch: one decimal with its sign, a decimal comma read as a point.
class MixPitchField : public QDoubleSpinBox {
public:
    explicit MixPitchField(QWidget* parent) : QDoubleSpinBox(parent) {}

    QString textFromValue(double value) const override
    {
        const QString tenth = text_of(format_tenth(value));
        return value > 0.0 ? QStringLiteral("+") + tenth : tenth;
    }
    double valueFromText(const QString& text) const override { return QDoubleSpinBox::valueFromText(normalised(text)); }
    QValidator::State validate(QString& text, int& pos) const override
    {
        QString plain = normalised(text);
        return QDoubleSpinBox::validate(plain, pos);
    }

private:
    static QString normalised(QString text) { return text.replace(QLatin1Char(','), QLatin1Char('.')); }
};

QString combo_style(const Palette& p)
{
    return QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; padding: 5px 10px; }"
                          "QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: %4;"
                          " selection-color: %2; border: 1px solid %3; }"
                          "QComboBox QLineEdit { background: %1; color: %2; border: none; }")
        .arg(p.FIELD.name(), p.TEXT.name(), p.BORDER.name(), p.HOVER.name());
}

QString tempo_text(double bpm)
{
    return text_of(format_tenth(bpm)) + QStringLiteral(" BPM");
}

}  // namespace

// ---- The window ---------------------------------------------------------------------

MixFinderWindow::MixFinderWindow(AppServices& services, Navigator& nav,
                                 std::shared_ptr<const LibraryCollection> collection,
                                 std::map<std::int64_t, QString> locations, const MixSubject& subject)
    : QWidget(nav.main_window(), Qt::Window),
      services_(services),
      nav_(nav),
      subject_(subject),
      range_(services.translator().display().mix_range),
      rule_(services.translator().display().mix_rule)
{
    setObjectName("mix_finder_window");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(services_.tr(WINDOW_TITLE));
    paint(this, services_.palette().BG, services_.palette().TEXT);
    resize(1050, 600);
    setMinimumSize(760, 430);

    matchable_ = subject_.bpm && std::isfinite(*subject_.bpm) && *subject_.bpm > 0.0;
    subject_.pitch = std::clamp(std::isfinite(subject_.pitch) ? subject_.pitch : 0.0, musical_key::MIN_PITCH,
                                musical_key::MAX_PITCH);
    if (!(range_ >= MIX_RANGE_MIN && range_ <= MIX_RANGE_MAX))
        range_ = mix::DEFAULT_RANGE;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(0);
    build_current(column);
    column->addSpacing(14);
    build_settings(column);
    column->addSpacing(14);
    build_filters(column);
    column->addSpacing(10);
    build_list(column, std::move(collection), std::move(locations));
    column->addSpacing(8);
    build_count_row(column);
    column->addSpacing(12);
    build_footer(column);
    connect_signals();

    rerank();
    list_->setFocus();
}

// The current record: its names, then its tempo and key at 0 % and as it plays.
void MixFinderWindow::build_current(QVBoxLayout* column)
{
    const Palette& p = services_.palette();
    column->addWidget(colored_label(this, "CURRENT RECORD", p.BG, p.MUTED, ui_font(10, true)));
    column->addSpacing(5);
    QString title;
    if (!subject_.track_id) {
        title = services_.tr("The record just measured");
    } else {
        auto cut = [](const QString& text) { return text.left(MixFinderModel::MAX_CELL_CHARS); };
        const QString artist = subject_.artist.trimmed().isEmpty() ? QString::fromUtf8("—") : cut(subject_.artist);
        const QString name = subject_.title.trimmed().isEmpty() ? QString::fromUtf8("—") : cut(subject_.title);
        title = artist + QString::fromUtf8(" — ") + name;
    }
    current_title_ = colored_label(this, QString(), p.BG, p.TEXT, ui_font(16, true));
    current_title_->setObjectName("mix_current_title");
    current_title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long name is cut
    current_title_->setText(title);
    column->addWidget(current_title_);
    column->addSpacing(4);
    current_values_ = colored_label(this, QString(), p.BG, p.MUTED, ui_font(12));
    current_values_->setObjectName("mix_current_values");
    current_values_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(current_values_);
}

// The deck's range, the rule with its line, and the current deck's pitch.
void MixFinderWindow::build_settings(QVBoxLayout* column)
{
    const Palette& p = services_.palette();
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto caption = [&](const char* text) {
        row->addWidget(colored_label(this, text, p.BG, p.MUTED, ui_font(11, true)), 0, Qt::AlignVCenter);
    };

    caption("Deck range");
    range_field_ = new QComboBox(this);
    range_field_->setObjectName("mix_range");
    range_field_->setEditable(true);
    range_field_->setInsertPolicy(QComboBox::NoInsert);
    range_field_->setFont(ui_font(11));
    range_field_->setStyleSheet(combo_style(p));
    range_field_->addItem(range_text(mix::DEFAULT_RANGE));
    range_field_->addItem(range_text(mix::WIDE_RANGE));
    range_field_->setEditText(range_text(range_));
    range_field_->setFixedWidth(104);
    row->addWidget(range_field_, 0, Qt::AlignVCenter);
    row->addSpacing(18);

    caption("Rule");
    rule_field_ = new QComboBox(this);
    rule_field_->setObjectName("mix_rule");
    rule_field_->setFont(ui_font(11));
    rule_field_->setStyleSheet(combo_style(p));
    rule_field_->addItem(services_.tr("Strict"));
    rule_field_->addItem(services_.tr("Wide"));
    rule_field_->setCurrentIndex(rule_ == mix::Rule::Wide ? 1 : 0);
    row->addWidget(rule_field_, 0, Qt::AlignVCenter);
    rule_note_ = colored_label(this, rule_ == mix::Rule::Wide ? WIDE_NOTE : STRICT_NOTE, p.BG, p.MUTED, ui_font(10));
    rule_note_->setObjectName("mix_rule_note");
    row->addWidget(rule_note_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    caption("Current deck's pitch");
    pitch_field_ = new MixPitchField(this);
    pitch_field_->setObjectName("mix_pitch");
    pitch_field_->setLocale(QLocale::c());
    pitch_field_->setRange(musical_key::MIN_PITCH, musical_key::MAX_PITCH);
    pitch_field_->setDecimals(1);
    pitch_field_->setSingleStep(0.1);
    pitch_field_->setSuffix(QStringLiteral(" %"));
    pitch_field_->setButtonSymbols(QAbstractSpinBox::NoButtons);  // the arrow keys and the wheel step it
    pitch_field_->setAlignment(Qt::AlignCenter);
    pitch_field_->setFont(ui_font(11, true));
    pitch_field_->setFixedWidth(86);
    pitch_field_->setStyleSheet(
        QStringLiteral("QDoubleSpinBox { background: %1; color: %2; border: 1px solid %3; padding: 4px 4px; "
                       "selection-background-color: %4; selection-color: %2; }")
            .arg(p.FIELD.name(), p.TEXT.name(), p.BORDER.name(), p.HOVER.name()));
    pitch_field_->setValue(subject_.pitch);
    pitch_field_->setEnabled(matchable_);
    row->addWidget(pitch_field_, 0, Qt::AlignVCenter);
    column->addLayout(row);

    range_note_ = colored_label(this, QString(), p.BG, p.RED, ui_font(10));
    range_note_->setObjectName("mix_range_note");
    range_note_->hide();
    column->addSpacing(4);
    column->addWidget(range_note_);
}

// The search field (the library's matching rules) and the genre.
void MixFinderWindow::build_filters(QVBoxLayout* column)
{
    const Palette& p = services_.palette();
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const SearchBox search = search_box(this, p, "mix_query", 18, 7);
    OutlinedFrame* box = search.frame;
    query_ = search.input;
    query_->setPlaceholderText(services_.tr("Search the list…"));
    row->addWidget(box, 1);
    genre_field_ = new QComboBox(this);
    genre_field_->setObjectName("mix_genre");
    genre_field_->setFont(ui_font(11));
    genre_field_->setStyleSheet(combo_style(p));
    genre_field_->setMinimumWidth(200);
    genre_field_->setMaximumWidth(320);
    genre_field_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    genre_field_->setMinimumContentsLength(16);
    row->addWidget(genre_field_);
    column->addLayout(row);
}

void MixFinderWindow::build_list(QVBoxLayout* column, std::shared_ptr<const LibraryCollection> collection,
                                 std::map<std::int64_t, QString> locations)
{
    const Palette& p = services_.palette();
    model_ = new MixFinderModel(services_, this);
    model_->set_headers({services_.tr("Artist"), services_.tr("Track title"), services_.tr("Album"),
                         services_.tr("Position"), services_.tr("BPM"), services_.tr(KEY_CAPTION),
                         services_.tr("Pitch to set"), services_.tr("Sounds in"), services_.tr("Relation"),
                         services_.tr("Location")});
    model_->set_collection(std::move(collection), std::move(locations));
    fill_genres();

    list_ = new QTableView(this);
    list_->setObjectName("mix_list");
    list_->setModel(model_);
    style_list_table(list_, p, 30, true);
    QHeaderView* header = list_->horizontalHeader();
    header->setMinimumSectionSize(40);
    for (int c : {MixFinderModel::ColArtist, MixFinderModel::ColTitle, MixFinderModel::ColAlbum,
                  MixFinderModel::ColLocation})
        header->setSectionResizeMode(c, QHeaderView::Stretch);
    const struct {
        int column;
        int width;
    } fixed[] = {{MixFinderModel::ColPosition, 64}, {MixFinderModel::ColBpm, 62},    {MixFinderModel::ColKey, 84},
                 {MixFinderModel::ColPitch, 136},   {MixFinderModel::ColSoundsIn, 90}, {MixFinderModel::ColRelation, 122}};
    for (const auto& f : fixed) {
        header->setSectionResizeMode(f.column, QHeaderView::Fixed);
        header->resizeSection(f.column, f.width);
    }
    column->addWidget(list_, 1);
}

void MixFinderWindow::fill_genres()
{
    genre_field_->clear();
    genre_field_->addItem(services_.tr("All genres"));
    genre_field_->addItems(model_->genres());
}

// The counts, and why nothing (or only tempos) can be matched.
void MixFinderWindow::build_count_row(QVBoxLayout* column)
{
    const Palette& p = services_.palette();
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    count_label_ = colored_label(this, QString(), p.BG, p.MUTED, ui_font(10));
    count_label_->setObjectName("mix_count");
    row->addWidget(count_label_);
    note_ = colored_label(this, QString(), p.BG, p.TEXT, ui_font(10, true));
    note_->setObjectName("mix_note");
    note_->setWordWrap(true);
    row->addWidget(note_, 1);
    column->addLayout(row);
}

void MixFinderWindow::build_footer(QVBoxLayout* column)
{
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(10);
    QFrame* help = nav_.action(this, "Help", [this] { nav_.show_help("library"); });
    help->setObjectName("mix_help");
    footer->addWidget(help);
    footer->addStretch(1);
    QFrame* crate_control = nav_.action(this, "Add to crate…", [this] { add_selected_to_crate(); });
    crate_control->setObjectName("mix_add_to_crate");
    footer->addWidget(crate_control);
    QFrame* close_control = nav_.action(this, "Close", [this] { close(); });
    close_control->setObjectName("mix_close");
    footer->addWidget(close_control);
    column->addLayout(footer);
}

QDialog* MixFinderWindow::add_selected_to_crate()
{
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    const std::optional<std::int64_t> track_id =
        selected.isEmpty() ? std::nullopt : model_->track_id(selected.front().row());
    if (!track_id) {
        services_.dialogs().message(this, MessageKind::Info, services_.tr("Add to crate…"),
                                    services_.tr("Choose a record in the list first."));
        return nullptr;
    }
    return CrateChooser::open(services_, nav_, this, {*track_id});
}

void MixFinderWindow::connect_signals()
{
    connect(pitch_field_, &QDoubleSpinBox::valueChanged, this, [this](double value) { set_pitch(value); });
    connect(range_field_, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { set_range_text(range_field_->itemText(index)); });
    connect(range_field_->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { set_range_text(range_field_->currentText()); });
    connect(rule_field_, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { set_rule(index == 1 ? mix::Rule::Wide : mix::Rule::Strict); });
    connect(query_, &QLineEdit::textChanged, this, [this] { apply_filters(); });
    connect(genre_field_, qOverload<int>(&QComboBox::activated), this, [this] { apply_filters(); });
    connect(list_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            open_candidate(index.row());
    });
    list_->installEventFilter(this);
    // The caption row runs across the whole list.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        list_->clearSpans();
        if (const std::optional<int> row = model_->separator_row())
            list_->setSpan(*row, 0, 1, MixFinderModel::ColumnCount);
    });
}

bool MixFinderWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (list_->currentIndex().isValid())
                open_candidate(list_->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool MixFinderWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate)
        follow_library();
    return handled;
}

void MixFinderWindow::follow_library()
{
    std::shared_ptr<const LibraryCollection> collection;
    std::map<std::int64_t, QString> locations;
    try {
        collection = services_.collection().tracks().load_library();
        if (collection == model_->collection())
            return;
        locations = services_.collection().tracks().locations(MixFinderModel::MAX_CELL_CHARS);
    } catch (const std::exception&) {
        return;  // the list stays; opening a record reports the error
    }
    const QString genre = genre_field_->currentIndex() > 0 ? genre_field_->currentText() : QString();
    const std::optional<std::int64_t> chosen =
        list_->currentIndex().isValid() ? model_->track_id(list_->currentIndex().row()) : std::nullopt;
    model_->set_collection(std::move(collection), std::move(locations));
    fill_genres();
    const int at = genre.isEmpty() ? -1 : static_cast<int>(model_->genres().indexOf(genre));
    genre_field_->setCurrentIndex(at >= 0 ? at + 1 : 0);
    rerank();
    model_->set_filter(query_->text(), genre_field_->currentIndex() - 1);
    show_counts();
    if (chosen) {
        const int row = model_->row_of(*chosen);
        if (row >= 0)
            list_->setCurrentIndex(model_->index(row, 0));
    }
}

// ---- The settings -------------------------------------------------------------------

QString MixFinderWindow::range_text(double range)
{
    return QString::fromUtf8("±") + QString::number(range, 'g', 4) + QStringLiteral(" %");
}

std::optional<double> MixFinderWindow::read_range(const QString& text)
{
    QString plain = text;
    plain.remove(QString::fromUtf8("±")).remove(QLatin1Char('%')).remove(QLatin1Char('+'));
    plain = plain.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value) || value <= 0.0)
        return std::nullopt;
    return std::clamp(value, MIX_RANGE_MIN, MIX_RANGE_MAX);
}

void MixFinderWindow::set_pitch(double percent)
{
    if (!std::isfinite(percent))
        return;
    const double pitch = std::clamp(percent, musical_key::MIN_PITCH, musical_key::MAX_PITCH);
    if (pitch_field_->value() != pitch)
        pitch_field_->setValue(pitch);  // comes back here through valueChanged
    if (subject_.pitch == pitch_field_->value())
        return;
    subject_.pitch = pitch_field_->value();
    rerank();
}

bool MixFinderWindow::set_range_text(const QString& text)
{
    // The field left as it shows the range now (put back after a refusal, say) changes nothing.
    if (text == range_text(range_))
        return true;
    const std::optional<double> range = read_range(text);
    if (!range) {
        range_note_->setText(services_.tr("The deck's range is a percentage above 0, such as 8 or 16."));
        range_note_->show();
        range_field_->setEditText(range_text(range_));
        return false;
    }
    range_note_->hide();
    range_field_->setEditText(range_text(*range));
    if (*range == range_)
        return true;
    range_ = *range;
    save_choices();
    rerank();
    return true;
}

void MixFinderWindow::set_rule(mix::Rule rule)
{
    rule_field_->setCurrentIndex(rule == mix::Rule::Wide ? 1 : 0);
    rule_note_->setText(rule == mix::Rule::Wide ? WIDE_NOTE : STRICT_NOTE);
    if (rule == rule_)
        return;
    rule_ = rule;
    save_choices();
    rerank();
}

// The range and the rule are display choices: they apply at once, saved or not.
void MixFinderWindow::save_choices()
{
    DisplayPreferences display = services_.translator().display();
    display.mix_range = range_;
    display.mix_rule = rule_;
    services_.change_display(display, this, services_.tr(WINDOW_TITLE));
}

// ---- The list -----------------------------------------------------------------------

void MixFinderWindow::rerank()
{
    if (matchable_) {
        std::optional<musical_key::MusicalKey> key;
        if (subject_.key && *subject_.key >= 0 && *subject_.key < 24)
            key = musical_key::MusicalKey::from_code(*subject_.key);
        model_->rank(mix::Current{*subject_.bpm, key, subject_.pitch}, range_, rule_, subject_.track_id);
    }
    show_current();
    show_counts();
}

void MixFinderWindow::apply_filters()
{
    model_->set_filter(query_->text(), genre_field_->currentIndex() - 1);
    show_counts();
}

void MixFinderWindow::show_current()
{
    if (!matchable_) {
        current_values_->setText(services_.tr("No tempo stored for this record."));
        return;
    }
    const double bpm = *subject_.bpm;
    std::optional<musical_key::MusicalKey> key;
    if (subject_.key && *subject_.key >= 0 && *subject_.key < 24)
        key = musical_key::MusicalKey::from_code(*subject_.key);
    QString at_zero = tempo_text(bpm);
    QString heard = tempo_text(bpm * (1.0 + subject_.pitch / 100.0));
    if (key) {
        at_zero += QStringLiteral(", ") + services_.key_name(key->code());
        const std::optional<mix::Match> self =
            mix::match(mix::Current{bpm, key, subject_.pitch}, bpm, key, range_, rule_);
        if (self && self->current_key) {
            heard += QStringLiteral(", ") + services_.key_name(self->current_key->key.code());
            if (self->current_key->between_keys)
                heard += QStringLiteral(" (") + services_.tr("between keys") + QStringLiteral(")");
        }
    } else {
        at_zero += QStringLiteral(", ") + services_.tr("no key");
    }
    current_values_->setText(services_.tr("At 0 %: %1 · as played at %2: %3")
                                 .arg(at_zero, mix_pitch_text(subject_.pitch), heard));
}

void MixFinderWindow::show_counts()
{
    count_label_->setText(services_.tr("%1 compatible · %2 in the deck's range · %3 of %4 listed")
                              .arg(model_->listed_compatible())
                              .arg(model_->listed_in_range())
                              .arg(model_->listed())
                              .arg(model_->with_tempo()));
    QString note;
    if (!matchable_)
        note = services_.tr("This record has no tempo, so no record can be matched to it. Store its tempo first.");
    else if (model_->with_tempo() == 0)
        note = services_.tr("No other record of the library has a tempo to match.");
    else if (model_->listed() == 0)
        note = services_.tr("No record matches the search and the genre.");
    else if (!subject_.key)
        note = services_.tr("The current record has no key: every record is listed by tempo only.");
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
}

void MixFinderWindow::open_candidate(int row)
{
    const std::optional<std::int64_t> id = model_->track_id(row);
    if (!id)
        return;
    // The listing was read when the window opened; the record may have gone since.
    std::optional<Track> stored;
    try {
        stored = services_.collection().tracks().track(*id);
    } catch (const std::exception& e) {
        services_.dialogs().message(this, MessageKind::Error, "Database Error", QString::fromUtf8(e.what()));
        return;
    }
    if (!stored) {
        services_.dialogs().message(this, MessageKind::Warning, services_.tr(WINDOW_TITLE),
                                    services_.tr("This record is no longer in the library."));
        return;
    }
    nav_.show_track_details(*id);
}
