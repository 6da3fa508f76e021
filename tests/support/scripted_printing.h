#pragma once
// Printing for tests: each print job and each preview is written to a PDF file of its
// own in a folder the test gives, and remembered, so a test reads back exactly what
// would have gone to the printer. No dialog is shown. `accept_print` answers the print
// dialog; when false, start_print() reports a cancelled dialog and writes nothing. A
// print job is painted where the application paints it (on its background job) and is
// remembered once finished; a withdrawn one leaves no file and is counted in
// `withdrawn`. Read `jobs` once the application's jobs have ended (wait_for_jobs).

#include "print/print_document.h"
#include "print/printing.h"

#include <QFile>
#include <QPdfWriter>
#include <QSaveFile>
#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ScriptedPrinting : public print::Printing {
public:
    struct Job {
        bool preview = false;
        QString title;
        int pages = 0;
        std::filesystem::path pdf;
    };

    std::filesystem::path folder;   // where the PDF files go; set by the test app
    bool accept_print = true;
    std::vector<Job> jobs;
    std::atomic<int> withdrawn{0};

    std::unique_ptr<print::PrintJob> start_print(QWidget* owner, const print::PrintDocument& document) override
    {
        (void)owner;
        if (!accept_print) {
            return nullptr;
        }
        std::filesystem::create_directories(folder);
        return std::make_unique<ScriptedJob>(*this, document, folder / ("job-" + std::to_string(++started_) + ".pdf"));
    }

    void preview(QWidget* owner, const print::PrintDocument& document) override
    {
        (void)owner;
        std::filesystem::create_directories(folder);
        Job job{true, document.title(), document.page_count(), folder / ("job-" + std::to_string(++started_) + ".pdf")};
        print::write_pdf(document, QString::fromStdString(job.pdf.string()));
        std::lock_guard<std::mutex> lock(mutex_);
        jobs.push_back(job);
    }

private:
    class ScriptedJob : public print::PrintJob {
    public:
        ScriptedJob(ScriptedPrinting& owner, const print::PrintDocument& document, std::filesystem::path pdf)
            : owner_(owner), job_{false, document.title(), 0, std::move(pdf)},
              file_(QString::fromStdString(job_.pdf.string()))
        {
            if (!file_.open(QIODevice::WriteOnly)) {
                throw print::PrintError(file_.errorString().toStdString());
            }
            writer_ = std::make_unique<QPdfWriter>(&file_);
            writer_->setResolution(300);
            writer_->setTitle(job_.title);
        }
        QPagedPaintDevice& device() override { return *writer_; }
        bool withdraw() override
        {
            withdrawn_ = true;
            ++owner_.withdrawn;
            return true;
        }
        void finish() override
        {
            writer_.reset();
            if (withdrawn_) {
                file_.cancelWriting();
                return;
            }
            if (!file_.commit()) {
                throw print::PrintError(file_.errorString().toStdString());
            }
            job_.pages = pages_of(job_.pdf);
            std::lock_guard<std::mutex> lock(owner_.mutex_);
            owner_.jobs.push_back(job_);
        }

    private:
        static int pages_of(const std::filesystem::path& pdf)
        {
            // Counted from the file itself: each page object is named once.
            QFile file(QString::fromStdString(pdf.string()));
            if (!file.open(QIODevice::ReadOnly)) {
                return 0;
            }
            return static_cast<int>(file.readAll().count("/Type /Page\n"));
        }

        ScriptedPrinting& owner_;
        Job job_;
        QSaveFile file_;
        std::unique_ptr<QPdfWriter> writer_;
        bool withdrawn_ = false;
    };

    std::mutex mutex_;
    int started_ = 0;
};
