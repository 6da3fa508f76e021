#include "pages/analyzer/genre_selector_dialog.h"

#include "analysis/bpm_genres.h"
#include "app/app_services.h"
#include "app/i18n/localized_label.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "app/utf8_text.h"
#include "pages/analyzer/analyzer_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Serves both as a category and as the only genre of that category, so the code below handles it
// apart from RANGES. It is compared and stored in this untranslated form.
const char* const UNKNOWN = "Unknown / Other";

// The characters whose full case folding is longer than one character; every other
// character folds as QString::toCaseFolded does.
const std::pair<char32_t, const char32_t*> FULL_FOLDINGS[] = {
    {0x00DF, U"ss"},           {0x1E9E, U"ss"},           {0x0130, U"i\u0307"},      {0x0149, U"\u02BCn"},
    {0x01F0, U"j\u030C"},      {0x0390, U"\u03B9\u0308\u0301"}, {0x03B0, U"\u03C5\u0308\u0301"},
    {0x0587, U"\u0565\u0582"}, {0x1E96, U"h\u0331"},      {0x1E97, U"t\u0308"},      {0x1E98, U"w\u030A"},
    {0x1E99, U"y\u030A"},      {0x1E9A, U"a\u02BE"},      {0xFB00, U"ff"},           {0xFB01, U"fi"},
    {0xFB02, U"fl"},           {0xFB03, U"ffi"},          {0xFB04, U"ffl"},          {0xFB05, U"st"},
    {0xFB06, U"st"},
};

}  // namespace

// Works code point by code point, so that one character can turn into several; toUcs4() joins
// surrogate pairs first. Both sides of a comparison have to pass through here: "Straße" and
// "STRASSE" both become "strasse". Blank input gives an empty term, which contains() finds in any
// text.
QString genre_search_term(const QString& text)
{
    // Only the ends lose their blanks. Inner ones still have to match, so a term with two blanks
    // between its words does not find a name with one.
    const QString trimmed = text.trimmed();
    QString folded;
    folded.reserve(trimmed.size());
    for (char32_t c : trimmed.toUcs4()) {
        const auto special = std::find_if(std::begin(FULL_FOLDINGS), std::end(FULL_FOLDINGS),
                                          [c](const auto& entry) { return entry.first == c; });
        if (special != std::end(FULL_FOLDINGS)) {
            // The replacements in the table are already folded, so they are appended as they
            // stand.
            folded += QString::fromUcs4(special->second);
            continue;
        }
        folded += QString::fromUcs4(&c, 1).toCaseFolded();
    }
    return folded;
}

GenreSelectorDialog::GenreSelectorDialog(AppServices& services, Navigator& nav, AnalyzerState& state)
    : QWidget(nav.main_window(), Qt::Window), services_(services), nav_(nav), state_(state)
{
    setObjectName("genre_selector");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(services_.tr("Choose genre / subgenre"));
    paint(this, services_.palette().PANEL, services_.palette().TEXT);
    resize(750, 535);
    setMinimumSize(590, 400);

    families << QString::fromLatin1(UNKNOWN);
    for (const std::string& family : bpm_genres::FAMILIES)
        families << text_of(family);
    const bpm_genres::Range* range = bpm_genres::RANGES.find(state_.analyzer_genre.toStdString());
    selected_family = range ? text_of(range->family) : QString::fromLatin1(UNKNOWN);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 16);
    layout->setSpacing(0);

    build_title_and_search(layout);
    layout->addSpacing(14);
    build_lists(layout);
    layout->addSpacing(13);
    build_footer(layout);
    connect_signals();

    redraw_categories();
    query_->setFocus();
}

void GenreSelectorDialog::build_title_and_search(QVBoxLayout* layout)
{
    const Palette& p = services_.palette();
    auto* title = new LocalizedLabel("Choose a category, then a genre", this);
    paint(title, p.PANEL, p.TEXT);
    title->setFont(ui_font(15, true));
    layout->addWidget(title);
    layout->addSpacing(9);

    query_ = new QLineEdit(this);
    query_->setObjectName("genre_query");
    query_->setFrame(false);
    query_->setFont(ui_font(12));
    query_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; padding: 8px 6px; }")
                              .arg(p.FIELD.name(), p.TEXT.name()));
    layout->addWidget(query_);
}

