#include "app/print_output.h"

#include "app/action_button.h"
#include "app/app_services.h"
#include "app/form_widgets.h"
#include "app/palette.h"
#include "platform/background_jobs.h"
#include "platform/dialogs.h"
#include "print/print_document.h"
#include "print/printing.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

enum class OutputEnd { Written, Stopped, Failed };

struct OutputOutcome {
    OutputEnd end = OutputEnd::Failed;
    QString reason;          // when failed
    bool withdrawn = true;   // when a print job was stopped: false when the system kept it
};

QString grouped_number(const AppServices& services, int n)
{
    const QLocale locale = services.language() == QLatin1String("hu") ? QLocale(QLocale::Hungarian, QLocale::Hungary)
                                                                      : QLocale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(n);
}

// The progress of one file or print job, over the window that sent it: a line that
// tells the page being written, a bar, and Cancel. It is the job's receiver: when it
// goes (with its owner, or the application) the job is stopped and what it posts is
// dropped. Shown only once the output takes longer than PROGRESS_DELAY.
class OutputProgressDialog : public QDialog {
public:
    OutputProgressDialog(AppServices& services, QWidget* owner, const QString& title, StopToken stop, SendDone done)
        : QDialog(owner), services_(services), stop_(std::move(stop)), done_(std::move(done))
    {
        setObjectName("output_progress");
        setWindowTitle(title);
        setWindowModality(Qt::WindowModal);
        const Palette& p = services_.palette();
        paint(this, p.BG, p.TEXT);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(18, 18, 18, 18);
        column->setSpacing(12);
        line_ = colored_label(this, QString(), p.BG, p.TEXT, ui_font(11));
        line_->setObjectName("output_progress_line");
        line_->setMinimumWidth(340);
        line_->setText(services_.tr("Laying out the pages…"));
        column->addWidget(line_);
        bar_ = new QProgressBar(this);
        bar_->setObjectName("output_progress_bar");
        bar_->setTextVisible(false);
        bar_->setFixedHeight(8);
        bar_->setRange(0, 0);
        bar_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 4px; }"
                                           "QProgressBar::chunk { background: %2; border-radius: 4px; }")
                                .arg(p.FIELD.name(), p.RED.name()));
        column->addWidget(bar_);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        cancel_ = new ActionButton(this, "Cancel", [this] { cancel(); }, p.FIELD, p.HOVER, p.TEXT, p);
        cancel_->setObjectName("output_progress_cancel");
        buttons->addWidget(cancel_);
        column->addLayout(buttons);
        QTimer::singleShot(PROGRESS_DELAY, this, [this] {
            if (!finished_) {
                show();
            }
        });
    }

    ~OutputProgressDialog() override
    {
        // Gone before the job ended (its window closed): the job stops between two pages
        // and leaves no file.
        stop_.request_stop();
    }

    // Escape and the window's close button cancel as the button does.
    void reject() override { cancel(); }

    void show_page(int page, int pages)
    {
        if (stop_.stop_requested()) {
            return;
        }
        bar_->setRange(0, pages);
        bar_->setValue(page);
        line_->setText(services_.tr("Writing page {page} of {pages}…")
                           .replace(QLatin1String("{page}"), grouped_number(services_, page + 1))
                           .replace(QLatin1String("{pages}"), grouped_number(services_, pages)));
    }

    void finish(const OutputOutcome& outcome, bool pdf)
    {
        finished_ = true;
        hide();
        QWidget* owner = parentWidget();
        if (outcome.end == OutputEnd::Failed) {
            const QString text = pdf ? services_.tr("Could not write the PDF file: {reason}")
                                     : services_.tr("Could not print: {reason}");
            services_.dialogs().message(owner, MessageKind::Error, services_.tr("Print"),
                                        QString(text).replace(QLatin1String("{reason}"), outcome.reason));
        } else if (outcome.end == OutputEnd::Stopped && !pdf && !outcome.withdrawn) {
            services_.dialogs().message(owner, MessageKind::Warning, services_.tr("Print"),
                                        services_.tr("Printing was stopped, but the system could not withdraw the "
                                                     "job: the pages sent before may still print."));
        }
        const SendDone done = std::move(done_);
        deleteLater();
        if (done) {
            done(outcome.end == OutputEnd::Written);
        }
    }

private:
    void cancel()
    {
        if (finished_ || stop_.stop_requested()) {
            return;
        }
        stop_.request_stop();
        line_->setText(services_.tr("Stopping…"));
        cancel_->setEnabled(false);
    }

    AppServices& services_;
    StopToken stop_;
    SendDone done_;
    QLabel* line_ = nullptr;
    QProgressBar* bar_ = nullptr;
    ActionButton* cancel_ = nullptr;
    bool finished_ = false;
};

