#include "pages/add_vinyl/collection_window.h"

#include "app/action_button.h"
#include "app/app_services.h"
#include "app/collection_import.h"
#include "app/form_widgets.h"
#include "pages/add_vinyl/collection_rows_model.h"
#include "pages/add_vinyl/collection_texts.h"
#include "app/i18n/localized_label.h"
#include "app/navigator.h"
#include "app/palette.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

const QString DOT = QString::fromUtf8("  ·  ");

// Plain digits without group separators; taking long long lets int counts and wider ones share one
// overload.
QString number(long long n)
{
    return QString::number(n);
}

// Sets a button's caption to a text already translated.
void set_caption(QFrame* button, const QString& text)
{
    // A frame that is not an ActionButton is left alone. The qualified call runs QLabel's own
    // setText, so a text already translated does not go through the label class's version of it.
    if (auto* action = dynamic_cast<ActionButton*>(button))
        action->label()->QLabel::setText(text);
}

// Discogs' own folders: every release, and the releases in no folder of the user's.
bool is_default_folder(const CollectionFolder& folder)
{
    return folder.id == 0 || folder.id == 1;
}

}  // namespace

CollectionWindow::CollectionWindow(AppServices& services, Navigator& nav, CollectionImport& run)
    : QDialog(nav.main_window(), Qt::Window), services_(services), nav_(nav), run_(run)
{
    setObjectName("collection_window");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(services.tr("Import Discogs Collection"));
    const Palette& colours = services_.palette();
    paint(this, colours.BG, colours.TEXT);
    resize(1050, 600);
    setMinimumSize(760, 430);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build_heading(column);
    build_folder_row(column);
    build_table(column);
    build_progress(column);
    build_buttons(column);

    connect(&run, &CollectionImport::changed, this, [this] { refresh(); });
    refresh();
}

void CollectionWindow::build_heading(QVBoxLayout* column)
{
    const Palette& colours = services_.palette();
    auto* heading = new LocalizedLabel("Import your Discogs collection", this);
    heading->setObjectName("collection_heading");
    paint(heading, colours.BG, colours.TEXT);
    heading->setFont(ui_font(17, true));
    heading->setContentsMargins(20, 20, 20, 5);
    column->addWidget(heading);
    auto* hint = new LocalizedLabel(
        "Every release not yet in your library is imported with its tracks, as Save Vinyl would store it. "
        "BPM stays empty.",
        this);
    hint->setObjectName("collection_hint");
    paint(hint, colours.BG, colours.MUTED);
    hint->setFont(ui_font(11));
    hint->setWordWrap(true);
    hint->setContentsMargins(20, 0, 20, 12);
    column->addWidget(hint);
}

// The folder choice, shown when the user keeps folders of their own.
void CollectionWindow::build_folder_row(QVBoxLayout* column)
{
    const Palette& colours = services_.palette();
    folder_row_ = new QWidget(this);
    paint_background(folder_row_, colours.BG);
    auto* row = new QHBoxLayout(folder_row_);
    row->setContentsMargins(20, 0, 20, 10);
    row->setSpacing(10);
    auto* caption = new LocalizedLabel("Folder", folder_row_);
    paint(caption, colours.BG, colours.MUTED);
    caption->setFont(ui_font(11, true));
    row->addWidget(caption);
    folder_choice_ = new QComboBox(folder_row_);
    folder_choice_->setObjectName("collection_folder");
    folder_choice_->setFont(ui_font(11));
    folder_choice_->setMinimumWidth(260);
    folder_choice_->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; padding: 4px 10px; }"
                       "QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: %4;"
                       " selection-color: %2; border: 1px solid %3; }")
            .arg(colours.FIELD.name(), colours.TEXT.name(), colours.BORDER.name(), colours.HOVER.name()));
    connect(folder_choice_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const qlonglong id = folder_choice_->itemData(index).toLongLong();
        if (!run_.running() && id != run_.folder_id())
            run_.start_listing(id);
    });
    row->addWidget(folder_choice_);
    row->addStretch(1);
    folder_row_->hide();
    column->addWidget(folder_row_);
}

