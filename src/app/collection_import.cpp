#include "app/collection_import.h"

#include "app/palette.h"
#include "app/utf8_text.h"
#include "app/vinyl_app.h"
#include "discogs/release_lookup.h"

#include <QApplication>
#include <QColor>
#include <QPointer>
#include <QRegularExpression>

#include <thread>
#include <type_traits>

namespace {

// What a failed request tells the user in a few words.
std::string short_reason(const RequestFailure& failure)
{
    return lookup_failure_reason(failure);
}

bool is_refusal(const RequestFailure& failure)
{
    return failure.kind() == RequestFailure::Kind::HttpStatus && (failure.status() == 401 || failure.status() == 403);
}

template <class Id>
std::string id_text(const Id& id)
{
    if constexpr (std::is_integral_v<Id>)
        return std::to_string(id);
    else
        return std::string(id);
}

}  // namespace

QString fill_template(QString text, const std::vector<std::pair<QString, QString>>& args)
{
    for (const auto& [name, value] : args)
        text.replace("{" + name + "}", value);
    return text;
}

namespace {

// The reasons of the collection layer that carry numbers, as templates: translated
// whole, then filled with the numbers found in the English text.
const char* const REASON_TEMPLATES[] = {
    "Discogs sent collection page {page} contradicting page 1",
    "Discogs sent collection page {page} with a page count that does not match {count} releases",
    "Discogs sent collection page {page} empty before the last page",
    "Discogs sent more releases than announced on collection page {page}",
    "Discogs sent collection page {page} without its page count",
    "The collection is too large to list ({count} releases)",
    "the release lists {count} tracks; at most {limit} can be imported",
};

}  // namespace

QString CollectionImport::reason_text(const std::string& reason) const
{
    const QString text = text_of(reason);
    const QString direct = app_.services().tr(text);
    if (direct != text)
        return direct;
    static const QRegularExpression placeholder(QStringLiteral(R"(\{([a-z]+)\})"));
    for (const char* pattern : REASON_TEMPLATES) {
        const QString english = QString::fromUtf8(pattern);
        // The template as an expression: its text literally, each placeholder a number.
        QString expression;
        std::vector<QString> names;
        qsizetype from = 0;
        for (auto it = placeholder.globalMatch(english); it.hasNext();) {
            const QRegularExpressionMatch found = it.next();
            expression += QRegularExpression::escape(english.mid(from, found.capturedStart() - from));
            expression += QStringLiteral(R"((\d+))");
            names.push_back(found.captured(1));
            from = found.capturedEnd();
        }
        expression += QRegularExpression::escape(english.mid(from));
        const QRegularExpressionMatch match =
            QRegularExpression(QRegularExpression::anchoredPattern(expression)).match(text);
        if (!match.hasMatch())
            continue;
        std::vector<std::pair<QString, QString>> args;
        for (std::size_t n = 0; n < names.size(); ++n)
            args.emplace_back(names[n], match.captured(static_cast<int>(n) + 1));
        return fill_template(app_.services().tr(english), args);
    }
    return text;
}

CollectionImport::CollectionImport(VinylApp& app) : app_(app), model_(new CollectionRowsModel(*this, app))
{
    model_->setParent(this);
}

CollectionImport::~CollectionImport()
{
    // The fetcher stops without waiting; whatever its thread posts later finds no one.
    fetcher_.reset();
    if (api_)
        api_->stop();
}

QAbstractTableModel* CollectionImport::model() const
{
    return model_;
}

std::shared_ptr<PacedDiscogs> CollectionImport::new_api() const
{
    std::shared_ptr<PaceWaiter> waiter = app_.services().env().collection_pace_waiter;
    if (!waiter)
        waiter = real_pace_waiter();
    return std::make_shared<PacedDiscogs>(app_.services().discogs().session(),
                                          RatePacer(app_.services().env().collection_pacing), std::move(waiter));
}

namespace {

// What a worker thread uses to hand a step to the event thread: the step runs there
// when the controller still exists and `run` is still its current run.
struct Poster {
    QPointer<CollectionImport> target;
    std::uint64_t run;
    std::function<std::uint64_t(const CollectionImport&)> current;