// Paints the document on a background job: to a PDF file at `path`, or to `job`.
void start_output(AppServices& services, QWidget* owner, std::shared_ptr<const print::PrintDocument> document,
                  const QString& path, std::shared_ptr<print::PrintJob> job, SendDone done)
{
    const bool pdf = job == nullptr;
    StopToken stop;
    auto* progress = new OutputProgressDialog(services, owner, pdf ? services.tr("Save as PDF") : services.tr("Print"),
                                              stop, std::move(done));
    services.jobs().start(progress, "morvel-print", stop,
                          [document = std::move(document), path, job = std::move(job), progress,
                           pdf](const JobContext& context) {
                              print::PaintProgress steps;
                              steps.next_page = [&context, progress](int page, int pages) {
                                  if (context.stop_requested()) {
                                      return false;
                                  }
                                  // Runs only while the dialog is there.
                                  context.post([progress, page, pages] { progress->show_page(page, pages); });
                                  return true;
                              };
                              OutputOutcome outcome;
                              try {
                                  bool complete = false;
                                  if (pdf) {
                                      complete = print::write_pdf(*document, path, steps);
                                  } else {
                                      steps.stopped = [&outcome, &job] { outcome.withdrawn = job->withdraw(); };
                                      complete = print::paint_document(*document, job->device(), steps);
                                      job->finish();
                                  }
                                  outcome.end = complete ? OutputEnd::Written : OutputEnd::Stopped;
                              } catch (const std::exception& e) {
                                  outcome.end = OutputEnd::Failed;
                                  outcome.reason = QString::fromUtf8(e.what());
                              }
                              context.post([progress, outcome, pdf] { progress->finish(outcome, pdf); });
                          });
}

} // namespace

bool send_document(AppServices& services, QWidget* owner, std::shared_ptr<const print::PrintDocument> document,
                   PrintTarget target, const QString& suggested_name, SendDone done)
{
    const QString title = services.tr("Print");
    try {
        switch (target) {
        case PrintTarget::PdfFile: {
            const auto path = services.dialogs().save_file(owner, services.tr("Save as PDF"), suggested_name,
                                                           services.tr("PDF files (*.pdf)"));
            if (!path || path->isEmpty()) {
                return false;
            }
            QString file = *path;
            if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
                file += QLatin1String(".pdf");
            }
            start_output(services, owner, std::move(document), file, nullptr, std::move(done));
            return true;
        }
        case PrintTarget::Printer: {
            std::unique_ptr<print::PrintJob> job = services.printing().start_print(owner, *document);
            if (!job) {
                return false;
            }
            start_output(services, owner, std::move(document), QString(), std::move(job), std::move(done));
            return true;
        }
        case PrintTarget::Preview: {
            const int pages = document->page_count();
            if (pages > PREVIEW_PAGE_LIMIT) {
                services.dialogs().message(
                    owner, MessageKind::Info, services.tr("Preview…"),
                    services.tr("This document has {pages} pages; the preview shows up to {limit}. Save it as a PDF "
                                "file to look through it.")
                        .replace(QLatin1String("{pages}"), grouped_number(services, pages))
                        .replace(QLatin1String("{limit}"), grouped_number(services, PREVIEW_PAGE_LIMIT)));
                return false;
            }
            services.printing().preview(owner, *document);
            if (done) {
                done(true);
            }
            return true;
        }
        }
    } catch (const std::exception& e) {
        const QString text = target == PrintTarget::PdfFile ? services.tr("Could not write the PDF file: {reason}")
                                                            : services.tr("Could not print: {reason}");
        services.dialogs().message(owner, MessageKind::Error, title,
                                   QString(text).replace(QLatin1String("{reason}"), QString::fromUtf8(e.what())));
    }
    return false;
}
QString pdf_file_name(const QString& title)
{
    QString name;
    for (const QChar c : title.trimmed()) {
        const bool refused = c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
                             c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
                             c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
                             c == QLatin1Char('|') || c.category() == QChar::Other_Format;
        name += refused ? QLatin1Char('-') : c;
    }
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('-'))) {
        name.remove(0, 1);
    }
    if (name.size() > 80) {
        name.truncate(80);
        if (name.back().isHighSurrogate()) {
            name.chop(1);
        }
    }
    if (name.trimmed().isEmpty()) {
        name = QStringLiteral("Morvel");
    }
    return name.trimmed() + QLatin1String(".pdf");
}