// The listing, one release a row.
void CollectionWindow::build_table(QVBoxLayout* column)
{
    const Palette& colours = services_.palette();
    table_ = new QTableView(this);
    table_->setObjectName("collection_table");
    table_->setModel(new CollectionRowsModel(run_, services_, table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setAttribute(Qt::WA_MacShowFocusRect, false);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setFont(ui_font(11));
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(26);
    QHeaderView* head = table_->horizontalHeader();
    head->setFont(ui_font(10, true));
    head->setHighlightSections(false);
    head->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    head->setMinimumSectionSize(40);
    head->setStretchLastSection(true);
    const int widths[] = {190, 230, 56, 170, 180};
    for (int c = 0; c < CollectionRowsModel::Status; ++c)
        head->resizeSection(c, widths[c]);
    const QString selected = services_.theme() == QLatin1String("light") ? "#f5cbd0" : "#4c2730";
    table_->setStyleSheet(
        QStringLiteral("QTableView { background: %1; color: %2; border: none; outline: 0; }"
                       "QTableView::item { padding: 0 6px; border: none; }"
                       "QTableView::item:selected { background: %3; color: %2; }"
                       "QHeaderView::section { background: %4; color: %5; border: none;"
                       " border-bottom: 1px solid %6; padding: 6px 9px; }")
            .arg(colours.FIELD.name(), colours.TEXT.name(), selected, colours.PANEL.name(), colours.MUTED.name(),
                 colours.BORDER.name()));
    table_->verticalScrollBar()->setStyleSheet(page_scrollbar_style(colours, colours.FIELD));
    auto* table_row = new QHBoxLayout();
    table_row->setContentsMargins(20, 0, 20, 0);
    table_row->addWidget(table_);
    column->addLayout(table_row, 1);
}

// The summary, the progress of a listing or an import, and the run's message.
void CollectionWindow::build_progress(QVBoxLayout* column)
{
    const Palette& colours = services_.palette();
    auto* info = new QVBoxLayout();
    info->setContentsMargins(20, 10, 20, 0);
    info->setSpacing(6);
    summary_ = plain_text_label(this, colours, colours.MUTED, ui_font(11), "collection_summary");
    info->addWidget(summary_);
    progress_box_ = new QWidget(this);
    paint_background(progress_box_, colours.BG);
    auto* box = new QVBoxLayout(progress_box_);
    box->setContentsMargins(0, 2, 0, 0);
    box->setSpacing(6);
    progress_ = new QProgressBar(progress_box_);
    progress_->setObjectName("collection_progress");
    progress_->setTextVisible(false);
    progress_->setFixedHeight(8);
    progress_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: 1px solid %2; }"
                                            "QProgressBar::chunk { background: %3; }")
                                 .arg(colours.FIELD.name(), colours.BORDER.name(), colours.RED.name()));
    box->addWidget(progress_);
    progress_line_ = plain_text_label(progress_box_, colours, colours.TEXT, ui_font(11, true), "collection_progress_line");
    box->addWidget(progress_line_);
    current_line_ = plain_text_label(progress_box_, colours, colours.MUTED, ui_font(10), "collection_current");
    box->addWidget(current_line_);
    info->addWidget(progress_box_);
    message_ = plain_text_label(this, colours, colours.MUTED, ui_font(11), "collection_message");
    info->addWidget(message_);
    column->addLayout(info);
}