    void operator()(std::function<void(CollectionImport&)> work) const
    {
        QMetaObject::invokeMethod(
            qApp,
            [target = target, run = run, current = current, work = std::move(work)] {
                if (target && current(*target) == run)
                    work(*target);
            },
            Qt::QueuedConnection);
    }
};

}  // namespace

// ---- Listing ---------------------------------------------------------------------------

void CollectionImport::start_listing(std::int64_t folder_id)
{
    if (running())
        return;
    if (api_)
        api_->stop();  // a listing still running ends at its next request
    fetcher_.reset();
    api_ = new_api();
    const std::uint64_t run = ++run_;
    phase_ = Phase::Listing;
    network_paused_ = false;
    listing_page_ = 0;
    listing_pages_ = 0;
    current_row_ = -1;
    set_message(MessageKind::None, "");
    Q_EMIT changed();

    const Poster poster{this, run, [](const CollectionImport& c) { return c.run_; }};
    std::thread([api = api_, poster, folder_id] {
        try {
            std::string username = fetch_identity(*api);
            std::vector<CollectionFolder> folders = fetch_folders(*api, username);
            std::vector<CollectionItem> items =
                fetch_collection(*api, username, folder_id, [&poster](int page, int pages) {
                    poster([page, pages](CollectionImport& c) {
                        c.listing_page_ = page;
                        c.listing_pages_ = pages;
                        Q_EMIT c.changed();
                    });
                });
            mark_repeated_releases(items);
            poster([username = std::move(username), folders = std::move(folders), folder_id,
                    items = std::move(items)](CollectionImport& c) mutable {
                c.listing_done(std::move(username), std::move(folders), folder_id, std::move(items));
            });
        } catch (const ImportStopped&) {
        } catch (const RequestFailure& failure) {
            const RequestFailure copy = failure;
            poster([copy](CollectionImport& c) { c.listing_failed(&copy, copy.what()); });
        } catch (const std::exception& e) {
            const std::string description = e.what();
            poster([description](CollectionImport& c) { c.listing_failed(nullptr, description); });
        }
    }).detach();
}

void CollectionImport::listing_done(std::string username, std::vector<CollectionFolder> folders,
                                    std::int64_t folder_id, std::vector<CollectionItem> items)
{
    username_ = std::move(username);
    folders_ = std::move(folders);
    folder_id_ = folder_id;
    model_->begin_reset();
    rows_.clear();
    row_index_.clear();
    rows_.reserve(items.size());
    for (CollectionItem& item : items) {
        Row row;
        row.item = std::move(item);
        if (row.item.listed_twice) {
            row.status = RowStatus::ListedTwice;
        } else if (!row.item.problem.empty() || row.item.release_id.empty()) {
            row.status = RowStatus::Unusable;
            row.reason = row.item.problem.empty() ? "release id is not a number" : row.item.problem;
        } else {
            row_index_.emplace(row.item.release_id, static_cast<int>(rows_.size()));
        }
        rows_.push_back(std::move(row));
    }
    model_->end_reset();
    run_total_ = run_done_ = 0;
    phase_ = Phase::Listed;
    refresh_library_statuses();
    Q_EMIT changed();
}

void CollectionImport::listing_failed(const RequestFailure* failure, const std::string& description)
{
    phase_ = Phase::ListingFailed;
    const std::string reason = failure ? short_reason(*failure) : description;
    if (failure && is_refusal(*failure))
        set_message(MessageKind::Error, "Discogs refused access to your collection: {reason}",
                    {{"reason", reason_text(reason)}});
    else
        set_message(MessageKind::Error, "Could not read your collection: {reason}", {{"reason", reason_text(reason)}});
    Q_EMIT changed();
}

std::set<std::string> CollectionImport::linked_ids() const
{
    std::set<std::string> ids;
    for (const auto& id : app_.services().collection().tracks().linked_release_ids())
        ids.insert(id_text(id));
    return ids;
}

