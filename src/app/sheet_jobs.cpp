#include "app/sheet_jobs.h"

#include "store/crate_store.h"
#include "store/track_store.h"
#include "store/transfer.h"

#include <SQLiteCpp/Database.h>

#include <memory>
#include <utility>

namespace sheet {

namespace {

// The step a job's pass takes: the test's hook, the progress posted when its percentage
// moved, and whether to go on.
Step job_step(const JobContext& job, const StepHook& hook, const Progress& progress)
{
    auto last = std::make_shared<int>(-1);
    return [&job, hook, progress, last](std::int64_t done, std::int64_t total) {
        if (hook)
            hook(job.stop(), done);
        if (job.stop_requested())
            return false;
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
        if (progress && percent != *last) {
            *last = percent;
            job.post([progress, done, total] { progress(done, total); });
        }
        return true;
    };
}

}  // namespace

StopToken start_preview(BackgroundJobs& jobs, QObject* receiver, PreviewJob task)
{
    return jobs.start(receiver, "morvel-csv-read", [task = std::move(task)](const JobContext& job) {
        try {
            const auto db = open_read_only(task.database);
            const TrackStore tracks(db.get());
            Preview preview = preview_file(task.file, tracks, job_step(job, task.hook, task.progress));
            if (preview.stopped || job.stop_requested())
                return;
            job.post([done = task.done, preview = std::move(preview)]() mutable { done(std::move(preview)); });
        } catch (const std::exception& e) {
            job.post([failed = task.failed, reason = QString::fromUtf8(e.what())] { failed(reason); });
        }
    });
}

StopToken start_new_rows(BackgroundJobs& jobs, QObject* receiver, NewRowsJob task)
{
    return jobs.start(receiver, "morvel-csv-check", [task = std::move(task)](const JobContext& job) {
        try {
            const auto db = open_read_only(task.database);
            const TrackStore tracks(db.get());
            NewRows rows = read_new_rows(task.preview, tracks, job_step(job, task.hook, task.progress));
            if (rows.stopped || job.stop_requested())
                return;
            job.post([done = task.done, rows = std::move(rows)]() mutable { done(std::move(rows)); });
        } catch (const SheetError& error) {
            job.post([refused = task.refused, problem = error.problem()] { refused(problem); });
        } catch (const std::exception& e) {
            job.post([failed = task.failed, reason = QString::fromUtf8(e.what())] { failed(reason); });
        }
    });
}

StopToken start_export(BackgroundJobs& jobs, QObject* receiver, ExportJob task)
{
    return jobs.start(receiver, "morvel-csv-write", [task = std::move(task)](const JobContext& job) {
        try {
            const auto db = open_read_only(task.database);
            const TrackStore tracks(db.get());
            const CrateStore crates(db.get());
            const int rows =
                export_tracks(tracks, crates, task.track_ids, task.file, job_step(job, task.hook, task.progress));
            if (rows < 0)
                return;
            job.post([done = task.done, rows] { done(rows); });
        } catch (const SheetError& error) {
            job.post([refused = task.refused, problem = error.problem()] { refused(problem); });
        } catch (const std::exception& e) {
            job.post([failed = task.failed, reason = QString::fromUtf8(e.what())] { failed(reason); });
        }
    });
}

}  // namespace sheet