// The run's controls at the left, Close at the far right.
void CollectionWindow::build_buttons(QVBoxLayout* column)
{
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(20, 14, 20, 18);
    buttons->setSpacing(10);
    import_ = nav_.action(this, "Import", [this] { run_.import_new(); }, true);
    import_->setObjectName("collection_import");
    buttons->addWidget(import_);
    pause_ = nav_.action(this, "Pause", [this] {
        if (run_.phase() == CollectionImport::Phase::Paused)
            run_.resume();
        else
            run_.pause();
    });
    pause_->setObjectName("collection_pause");
    buttons->addWidget(pause_);
    stop_ = nav_.action(this, "Stop", [this] { run_.stop(); });
    stop_->setObjectName("collection_stop");
    buttons->addWidget(stop_);
    reload_ = nav_.action(this, "Reload List", [this] { run_.start_listing(run_.folder_id()); });
    reload_->setObjectName("collection_reload");
    buttons->addWidget(reload_);
    buttons->addStretch(1);
    close_ = nav_.action(this, "Close", [this] { close(); });
    close_->setObjectName("collection_close");
    buttons->addWidget(close_);
    column->addLayout(buttons);
}

void CollectionWindow::refresh_folders()
{
    const std::vector<CollectionFolder>& folders = run_.folders();
    bool own = false;
    QString shown;
    for (const CollectionFolder& f : folders) {
        own = own || !is_default_folder(f);
        shown += QString::number(f.id) + ":" + QString::fromStdString(f.name) + ":" + QString::number(f.count) + "\n";
    }
    folder_row_->setVisible(own);
    if (shown != folders_shown_) {
        folders_shown_ = shown;
        const QSignalBlocker quiet(folder_choice_);
        folder_choice_->clear();
        for (const CollectionFolder& f : folders) {
            QString name = QString::fromStdString(f.name);
            if (f.id == 0)
                name = services_.tr("All releases");
            else if (f.id == 1)
                name = services_.tr("Uncategorized");
            folder_choice_->addItem(
                fill_template(services_.tr("{folder} ({count})"), {{"folder", name}, {"count", number(f.count)}}),
                QVariant::fromValue<qlonglong>(f.id));
        }
    }
    const int at = folder_choice_->findData(QVariant::fromValue<qlonglong>(run_.folder_id()));
    if (at >= 0 && at != folder_choice_->currentIndex()) {
        const QSignalBlocker quiet(folder_choice_);
        folder_choice_->setCurrentIndex(at);
    }
    folder_choice_->setEnabled(!run_.busy());
}

QString CollectionWindow::summary_text() const
{
    const CollectionImport::Counts c = run_.counts();
    return fill_template(
        services_.tr(
            "Releases: {releases}  ·  new: {new}  ·  in library: {library}  ·  time at the Discogs pace: {time}"),
        {{"releases", number(c.releases)},
         {"new", number(c.fresh)},
         {"library", number(c.in_library)},
         {"time", CollectionTexts(services_).duration(run_.estimate(c.fresh))}});
}

QString CollectionWindow::finished_text() const
{
    const CollectionImport::Counts c = run_.counts();
    const char* head = run_.phase() == CollectionImport::Phase::Finished
                           ? "Import finished. Imported: {imported} (tracks: {tracks})  ·  skipped: {skipped}  ·  "
                             "failed: {failed}"
                           : "Import stopped. Imported: {imported} (tracks: {tracks})  ·  skipped: {skipped}  ·  "
                             "failed: {failed}  ·  still new: {new}";
    return fill_template(services_.tr(head), {{"imported", number(c.imported)},
                                              {"tracks", number(c.tracks)},
                                              {"skipped", number(c.skipped)},
                                              {"failed", number(c.failed)},
                                              {"new", number(c.fresh)}});
}

