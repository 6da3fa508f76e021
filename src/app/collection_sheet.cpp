#include "app/collection_sheet.h"

#include "analysis/musical_key.h"
#include "app/app_services.h"
#include "app/utf8_text.h"
#include "discogs/collection_fields.h"
#include "discogs/release_sheet.h"
#include "store/csv.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

namespace sheet {

namespace {

constexpr int LIST_TEXT_CHARS = 120;

// The record of a track with every stored field, to tell a row already in the library.
std::string identity_of(const Track& track)
{
    std::string out;
    for (const QString* field : {&track.artist, &track.title, &track.album, &track.side, &track.genre, &track.rpm,
                                 &track.notes, &track.location}) {
        out += field->toStdString();
        out += '\x1f';
    }
    out += bpm_cell(track.bpm);
    out += '\x1f';
    out += track.key ? std::to_string(*track.key) : std::string();
    return out;
}

QString cut(const std::string& utf8)
{
    QString text = text_of(utf8);
    if (text.size() > LIST_TEXT_CHARS) {
        qsizetype at = LIST_TEXT_CHARS;
        if (text.at(at - 1).isHighSurrogate())
            --at;
        text = text.left(at) + QString::fromUtf8("…");
    }
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

ProblemInfo file_problem(Problem code, std::int64_t line = 0)
{
    ProblemInfo p;
    p.code = code;
    p.line = line;
    return p;
}

ProblemInfo read_problem(const csv::ReadError& error)
{
    using Code = csv::ReadError::Code;
    switch (error.code()) {
    case Code::Utf16:
        return file_problem(Problem::Utf16);
    case Code::NotUtf8:
        return file_problem(Problem::NotUtf8, error.line());
    case Code::Binary:
        return file_problem(Problem::Binary, error.line());
    case Code::UnclosedQuote:
        return file_problem(Problem::UnclosedQuote, error.line());
    case Code::StrayQuote:
        return file_problem(Problem::StrayQuote, error.line());
    case Code::TooLarge:
        return file_problem(Problem::FileTooLarge);
    case Code::Unreadable:
        break;
    }
    ProblemInfo p = file_problem(Problem::CannotOpen);
    p.value = QStringLiteral("read error");
    return p;
}

bool blank(const csv::Record& record)
{
    return record.cells.size() == 1 && record.cells[0].empty() && !record.cell_too_long;
}

// The header's columns by name (the first of a name counts).
struct Header {
    std::map<std::string, std::size_t> at;
    std::size_t cells = 0;
    bool has(const char* name) const { return at.count(name) != 0; }
    const std::string& cell(const std::vector<std::string>& cells, const char* name) const
    {
        return cells[at.at(name)];
    }
};

// One own row read: the track and its crates, or why it is refused.
struct OwnRow {
    Track track;
    std::vector<QString> crates;
    ProblemInfo problem;
};

OwnRow read_own_row(const Header& header, const std::vector<std::string>& raw)
{
    OwnRow row;
    const auto get = [&](const char* name) { return csv::unguard(header.cell(raw, name)); };
    Track& t = row.track;
    t.artist = text_of(get("Artist"));
    t.album = text_of(get("Title"));
    t.side = text_of(get("Position"));
    t.title = text_of(get("Track Title"));
    t.rpm = text_of(get("RPM"));
    t.location = text_of(get("Location"));
    t.genre = text_of(get("Genre"));
    t.notes = text_of(get("Note"));
    if (t.artist.isEmpty() && t.title.isEmpty()) {
        row.problem.code = Problem::NoArtistOrTitle;
        return row;
    }
    if (const std::string bpm = get("BPM"); !bpm.empty()) {
        double value = 0;
        const auto [end, error] = std::from_chars(bpm.data(), bpm.data() + bpm.size(), value);
        if (error != std::errc() || end != bpm.data() + bpm.size() || !std::isfinite(value) || value < 0) {
            row.problem.code = Problem::BadBpm;
            row.problem.value = cut(bpm);
            return row;
        }
        t.bpm = value;
    }
    if (const std::string key = get("Key"); !key.empty()) {
        const auto parsed = musical_key::parse(key);
        if (!parsed) {
            row.problem.code = Problem::BadKey;
            row.problem.value = cut(key);
            return row;
        }
        t.key = parsed->code();
    }
    const QString crates = text_of(get("Crates"));
    for (const QString& name : crates.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        if (name.trimmed().isEmpty())
            continue;
        try {
            row.crates.push_back(clean_crate_name(name));
        } catch (const CrateNameError& e) {
            row.problem.code = Problem::BadCrateName;
            row.problem.value = QString::fromUtf8(e.what());
            return row;
        }
    }
    return row;
}

// The pass over a file that the preview and the store share: each row's status, and for
// the store the new own rows.
struct Pass {
    Preview preview;
    std::vector<Track> new_tracks;
    std::vector<std::vector<QString>> new_crates;
};

Pass read_file(const QString& path, const TrackStore& tracks, bool keep_tracks, const Step& step = {})
{
    Pass pass;
    Preview& out = pass.preview;
    out.path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.file_problem = file_problem(Problem::CannotOpen);
        out.file_problem.value = file.errorString();
        return pass;
    }
    const QFileInfo info(path);
    out.size = info.size();
    out.modified = info.lastModified();
    const auto refuse = [&](ProblemInfo problem) {
        out.file_problem = std::move(problem);
        out.rows.clear();
        out.releases.clear();
        out.fresh = out.in_library = out.refused = out.total = 0;
        pass.new_tracks.clear();
        pass.new_crates.clear();
        return std::move(pass);
    };
    try {
        csv::Reader reader(file);
        csv::Record record;
        if (!reader.next(record))
            return refuse(file_problem(Problem::Empty));
        Header header;
        header.cells = record.cells.size();
        for (std::size_t i = 0; i < record.cells.size(); ++i)
            header.at.emplace(QString::fromUtf8(record.cells[i]).trimmed().toStdString(), i);
        if (header.has("Track Title") || header.has("Position"))
            out.layout = Layout::Own;
        else if (header.has("release_id"))
            out.layout = Layout::Discogs;
        else
            return refuse(file_problem(Problem::UnknownLayout));
        const auto check_columns = [&](const auto& columns) {
            for (const char* name : columns)
                if (!header.has(name)) {
                    ProblemInfo p = file_problem(Problem::MissingColumn);
                    p.value = QString::fromUtf8(name);
                    return p;
                }
            return ProblemInfo{};
        };
        if (ProblemInfo p = out.layout == Layout::Own ? check_columns(EXPORT_COLUMNS) : check_columns(DISCOGS_COLUMNS);
            !p.empty())
            return refuse(std::move(p));

        // What the library holds: every track's fields (own), the linked releases (Discogs).
        std::unordered_map<std::string, int> held;
        std::set<std::int64_t> linked;
        if (out.layout == Layout::Own) {
            for (const Track& track : tracks.all_tracks())
                ++held[identity_of(track)];
        } else {
            linked = tracks.linked_release_ids();
        }
        std::unordered_map<std::string, std::int64_t> first_line;  // Discogs: release id -> line
        const std::int64_t max_rows = out.layout == Layout::Own ? MAX_OWN_ROWS : MAX_DISCOGS_ROWS;

        std::int64_t next_step = 0;
        const auto stop_here = [&] {
            if (!step || reader.position() < next_step)
                return false;
            next_step = reader.position() + STEP_BYTES;
            return !step(reader.position(), out.size);
        };
        while (true) {
            if (stop_here()) {
                Pass stopped = refuse(ProblemInfo{});
                stopped.preview.stopped = true;
                return stopped;
            }
            if (!reader.next(record))
                break;
            if (blank(record))
                continue;
            if (++out.total > max_rows) {
                ProblemInfo p = file_problem(Problem::TooManyRows);
                p.count = max_rows;
                return refuse(std::move(p));
            }
            PreviewRow row;
            row.line = record.line;
            const auto label = [&](const char* artist, const char* title, const char* detail) {
                const auto at = [&](const char* name) -> std::string {
                    const auto it = header.at.find(name);
                    return it != header.at.end() && it->second < record.cells.size()
                               ? csv::unguard(record.cells[it->second])
                               : std::string();
                };
                row.artist = cut(at(artist));
                row.title = cut(at(title));
                row.detail = cut(at(detail));
            };
            if (out.layout == Layout::Own)
                label("Artist", "Track Title", "Position");
            else
                label("Artist", "Title", "release_id");
            if (record.cells.size() != header.cells) {
                row.problem.code = Problem::CellCount;
                row.problem.count = static_cast<std::int64_t>(record.cells.size());
                row.problem.expected = static_cast<std::int64_t>(header.cells);
            } else if (record.cell_too_long) {
                row.problem.code = Problem::CellTooLong;
            } else if (out.layout == Layout::Own) {
                OwnRow own = read_own_row(header, record.cells);
                row.problem = own.problem;
                if (row.problem.empty()) {
                    auto it = held.find(identity_of(own.track));
                    if (it != held.end() && it->second > 0) {
                        --it->second;
                        row.status = RowStatus::InLibrary;
                    } else if (keep_tracks) {
                        pass.new_tracks.push_back(std::move(own.track));
                        pass.new_crates.push_back(std::move(own.crates));
                    }
                }
            } else {
                const nlohmann::ordered_json id_cell = header.cell(record.cells, "release_id");
                collection_fields::ReleaseNumber number = collection_fields::release_number(&id_cell);
                CollectionItem item;
                item.release_id = number.digits;
                item.artist = header.cell(record.cells, "Artist");
                item.title = header.cell(record.cells, "Title");
                item.year = header.cell(record.cells, "Released");
                item.format = header.cell(record.cells, "Format");
                item.label = header.cell(record.cells, "Label");
                if (const std::string& catalog = header.cell(record.cells, "Catalog#"); !catalog.empty())
                    item.label += (item.label.empty() ? "" : " / ") + catalog;
                if (item.release_id.empty()) {
                    row.problem.code = Problem::BadReleaseId;
                    row.problem.value = cut(header.cell(record.cells, "release_id"));
                } else if (collection_fields::too_long(item.artist) || collection_fields::too_long(item.title)
                           || collection_fields::too_long(item.format) || collection_fields::too_long(item.label)) {
                    row.problem.code = Problem::TextTooLong;
                } else if (auto [it, fresh] = first_line.emplace(item.release_id, record.line); !fresh) {
                    row.problem.code = Problem::ListedBefore;
                    row.problem.line = it->second;
                } else {
                    std::int64_t id = 0;
                    std::from_chars(item.release_id.data(), item.release_id.data() + item.release_id.size(), id);
                    if (linked.count(id))
                        row.status = RowStatus::InLibrary;
                    out.releases.push_back(std::move(item));
                }
            }
            if (!row.problem.empty())
                row.status = RowStatus::Refused;
            switch (row.status) {
            case RowStatus::New:
                ++out.fresh;
                break;
            case RowStatus::InLibrary:
                ++out.in_library;
                break;
            case RowStatus::Refused:
                ++out.refused;
                break;
            }
            if (out.rows.size() < PREVIEW_ROWS)
                out.rows.push_back(std::move(row));
        }
        if (out.total == 0)
            return refuse(file_problem(Problem::HeaderOnly));
    } catch (const csv::ReadError& error) {
        return refuse(read_problem(error));
    }
    // A file written to while it was read gives rows of neither version.
    const QFileInfo after(path);
    if (after.size() != out.size || after.lastModified() != out.modified)
        return refuse(file_problem(Problem::ChangedWhileRead));
    if (step)
        step(out.size, out.size);
    return pass;
}

}  // namespace

const char* english_template(Problem code)
{
    switch (code) {
    case Problem::None:
        return "";
    case Problem::CannotOpen:
        return "The file cannot be opened: {reason}";
    case Problem::CannotWrite:
        return "The file cannot be written: {reason}";
    case Problem::Empty:
        return "The file is empty.";
    case Problem::HeaderOnly:
        return "The file has a header row but no rows after it.";
    case Problem::UnknownLayout:
        return "The header row is neither this program's export nor a Discogs collection export.";
    case Problem::MissingColumn:
        return "The header row has no \"{name}\" column.";
    case Problem::Utf16:
        return "The file is in UTF-16; save it as UTF-8 and try again.";
    case Problem::NotUtf8:
        return "Line {line} is not UTF-8 text (Latin-1, perhaps); save the file as UTF-8 and try again.";
    case Problem::Binary:
        return "Line {line} holds binary data: this is no CSV text file.";
    case Problem::UnclosedQuote:
        return "The quote opened on line {line} is never closed.";
    case Problem::StrayQuote:
        return "Line {line} has text after a closing quote.";
    case Problem::FileTooLarge:
        return "The file is larger than 512 MB.";
    case Problem::TooManyRows:
        return "The file has more than {count} rows.";
    case Problem::Changed:
        return "The file changed after the preview; open it again.";
    case Problem::ChangedWhileRead:
        return "The file changed while it was read; open it again once it is saved.";
    case Problem::CellCount:
        return "{count} cells where the header has {expected}";
    case Problem::CellTooLong:
        return "a cell is longer than 1 MB";
    case Problem::NoArtistOrTitle:
        return "no artist and no track title";
    case Problem::BadBpm:
        return "the BPM \"{value}\" is not a number";
    case Problem::BadKey:
        return "the key \"{value}\" names no key";
    case Problem::BadCrateName:
        return "a crate name is refused: {reason}";
    case Problem::BadReleaseId:
        return "the release id \"{value}\" is not a number";
    case Problem::TextTooLong:
        return "a text is longer than 32767 characters";
    case Problem::ListedBefore:
        return "the release is listed before, on line {line}";
    }
    return "";
}

QString problem_text(const Translator& translator, const ProblemInfo& problem)
{
    QString text = translator.tr(QString::fromUtf8(english_template(problem.code)));
    text.replace(QStringLiteral("{line}"), QString::number(problem.line));
    text.replace(QStringLiteral("{count}"), QString::number(problem.count));
    text.replace(QStringLiteral("{expected}"), QString::number(problem.expected));
    QString value = problem.value;
    if (problem.code == Problem::BadCrateName || problem.code == Problem::CannotOpen
        || problem.code == Problem::CannotWrite)
        value = translator.tr(value);
    text.replace(QStringLiteral("{name}"), value);
    text.replace(QStringLiteral("{value}"), value);
    text.replace(QStringLiteral("{reason}"), value);
    return text;
}

SheetError::SheetError(ProblemInfo problem) : std::runtime_error(english_template(problem.code)), problem_(std::move(problem))
{
}

// ---- Export --------------------------------------------------------------------------------

std::string key_cell(std::optional<int> key)
{
    if (!key || *key < 0 || *key > 23)
        return {};
    return musical_key::name(musical_key::MusicalKey::from_code(*key), musical_key::Notation::Classical,
                             musical_key::Language::English);
}

std::string bpm_cell(std::optional<double> bpm)
{
    if (!bpm)
        return {};
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *bpm);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::optional<std::string> export_text(const TrackStore& tracks, const CrateStore& crates,
                                       const std::vector<std::int64_t>& track_ids, int* rows, const Step& step)
{
    int written = 0;
    const std::vector<Track> all = tracks.all_tracks();
    std::unordered_map<std::int64_t, const Track*> by_id;
    by_id.reserve(all.size());
    for (const Track& track : all)
        by_id.emplace(track.id, &track);
    const std::map<std::int64_t, std::int64_t> releases = tracks.release_ids();
    std::unordered_map<std::int64_t, std::string> crate_names;  // track id -> names, one per line
    for (const Crate& crate : crates.crates())
        for (const CrateRecord& record : crates.records(crate.id))
            for (const std::int64_t id : record.track_ids) {
                std::string& names = crate_names[id];
                names += (names.empty() ? "" : "\n") + crate.name.toStdString();
            }
    std::unordered_map<std::int64_t, ReleaseSheetFields> documents;

    std::string out;
    out.reserve(track_ids.size() * 160 + 256);
    std::vector<std::string> cells(std::begin(EXPORT_COLUMNS), std::end(EXPORT_COLUMNS));
    csv::append_row(out, cells);
    const auto total = static_cast<std::int64_t>(track_ids.size());
    for (std::int64_t done = 0; done < total; ++done) {
        if (step && done % STEP_ROWS == 0 && !step(done, total))
            return std::nullopt;
        const std::int64_t id = track_ids[static_cast<std::size_t>(done)];
        const auto found = by_id.find(id);
        if (found == by_id.end())
            continue;
        const Track& track = *found->second;
        ReleaseSheetFields fields;
        std::string release_id;
        if (const auto linked = releases.find(id); linked != releases.end()) {
            auto [it, fresh] = documents.emplace(linked->second, ReleaseSheetFields{});
            if (fresh)
                if (const auto document = tracks.release_document(linked->second))
                    it->second = release_sheet_fields(*document);
            fields = it->second;
            release_id = std::to_string(linked->second);
        }
        const auto crate_cell = crate_names.find(id);
        cells = {fields.catalog,
                 track.artist.toStdString(),
                 track.album.toStdString(),
                 fields.label,
                 fields.format,
                 fields.released,
                 release_id,
                 track.side.toStdString(),
                 track.title.toStdString(),
                 bpm_cell(track.bpm),
                 key_cell(track.key),
                 track.rpm.toStdString(),
                 track.location.toStdString(),
                 track.genre.toStdString(),
                 track.notes.toStdString(),
                 crate_cell == crate_names.end() ? std::string() : crate_cell->second};
        csv::append_row(out, cells);
        ++written;
    }
    if (rows)
        *rows = written;
    if (step && !step(total, total))
        return std::nullopt;
    return out;
}

void write_file(const QString& path, const std::string& text)
{
    QSaveFile file(path);
    const auto fail = [&file] {
        ProblemInfo p;
        p.code = Problem::CannotWrite;
        p.value = file.errorString();
        file.cancelWriting();
        throw SheetError(std::move(p));
    };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        fail();
    if (!file.commit()) {
        ProblemInfo p;
        p.code = Problem::CannotWrite;
        p.value = file.errorString();
        throw SheetError(std::move(p));
    }
}

int export_tracks(const TrackStore& tracks, const CrateStore& crates, const std::vector<std::int64_t>& track_ids,
                  const QString& path, const Step& step)
{
    int rows = 0;
    const std::optional<std::string> text = export_text(tracks, crates, track_ids, &rows, step);
    if (!text)
        return -1;
    write_file(path, *text);
    return rows;
}

std::vector<std::int64_t> crate_tracks(const std::vector<CrateRecord>& records)
{
    std::vector<std::int64_t> ids;
    for (const CrateRecord& record : records)
        ids.insert(ids.end(), record.track_ids.begin(), record.track_ids.end());
    return ids;
}

QString csv_file_name(const QString& title)
{
    QString name = title.trimmed();
    static const QRegularExpression refused(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f$`]"));
    name.replace(refused, QStringLiteral("-"));
    if (name.isEmpty())
        name = QStringLiteral("library");
    if (name.size() > 80)
        name = name.left(name.at(79).isHighSurrogate() ? 79 : 80);
    return name + QStringLiteral(".csv");
}

// ---- Import --------------------------------------------------------------------------------

Preview preview_file(const QString& path, const TrackStore& tracks, const Step& step)
{
    return read_file(path, tracks, false, step).preview;
}

NewRows read_new_rows(const Preview& preview, const TrackStore& tracks, const Step& step)
{
    NewRows out;
    if (!preview.file_problem.empty() || preview.layout != Layout::Own)
        return out;
    Pass pass = read_file(preview.path, tracks, true, step);
    const Preview& now = pass.preview;
    if (now.stopped) {
        out.stopped = true;
        return out;
    }
    if (!now.file_problem.empty() || now.size != preview.size || now.modified != preview.modified
        || now.total != preview.total || now.fresh != preview.fresh || now.refused != preview.refused)
        throw SheetError(file_problem(Problem::Changed));
    out.tracks = std::move(pass.new_tracks);
    out.crates = std::move(pass.new_crates);
    return out;
}

std::vector<std::int64_t> store_rows(const NewRows& rows, const TrackStore& tracks)
{
    if (rows.tracks.empty())
        return {};
    return tracks.insert_tracks_into_crates(rows.tracks, rows.crates);
}

std::vector<std::int64_t> store_new_rows(const Preview& preview, const TrackStore& tracks)
{
    return store_rows(read_new_rows(preview, tracks), tracks);
}

}  // namespace sheet
