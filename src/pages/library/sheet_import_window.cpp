#include "pages/library/sheet_import_window.h"

#include "app/app_services.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "app/sheet_progress.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The preview's rows: line, artist, title, position or release, status.
class SheetRowsModel : public QAbstractTableModel {
public:
    SheetRowsModel(QObject* parent, AppServices& services, const sheet::Preview& preview)
        : QAbstractTableModel(parent), services_(services), preview_(preview)
    {
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(preview_.rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }
    // The preview it shows was replaced.
    void refresh()
    {
        beginResetModel();
        endResetModel();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        const bool own = preview_.layout == sheet::Layout::Own;
        switch (section) {
        case 0:
            return services_.tr("Line");
        case 1:
            return services_.tr("Artist");
        case 2:
            return services_.tr(own ? "Title" : "Album");
        case 3:
            return services_.tr(own ? "Position" : "Release");
        default:
            return services_.tr("Status");
        }
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const sheet::PreviewRow& row = preview_.rows[static_cast<std::size_t>(index.row())];
        if (role == Qt::ForegroundRole && index.column() == 4) {
            const Palette& p = services_.palette();
            return row.status == sheet::RowStatus::Refused   ? p.RED
                   : row.status == sheet::RowStatus::InLibrary ? p.MUTED
                                                               : p.TEXT;
        }
        if (role == Qt::ToolTipRole && index.column() == 4 && row.status == sheet::RowStatus::Refused)
            return sheet::problem_text(services_.translator(), row.problem);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return QString::number(row.line);
        case 1:
            return row.artist;
        case 2:
            return row.title;
        case 3:
            return row.detail;
        default:
            break;
        }
        switch (row.status) {
        case sheet::RowStatus::New:
            return services_.tr("new");
        case sheet::RowStatus::InLibrary:
            return services_.tr("in library");
        case sheet::RowStatus::Refused:
            return services_.tr("refused: {reason}")
                .replace(QStringLiteral("{reason}"), sheet::problem_text(services_.translator(), row.problem));
        }
        return {};
    }

private:
    AppServices& services_;
    const sheet::Preview& preview_;
};

}  // namespace