void GenreSelectorDialog::build_lists(QVBoxLayout* layout)
{
    const Palette& p = services_.palette();
    const QString list_style =
        QStringLiteral(
            "QListWidget { background: %1; color: %2; border: none; outline: none; padding: 5px; }"
            "QListWidget::item { padding: 2px 0px; border: none; }"
            "QListWidget::item:selected { background: %3; color: %2; }")
            .arg(p.FIELD.name(), p.TEXT.name(), p.HOVER.name());
    auto make_list = [&](const char* name) {
        auto* list = new QListWidget(this);
        list->setObjectName(name);
        list->setFont(ui_font(11));
        list->setFrameShape(QFrame::NoFrame);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setStyleSheet(list_style);
        list->verticalScrollBar()->setStyleSheet(page_scrollbar_style(p, p.FIELD));
        return list;
    };
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(20);  // 10 on each side of the gap
    grid->setVerticalSpacing(7);
    for (const auto& [text, column] : {std::pair{"Categories", 0}, std::pair{"Genres / subgenres", 1}}) {
        auto* header = new LocalizedLabel(text, this);
        paint(header, p.PANEL, p.MUTED);
        header->setFont(ui_font(10, true));
        grid->addWidget(header, 0, column);
    }
    category_list_ = make_list("genre_categories");
    category_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    genre_list_ = make_list("genre_genres");
    genre_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->addWidget(category_list_, 1, 0);
    grid->addWidget(genre_list_, 1, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setRowStretch(1, 1);
    layout->addLayout(grid, 1);
}

void GenreSelectorDialog::build_footer(QVBoxLayout* layout)
{
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(0, 0, 0, 0);
    footer->addStretch(1);
    QFrame* use = nav_.action(this, "Use selected genre", [this] { choose(); }, true);
    use->setObjectName("genre_use");
    footer->addWidget(use);
    layout->addLayout(footer);
}

void GenreSelectorDialog::connect_signals()
{
    connect(category_list_, &QListWidget::itemSelectionChanged, this, [this] {
        if (!redrawing_)
            select_family();
    });
    connect(genre_list_, &QListWidget::itemDoubleClicked, this, [this] { choose(); });
    genre_list_->installEventFilter(this);
    connect(query_, &QLineEdit::textChanged, this, [this] { redraw_categories(); });
}

bool GenreSelectorDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == genre_list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GenreSelectorDialog::redraw_categories()
{
    const QString term = genre_search_term(query_->text());
    redrawing_ = true;
    displayed_families.clear();
    category_list_->clear();
    for (const QString& family : families) {
        bool listed = false;
        if (family == QLatin1String(UNKNOWN)) {
            listed = genre_search_term(family).contains(term);
        } else {
            listed = term.isEmpty() || genre_search_term(family).contains(term);
            for (const auto& [name, range] : bpm_genres::RANGES) {
                if (listed)
                    break;
                listed = text_of(range.family) == family && genre_search_term(text_of(name)).contains(term);
            }
        }
        if (!listed)
            continue;
        displayed_families << family;
        category_list_->addItem(services_.tr(family));
    }
    if (displayed_families.isEmpty()) {
        selected_family.clear();
        redrawing_ = false;
        update_genres();
        return;
    }
    if (!displayed_families.contains(selected_family))
        selected_family = displayed_families.first();
    const int row = static_cast<int>(displayed_families.indexOf(selected_family));
    category_list_->setCurrentRow(row);
    category_list_->scrollToItem(category_list_->item(row));
    redrawing_ = false;
    update_genres();
}

void GenreSelectorDialog::select_family()
{
    const int row = category_list_->currentRow();
    const QList<QListWidgetItem*> chosen = category_list_->selectedItems();
    if (chosen.isEmpty() || row < 0 || row >= displayed_families.size())
        return;
    selected_family = displayed_families.at(row);
    update_genres();
}

void GenreSelectorDialog::update_genres()
{
    genre_list_->clear();
    displayed_genres.clear();
    const QString term = genre_search_term(query_->text());
    if (selected_family == QLatin1String(UNKNOWN)) {
        if (genre_search_term(selected_family).contains(term))
            displayed_genres << selected_family;
    } else if (!selected_family.isEmpty()) {
        const bool family_matches = genre_search_term(selected_family).contains(term);
        std::vector<std::pair<QString, QString>> names;  // folded, name
        for (const auto& [name, range] : bpm_genres::RANGES) {
            if (text_of(range.family) != selected_family)
                continue;
            const QString genre = text_of(name);
            const QString folded = genre_search_term(genre);
            if (term.isEmpty() || family_matches || folded.contains(term))
                names.emplace_back(folded, genre);
        }
        std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : names)
            displayed_genres << entry.second;
    }
    for (const QString& genre : displayed_genres)
        genre_list_->addItem(genre);  // genre names are shown as they are
    if (displayed_genres.isEmpty())
        return;
    const int found = static_cast<int>(displayed_genres.indexOf(state_.analyzer_genre));
    const int row = found >= 0 ? found : 0;
    genre_list_->setCurrentRow(row);
    genre_list_->scrollToItem(genre_list_->item(row));
}

void GenreSelectorDialog::choose()
{
    const int row = genre_list_->currentRow();
    if (genre_list_->selectedItems().isEmpty() || row < 0 || row >= displayed_genres.size())
        return;
    AnalyzerState& state = state_;
    Navigator& nav = nav_;
    state.analyzer_genre = displayed_genres.at(row);
    close();  // deleted later; nothing of the dialog is used after this
    // The page shown now, whichever visit opened this selector; none when the user is
    // elsewhere (the next visit starts over from "Unknown / Other").
    if (AnalyzerPage* page = nav.page<AnalyzerPage>())
        page->refresh_genre_status();
}
