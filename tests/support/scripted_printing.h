#pragma once
// Printing for tests: each print job and each preview is written to a PDF file of its
// own in a folder the test gives, and remembered, so a test reads back exactly what
// would have gone to the printer. No dialog is shown. `accept_print` answers the print
// dialog; when false, print() reports a cancelled dialog and writes nothing.

#include "print/print_document.h"
#include "print/printing.h"

#include <QString>

#include <filesystem>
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

    bool print(QWidget* owner, const print::PrintDocument& document) override
    {
        (void)owner;
        if (!accept_print) {
            return false;
        }
        record(false, document);
        return true;
    }

    void preview(QWidget* owner, const print::PrintDocument& document) override
    {
        (void)owner;
        record(true, document);
    }

private:
    void record(bool preview, const print::PrintDocument& document)
    {
        std::filesystem::create_directories(folder);
        Job job{preview, document.title(), document.page_count(),
                folder / ("job-" + std::to_string(jobs.size() + 1) + ".pdf")};
        print::write_pdf(document, QString::fromStdString(job.pdf.string()));
        jobs.push_back(job);
    }
};