SheetImportWindow::SheetImportWindow(AppServices& services, Navigator& nav)
    : QDialog(nav.main_window(), Qt::Window), services_(services), nav_(nav)
{
    setObjectName("sheet_import_window");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(services.tr("Import a CSV file"));
    const Palette& colours = services_.palette();
    paint(this, colours.BG, colours.TEXT);
    resize(1000, 600);
    setMinimumSize(720, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build_heading(column);
    build_table(column);
    build_footer(column);
}

SheetImportWindow::SheetImportWindow(AppServices& services, Navigator& nav, sheet::Preview preview)
    : SheetImportWindow(services, nav)
{
    show_preview(std::move(preview));
}

SheetImportWindow::SheetImportWindow(AppServices& services, Navigator& nav, const QString& path, sheet::StepHook hook)
    : SheetImportWindow(services, nav)
{
    preview_.path = path;
    hint_->setText(QFileInfo(path).fileName());
    reading_ = true;
    table_->hide();
    summary_->hide();
    progress_->show();
    sheet::PreviewJob job;
    job.database = services.paths().DB_PATH;
    job.file = path;
    job.progress = [this](std::int64_t done, std::int64_t total) { progress_->show_progress(done, total); };
    job.done = [this](sheet::Preview preview) { show_preview(std::move(preview)); };
    job.failed = [this](const QString& reason) { show_failure(reason); };
    check_hook_ = hook;
    job.hook = std::move(hook);
    // What the job posts runs only while this window exists.
    stop_ = sheet::start_preview(services.jobs(), this, std::move(job));
}

SheetImportWindow::~SheetImportWindow()
{
    stop_.request_stop();
}

void SheetImportWindow::show_preview(sheet::Preview preview)
{
    reading_ = false;
    preview_ = std::move(preview);
    progress_->hide();
    static_cast<SheetRowsModel*>(table_->model())->refresh();
    QString hint = QFileInfo(preview_.path).fileName();
    if (preview_.file_problem.empty())
        hint += QStringLiteral(" · ")
                + services_.tr(preview_.layout == sheet::Layout::Own
                                   ? "This program's export: the new tracks are added with their keys, locations and "
                                     "crates. Nothing is stored before you press the button below."
                                   : "A Discogs collection export: the new releases go to the collection import, which "
                                     "fetches them from Discogs at its pace. Nothing is stored before you press the "
                                     "button below.");
    hint_->setText(hint);
    if (preview_.file_problem.empty()) {
        message_->hide();
        table_->show();
        summary_->setText(summary_text());
        summary_->show();
    } else {
        table_->hide();
        summary_->hide();
        message_->setText(services_.tr("Nothing can be imported from this file: {reason}")
                              .replace(QStringLiteral("{reason}"),
                                       sheet::problem_text(services_.translator(), preview_.file_problem)));
        message_->show();
    }
    const QString label = preview_.file_problem.empty()
                              ? services_.tr(preview_.layout == sheet::Layout::Own ? "Add {count} new tracks"
                                                                                   : "Queue {count} new releases")
                                    .replace(QStringLiteral("{count}"), QString::number(preview_.fresh))
                              : services_.tr("Import");
    delete confirm_;
    confirm_ = nav_.action(this, label, [this] { confirm(); }, true);
    confirm_->setObjectName("sheet_import_confirm");
    confirm_->setEnabled(preview_.file_problem.empty() && preview_.fresh > 0);
    buttons_->insertWidget(0, confirm_);
}

void SheetImportWindow::show_failure(const QString& reason)
{
    reading_ = false;
    progress_->hide();
    table_->hide();
    summary_->hide();
    message_->setText(services_.tr("Could not read the library: {reason}")
                          .replace(QStringLiteral("{reason}"), services_.tr(reason)));
    message_->show();
}

void SheetImportWindow::build_heading(QVBoxLayout* column)
{
    const Palette& colours = services_.palette();
    auto* heading = new LocalizedLabel("Import a CSV file", this);
    heading->setObjectName("sheet_import_heading");
    paint(heading, colours.BG, colours.TEXT);
    heading->setFont(ui_font(17, true));
    heading->setContentsMargins(20, 20, 20, 5);
    column->addWidget(heading);
    auto* line = plain_text_label(this, colours, colours.MUTED, ui_font(11), "sheet_import_hint");
    line->setContentsMargins(20, 0, 20, 12);
    column->addWidget(line);
    hint_ = line;
}

void SheetImportWindow::build_table(QVBoxLayout* column)
{
    table_ = new QTableView(this);
    table_->setObjectName("sheet_import_table");
    table_->setModel(new SheetRowsModel(table_, services_, preview_));
    style_list_table(table_, services_.palette(), 26, true);
    const int widths[] = {60, 220, 260, 110};
    for (int c = 0; c < 4; ++c)
        table_->horizontalHeader()->resizeSection(c, widths[c]);
    table_->horizontalHeader()->setStretchLastSection(true);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(20, 0, 20, 0);
    // While the file is read, its progress stands where the rows come.
    progress_ = new SheetProgressLine(this, services_, nav_, "Reading the file… {percent} %", [this] { close(); });
    progress_->hide();
    row->addWidget(progress_, 0, Qt::AlignTop);
    row->addWidget(table_);
    // A file refused whole says why where its rows would be.
    const Palette& colours = services_.palette();
    message_ = plain_text_label(this, colours, colours.RED, ui_font(12, true), "sheet_import_message");
    message_->setContentsMargins(0, 8, 0, 0);
    row->addWidget(message_);
    column->addLayout(row, 1);
    message_->hide();
}

QString SheetImportWindow::summary_text() const
{
    QString text = services_.tr("{total} rows: {new} new, {held} already in your library, {refused} refused.")
                       .replace(QStringLiteral("{total}"), QString::number(preview_.total))
                       .replace(QStringLiteral("{new}"), QString::number(preview_.fresh))
                       .replace(QStringLiteral("{held}"), QString::number(preview_.in_library))
                       .replace(QStringLiteral("{refused}"), QString::number(preview_.refused));
    if (static_cast<std::int64_t>(preview_.rows.size()) < preview_.total)
        text += QLatin1Char(' ')
                + services_.tr("The list shows the first {count} rows.")
                      .replace(QStringLiteral("{count}"), QString::number(preview_.rows.size()));
    return text;
}

void SheetImportWindow::build_footer(QVBoxLayout* column)
{
    const Palette& colours = services_.palette();
    auto* info = new QVBoxLayout();
    info->setContentsMargins(20, 10, 20, 0);
    info->setSpacing(6);
    summary_ = plain_text_label(this, colours, colours.MUTED, ui_font(11), "sheet_import_summary");
    info->addWidget(summary_);
    column->addLayout(info);

    auto* buttons = new QHBoxLayout();
    buttons_ = buttons;
    buttons->setContentsMargins(20, 14, 20, 18);
    buttons->setSpacing(10);
    // Off until the file is read.
    confirm_ = nav_.action(this, services_.tr("Import"), [this] { confirm(); }, true);
    confirm_->setObjectName("sheet_import_confirm");
    confirm_->setEnabled(false);
    buttons->addWidget(confirm_);
    buttons->addStretch(1);
    QFrame* close_button = nav_.action(this, "Close", [this] { close(); });
    close_button->setObjectName("sheet_import_close");
    buttons->addWidget(close_button);
    column->addLayout(buttons);
}

void SheetImportWindow::confirm()
{
    if (reading_ || !preview_.file_problem.empty() || preview_.fresh == 0)
        return;
    const QString title = services_.tr("Import a CSV file");
    if (preview_.layout == sheet::Layout::Discogs) {
        if (!nav_.import_listed_releases(preview_.releases)) {
            services_.dialogs().message(this, MessageKind::Warning, title,
                                        services_.tr("A collection import is running: wait until it ends or stop it, "
                                                     "then try again."));
            return;
        }
        close();
        return;
    }
    // The file is read again on a job; the rows it gives are stored here, in one transaction.
    reading_ = true;
    confirm_->setEnabled(false);
    table_->hide();
    summary_->hide();
    progress_->restart("Checking the file again… {percent} %");
    progress_->show();
    sheet::NewRowsJob job;
    job.database = services_.paths().DB_PATH;
    job.preview = preview_;
    job.preview.rows.clear();  // the job needs the file's figures, not the listed rows
    job.progress = [this](std::int64_t done, std::int64_t total) { progress_->show_progress(done, total); };
    job.done = [this](const sheet::NewRows& rows) { store(rows); };
    job.refused = [this](const sheet::ProblemInfo& problem) {
        told(MessageKind::Error, sheet::problem_text(services_.translator(), problem));
        confirm_->setEnabled(false);  // the preview no longer tells what the file holds
    };
    job.failed = [this](const QString& reason) {
        told(MessageKind::Error, services_.tr("Nothing was stored: {reason}")
                                     .replace(QStringLiteral("{reason}"), services_.tr(reason)));
    };
    job.hook = check_hook_;
    stop_ = sheet::start_new_rows(services_.jobs(), this, std::move(job));
}

void SheetImportWindow::store(const sheet::NewRows& rows)
{
    const QString title = services_.tr("Import a CSV file");
    std::vector<std::int64_t> ids;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ids = sheet::store_rows(rows, services_.collection().tracks());
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        // The transaction was rolled back: nothing of the file is stored.
        told(MessageKind::Error, services_.tr("Nothing was stored: {reason}")
                                     .replace(QStringLiteral("{reason}"), services_.tr(QString::fromUtf8(e.what()))));
        return;
    }
    QApplication::restoreOverrideCursor();
    reading_ = false;
    services_.dialogs().message(this, MessageKind::Info, title,
                                services_.tr("Tracks added to your library: {count}.")
                                    .replace(QStringLiteral("{count}"), QString::number(ids.size())));
    if (nav_.section() == QLatin1String("library"))
        nav_.show_library();
    close();
}

// A failed confirm: said, and the preview shown again as it was.
void SheetImportWindow::told(MessageKind kind, const QString& text)
{
    reading_ = false;
    progress_->hide();
    table_->show();
    summary_->show();
    confirm_->setEnabled(preview_.file_problem.empty() && preview_.fresh > 0);
    services_.dialogs().message(this, kind, services_.tr("Import a CSV file"), text);
}

void open_sheet_import(AppServices& services, Navigator& nav)
{
    const std::optional<QString> path = services.dialogs().open_file(
        nav.main_window(), services.tr("Import a CSV file"), services.tr("CSV files (*.csv);;All files (*)"));
    if (!path || path->isEmpty())
        return;
    auto* window = new SheetImportWindow(services, nav, *path);
    window->show();
}
