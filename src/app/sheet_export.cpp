#include "app/sheet_export.h"

#include "app/app_services.h"
#include "app/collection_sheet.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "app/sheet_progress.h"

#include <QCloseEvent>
#include <QDialog>
#include <QVBoxLayout>

namespace {

// The export's progress over the main window. Closing it stops the export; deleted on close.
class SheetExportWindow : public QDialog {
public:
    SheetExportWindow(AppServices& services, Navigator& nav, sheet::ExportJob job)
        : QDialog(nav.main_window(), Qt::Dialog), services_(services)
    {
        setObjectName("sheet_export_window");
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowModality(Qt::ApplicationModal);
        caption_ = services.tr("Export as CSV");
        setWindowTitle(caption_);
        const Palette& colours = services.palette();
        paint(this, colours.BG, colours.TEXT);
        setMinimumWidth(460);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 18, 20, 18);
        progress_ = new SheetProgressLine(this, services, nav, "Writing the file… {percent} %", [this] { close(); });
        column->addWidget(progress_);
        const QString file = job.file;
        job.progress = [this](std::int64_t done, std::int64_t total) { progress_->show_progress(done, total); };
        job.done = [this, file](int rows) {
            finish(MessageKind::Info, services_.tr("Tracks written to {file}: {count}.")
                                          .replace(QStringLiteral("{count}"), QString::number(rows))
                                          .replace(QStringLiteral("{file}"), file));
        };
        job.refused = [this](const sheet::ProblemInfo& problem) {
            finish(MessageKind::Error, sheet::problem_text(services_.translator(), problem));
        };
        job.failed = [this](const QString& reason) {
            finish(MessageKind::Error, services_.tr("Could not read the library: {reason}")
                                           .replace(QStringLiteral("{reason}"), services_.tr(reason)));
        };
        stop_ = sheet::start_export(services.jobs(), this, std::move(job));
    }
    ~SheetExportWindow() override { stop_.request_stop(); }

private:
    // The outcome told over the main window, once this one is gone.
    void finish(MessageKind kind, const QString& text)
    {
        QWidget* owner = parentWidget();
        AppServices& services = services_;
        const QString caption = caption_;
        close();
        services.dialogs().message(owner, kind, caption, text);
    }

    AppServices& services_;
    QString caption_;
    SheetProgressLine* progress_ = nullptr;
    StopToken stop_;
};

}  // namespace

bool export_sheet(AppServices& services, Navigator& nav, const std::vector<std::int64_t>& track_ids,
                  const QString& title, sheet::StepHook hook)
{
    const QString caption = services.tr("Export as CSV");
    const std::optional<QString> path = services.dialogs().save_file(nav.main_window(), caption,
                                                                     sheet::csv_file_name(title),
                                                                     services.tr("CSV files (*.csv)"));
    if (!path || path->isEmpty())
        return false;
    sheet::ExportJob job;
    job.database = services.paths().DB_PATH;
    job.track_ids = track_ids;
    job.file = *path;
    job.hook = std::move(hook);
    auto* window = new SheetExportWindow(services, nav, std::move(job));
    window->show();
    return true;
}