void CollectionImport::refresh_library_statuses()
{
    if (rows_.empty() || !app_.services().collection().is_open())
        return;
    std::set<std::string> linked;
    try {
        linked = linked_ids();
    } catch (const std::exception& e) {
        set_message(MessageKind::Error, "Could not read the library: {reason}", {{"reason", text_of(e.what())}});
        Q_EMIT changed();
        return;
    }
    bool any = false;
    for (Row& row : rows_) {
        if (row.status != RowStatus::New && row.status != RowStatus::InLibrary)
            continue;
        const RowStatus now = linked.count(row.item.release_id) ? RowStatus::InLibrary : RowStatus::New;
        if (now != row.status) {
            row.status = now;
            any = true;
        }
    }
    if (any) {
        Q_EMIT model_->dataChanged(model_->index(0, CollectionRowsModel::Status),
                                   model_->index(model_->rowCount() - 1, CollectionRowsModel::Status));
        Q_EMIT changed();
    }
}

// ---- The run ------------------------------------------------------------------------------

void CollectionImport::import_new()
{
    if (phase_ != Phase::Listed && phase_ != Phase::Stopped && phase_ != Phase::Finished)
        return;
    refresh_library_statuses();
    std::vector<std::string> ids;
    for (const Row& row : rows_)
        if (row.status == RowStatus::New)
            ids.push_back(row.item.release_id);
    if (ids.empty()) {
        set_message(MessageKind::Info, "Nothing new to import: every release of the list is in your library.");
        Q_EMIT changed();
        return;
    }
    if (!api_ || api_->stopped())
        api_ = new_api();
    const std::uint64_t run = ++run_;
    run_total_ = static_cast<int>(ids.size());
    run_done_ = 0;
    current_row_ = -1;
    network_paused_ = false;
    set_message(MessageKind::None, "");

    const Poster poster{this, run, [](const CollectionImport& c) { return c.run_; }};
    CollectionFetcher::Callbacks callbacks;
    callbacks.started = [poster](const std::string& id) {
        poster([id](CollectionImport& c) { c.release_started(id); });
    };
    callbacks.fetched = [poster](const std::string& id, Json release) {
        auto document = std::make_shared<const Json>(std::move(release));
        poster([id, document](CollectionImport& c) { c.release_fetched(id, *document); });
    };
    callbacks.failed = [poster](const std::string& id, const std::string& reason) {
        poster([id, reason](CollectionImport& c) { c.release_failed(id, reason); });
    };
    callbacks.paused = [poster](const std::string& id, const std::string& message) {
        poster([id, message](CollectionImport& c) { c.run_paused(id, message); });
    };
    callbacks.refused = [poster](const std::string& message) {
        poster([message](CollectionImport& c) { c.run_refused(message); });
    };
    callbacks.finished = [poster] { poster([](CollectionImport& c) { c.run_finished(); }); };
    fetcher_ = std::make_unique<CollectionFetcher>(api_, std::move(ids), std::move(callbacks));
    // The network may be faster than the store: the worker fetches at most two releases
    // ahead, so the event thread's queue stays short and the window keeps answering.
    fetcher_->hold_ahead(2);
    phase_ = Phase::Importing;
    Q_EMIT changed();
    fetcher_->start();
}

void CollectionImport::pause()
{
    if (phase_ != Phase::Importing || !fetcher_)
        return;
    fetcher_->pause();
    phase_ = Phase::Paused;
    network_paused_ = false;
    set_message(MessageKind::Info, "Paused. Press Resume to continue where the import stopped.");
    reload_library();
    Q_EMIT changed();
}

void CollectionImport::resume()
{
    if (phase_ != Phase::Paused || !fetcher_)
        return;
    network_paused_ = false;
    phase_ = Phase::Importing;
    set_message(MessageKind::None, "");
    Q_EMIT changed();
    fetcher_->resume();
}

void CollectionImport::stop()
{
    if (phase_ == Phase::Listing) {
        ++run_;
        if (api_)
            api_->stop();
        phase_ = rows_.empty() ? Phase::Idle : Phase::Listed;
        set_message(MessageKind::Info, "Reading the collection was stopped.");
        Q_EMIT changed();
        return;
    }
    if (!running())
        return;
    end_run(Phase::Stopped);
}

void CollectionImport::shut_down()
{
    ++run_;
    fetcher_.reset();
    if (api_)
        api_->stop();
    if (busy())
        phase_ = Phase::Stopped;
}

void CollectionImport::release_started(const std::string& release_id)
{
    const int index = row_of(release_id);
    current_row_ = index;
    if (index >= 0)
        set_row(index, RowStatus::Importing);
    Q_EMIT changed();
}