void CollectionWindow::refresh()
{
    using Phase = CollectionImport::Phase;
    const Phase phase = run_.phase();
    const CollectionImport::Counts c = run_.counts();
    refresh_folders();

    // Summary line.
    if (phase == Phase::Listing) {
        summary_->setText(
            run_.listing_pages() > 0
                ? fill_template(services_.tr(QString::fromUtf8("Reading your collection: page {page} of {pages}…")),
                                {{"page", number(run_.listing_page())}, {"pages", number(run_.listing_pages())}})
                : services_.tr(QString::fromUtf8("Reading your collection…")));
    } else if (!run_.rows().empty() || phase == Phase::Listed) {
        summary_->setText(summary_text());
    } else {
        summary_->clear();
    }
    summary_->setVisible(!summary_->text().isEmpty());

    // Progress.
    const bool ended = (phase == Phase::Finished || phase == Phase::Stopped) && run_.run_total() > 0;
    if (phase == Phase::Listing) {
        progress_box_->setVisible(true);
        progress_->setRange(0, std::max(1, run_.listing_pages()));
        progress_->setValue(run_.listing_page());
        progress_line_->hide();
        current_line_->hide();
    } else if (run_.running() || ended) {
        progress_box_->setVisible(true);
        progress_->setRange(0, std::max(1, run_.run_total()));
        progress_->setValue(run_.run_done());
        progress_line_->show();
        if (ended) {
            progress_line_->setText(finished_text());
            // The rows counted as failed, grouped by reason.
            // In the order of their English words, whatever the window's language.
            std::map<std::string, std::pair<CollectionProblem, int>> reasons;
            for (const CollectionImport::Row& row : run_.rows())
                if (CollectionImport::tally_of(row.status) == CollectionImport::Tally::Failed) {
                    auto& [problem, count] = reasons[row.problem.english()];
                    problem = row.problem;
                    ++count;
                }
            QStringList parts;
            for (const auto& [english, reason] : reasons)
                parts << CollectionTexts(services_).problem(reason.first) + ": " + number(reason.second);
            current_line_->setText(parts.isEmpty() ? QString()
                                                   : fill_template(services_.tr("Failed or unusable: {reasons}"),
                                                                   {{"reasons", parts.join(DOT)}}));
        } else {
            const int left = run_.run_total() - run_.run_done();
            progress_line_->setText(fill_template(services_.tr("{done} of {total} releases  ·  time left: {time}"),
                                                  {{"done", number(run_.run_done())},
                                                   {"total", number(run_.run_total())},
                                                   {"time", CollectionTexts(services_).duration(run_.estimate(left))}}));
            const int current = run_.current_row();
            if (phase == Phase::Paused)
                current_line_->setText(services_.tr("Paused"));
            else if (current >= 0)
                current_line_->setText(fill_template(
                    services_.tr("Importing: {release}"),
                    {{"release", CollectionTexts(services_).release_name(run_.rows()[static_cast<std::size_t>(current)]).left(300)}}));
            else
                current_line_->setText(services_.tr(QString::fromUtf8("Waiting for the next release…")));
        }
        current_line_->setVisible(!current_line_->text().isEmpty());
    } else {
        progress_box_->setVisible(false);
    }

    // Message.
    const QString message = CollectionTexts(services_).message(run_.message());
    const Palette& colours = services_.palette();
    paint(message_, colours.BG,
          run_.message_kind() == CollectionImport::MessageKind::Error ? colours.RED : colours.MUTED);
    message_->setText(message);
    message_->setVisible(!message.isEmpty());

    // Buttons.
    const bool can_import = (phase == Phase::Listed || phase == Phase::Stopped || phase == Phase::Finished) &&
                            c.fresh > 0;
    import_->setVisible(can_import);
    if (can_import)
        set_caption(import_, c.fresh == 1 ? services_.tr("Import 1 new release")
                                          : fill_template(services_.tr("Import {count} new releases"),
                                                          {{"count", number(c.fresh)}}));
    pause_->setVisible(run_.running());
    set_caption(pause_, services_.tr(phase == Phase::Paused ? "Resume" : "Pause"));
    stop_->setVisible(run_.busy());
    reload_->setVisible(!run_.busy() && phase != Phase::Idle);
}
