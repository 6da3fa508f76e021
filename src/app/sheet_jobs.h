#pragma once
// The spreadsheet's long passes on a background job: the import's preview of a file and
// the export of chosen tracks. Each job opens the library read-only on its own
// connection (never the window's), takes a step between chunks, posts its progress and
// its outcome to `receiver` on the event thread (dropped once `receiver` is gone), and
// ends at the next step once its token is asked to stop. Start them on the event thread.

#include "app/collection_sheet.h"
#include "platform/background_jobs.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

class QObject;

namespace sheet {

// How far a job is: `done` of `total` (bytes of the file read, rows of the export built).
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;
// For tests: runs on the job's thread at each step, before its progress is posted; a
// test holds the job there (and lets a stop of `stop` cut its wait).
using StepHook = std::function<void(const StopToken& stop, std::int64_t done)>;

struct PreviewJob {
    std::filesystem::path database;  // the library's file
    QString file;                    // the CSV file
    Progress progress;
    std::function<void(Preview)> done;       // not called when stopped
    std::function<void(QString reason)> failed;  // the library could not be read (English)
    StepHook hook;
};
StopToken start_preview(BackgroundJobs& jobs, QObject* receiver, PreviewJob job);

// The confirm step's reading half: the file read again and checked against `preview`.
struct NewRowsJob {
    std::filesystem::path database;
    Preview preview;
    Progress progress;
    std::function<void(NewRows)> done;           // not called when stopped
    std::function<void(ProblemInfo)> refused;    // the file changed since the preview
    std::function<void(QString reason)> failed;  // the library could not be read (English)
    StepHook hook;
};
StopToken start_new_rows(BackgroundJobs& jobs, QObject* receiver, NewRowsJob job);

struct ExportJob {
    std::filesystem::path database;
    std::vector<std::int64_t> track_ids;  // in the order written
    QString file;
    Progress progress;
    std::function<void(int rows)> done;          // the file is written; not called when stopped
    std::function<void(ProblemInfo)> refused;    // the file could not be written
    std::function<void(QString reason)> failed;  // the library could not be read (English)
    StepHook hook;
};
StopToken start_export(BackgroundJobs& jobs, QObject* receiver, ExportJob job);

}  // namespace sheet