void CollectionImport::release_fetched(const std::string& release_id, const Json& release)
{
    const int index = row_of(release_id);
    try {
        const StoredRelease stored =
            store_collection_release(app_.services().collection().tracks(), release, release_id);
        switch (stored.outcome) {
        case StoredRelease::Outcome::Imported:
            set_row(index, RowStatus::Imported, stored.tracks);
            break;
        case StoredRelease::Outcome::NoUsableTracks:
            set_row(index, RowStatus::NoUsableTracks);
            break;
        case StoredRelease::Outcome::AlreadyInLibrary:
            set_row(index, RowStatus::InLibrary);
            break;
        }
    } catch (const std::exception& e) {
        set_row(index, RowStatus::Failed, 0, e.what());
    }
    if (fetcher_)
        fetcher_->stored();
    ++run_done_;
    current_row_ = -1;
    Q_EMIT changed();
}

void CollectionImport::release_failed(const std::string& release_id, const std::string& reason)
{
    set_row(row_of(release_id), RowStatus::Failed, 0, reason);
    ++run_done_;
    current_row_ = -1;
    Q_EMIT changed();
}

void CollectionImport::run_paused(const std::string& release_id, const std::string& message)
{
    const int index = row_of(release_id);
    if (index >= 0 && rows_[static_cast<std::size_t>(index)].status == RowStatus::Importing)
        set_row(index, RowStatus::New);
    current_row_ = -1;
    phase_ = Phase::Paused;
    network_paused_ = true;
    set_message(MessageKind::Error, "Network problem: {message}. The import is paused; press Resume to try again.",
                {{"message", text_of(message)}});
    reload_library();
    Q_EMIT changed();
}

void CollectionImport::run_refused(const std::string& message)
{
    end_run(Phase::Stopped);
    set_message(MessageKind::Error, "Discogs refused the import: {reason}", {{"reason", reason_text(message)}});
    Q_EMIT changed();
}

void CollectionImport::run_finished()
{
    end_run(Phase::Finished);
}

void CollectionImport::end_run(Phase phase)
{
    ++run_;  // anything the fetcher still posts belongs to a run that is over
    fetcher_.reset();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].status == RowStatus::Importing)
            set_row(static_cast<int>(i), RowStatus::New);
    current_row_ = -1;
    network_paused_ = false;
    phase_ = phase;
    set_message(MessageKind::None, "");
    reload_library();
    Q_EMIT changed();
}

int CollectionImport::row_of(const std::string& release_id) const
{
    auto it = row_index_.find(release_id);
    return it == row_index_.end() ? -1 : it->second;
}

void CollectionImport::set_row(int index, RowStatus status, int tracks, std::string reason)
{
    if (index < 0 || index >= static_cast<int>(rows_.size()))
        return;
    Row& row = rows_[static_cast<std::size_t>(index)];
    row.status = status;
    row.tracks = tracks;
    row.reason = std::move(reason);
    model_->row_changed(index);
}

void CollectionImport::set_message(MessageKind kind, const char* text, std::vector<std::pair<QString, QString>> args)
{
    message_kind_ = kind;
    message_template_ = text;
    message_args_ = std::move(args);
}

QString CollectionImport::message() const
{
    if (message_kind_ == MessageKind::None)
        return {};
    return fill_template(app_.services().tr(message_template_), message_args_);
}

void CollectionImport::reload_library() const
{
    app_.reload_library();
}

CollectionImport::Tally CollectionImport::tally_of(RowStatus status)
{
    switch (status) {
    case RowStatus::New:
    case RowStatus::Importing: return Tally::New;
    case RowStatus::Imported: return Tally::Imported;
    case RowStatus::InLibrary:
    case RowStatus::NoUsableTracks:
    case RowStatus::ListedTwice: return Tally::Skipped;
    case RowStatus::Failed:
    case RowStatus::Unusable: return Tally::Failed;
    }
    return Tally::Failed;
}

CollectionImport::Counts CollectionImport::counts() const
{
    Counts c;
    c.releases = static_cast<int>(rows_.size());
    for (const Row& row : rows_) {
        switch (tally_of(row.status)) {
        case Tally::New: ++c.fresh; break;
        case Tally::Imported:
            ++c.imported;
            c.tracks += row.tracks;
            break;
        case Tally::Skipped:
            ++c.skipped;
            c.in_library += row.status == RowStatus::InLibrary;
            break;
        case Tally::Failed: ++c.failed; break;
        }
    }
    return c;
}

std::chrono::seconds CollectionImport::estimate(std::int64_t requests) const
{
    if (api_)
        return api_->estimate(requests);
    // No request made yet: a fresh pacer, for which the time of asking does not matter.
    return RatePacer(app_.services().env().collection_pacing).estimate(requests, PaceClock::now());
}

// ---- Texts ----------------------------------------------------------------------------------

QString CollectionImport::status_text(const Row& row) const
{
    // Every row counted as failed, and only those, reads "failed: …".
    if (tally_of(row.status) == Tally::Failed)
        return fill_template(app_.services().tr("failed: {reason}"), {{"reason", reason_text(row.reason)}});
    switch (row.status) {
        case RowStatus::New:
            return app_.services().tr("new");
        case RowStatus::InLibrary:
            return app_.services().tr("in library");
        case RowStatus::Importing:
            return app_.services().tr(QString::fromUtf8("importing…"));
        case RowStatus::Imported:
            return row.tracks == 1 ? app_.services().tr("imported 1 track")
                                   : fill_template(app_.services().tr("imported {count} tracks"),
                                                   {{"count", QString::number(row.tracks)}});
        case RowStatus::NoUsableTracks:
            return app_.services().tr("no usable tracks");
        case RowStatus::ListedTwice:
            return app_.services().tr("listed twice");
        case RowStatus::Failed:
        case RowStatus::Unusable:
            break;
    }
    return {};
}

QString CollectionImport::duration_text(std::chrono::seconds seconds) const
{
    const long long total = seconds.count();
    if (total < 60)
        return app_.services().tr("under a minute");
    const long long minutes = (total + 59) / 60;
    if (minutes < 60)
        return fill_template(app_.services().tr("{minutes} min"), {{"minutes", QString::number(minutes)}});
    return fill_template(app_.services().tr("{hours} h {minutes} min"),
                         {{"hours", QString::number(minutes / 60)}, {"minutes", QString::number(minutes % 60)}});
}

QString CollectionImport::release_name(const Row& row) const
{
    const QString artist = text_of(row.item.artist);
    const QString title = text_of(row.item.title);
    if (artist.isEmpty())
        return title;
    return artist + QString::fromUtf8(" – ") + title;
}

// ---- The table model --------------------------------------------------------------------------

CollectionRowsModel::CollectionRowsModel(CollectionImport& owner, VinylApp& app) : owner_(owner), app_(app) {}

int CollectionRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(owner_.rows().size());
}

int CollectionRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CollectionRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CollectionImport::Row& row = owner_.rows()[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        QString text;
        switch (index.column()) {
        case Artist: text = text_of(row.item.artist); break;
        case Title: text = text_of(row.item.title); break;
        case Year: text = text_of(row.item.year); break;
        case Format: text = text_of(row.item.format); break;
        case Label: text = text_of(row.item.label); break;
        case Status: text = owner_.status_text(row); break;
        default: break;
        }
        // A cell shows a line; a hostile 1 MB title is cut long before it reaches the painter.
        constexpr qsizetype SHOWN = 300;
        if (text.size() > SHOWN)
            text = text.left(SHOWN) + QString::fromUtf8("…");
        return text;
    }
    if (role == Qt::ForegroundRole && index.column() == Status) {
        switch (CollectionImport::tally_of(row.status)) {
        case CollectionImport::Tally::Failed: return colors::RED;
        case CollectionImport::Tally::Skipped: return colors::MUTED;
        default: return colors::TEXT;
        }
    }
    return {};
}

QVariant CollectionRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
        case Artist:
            return app_.services().tr("Artist");
        case Title:
            return app_.services().tr("Title");
        case Year:
            return app_.services().tr("Year");
        case Format:
            return app_.services().tr("Format");
        case Label:
            return app_.services().tr("Label / Cat. No.");
        case Status:
            return app_.services().tr("Status");
        default:
            return {};
    }
}
