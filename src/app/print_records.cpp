#include "app/print_records.h"

#include "app/app_services.h"
#include "store/location_order.h"
#include "store/track_store.h"

#include <algorithm>
#include <set>

std::vector<std::vector<std::int64_t>> records_of_tracks(AppServices& services,
                                                         const std::vector<std::int64_t>& track_ids)
{
    const TrackStore store = services.collection().tracks();
    std::vector<std::vector<std::int64_t>> out;
    std::set<std::int64_t> seen;
    for (const std::int64_t id : track_ids) {
        if (seen.count(id) != 0) {
            continue;
        }
        std::vector<std::int64_t> record = store.record_tracks(id);
        if (record.empty()) {
            continue;
        }
        seen.insert(record.begin(), record.end());
        out.push_back(std::move(record));
    }
    return out;
}

QString print_tempo_text(double bpm)
{
    return QString::asprintf("%g", bpm);
}

std::vector<print::PrintRecord> print_records(AppServices& services,
                                              const std::vector<std::vector<std::int64_t>>& records)
{
    const TrackStore store = services.collection().tracks();
    std::vector<print::PrintRecord> out;
    out.reserve(records.size());
    for (const auto& ids : records) {
        std::vector<Track> tracks;
        for (const std::int64_t id : ids) {
            if (auto track = store.track(id)) {
                tracks.push_back(std::move(*track));
            }
        }
        if (tracks.empty()) {
            continue;
        }
        std::stable_sort(tracks.begin(), tracks.end(), [](const Track& a, const Track& b) {
            const bool a_none = a.side.trimmed().isEmpty();
            const bool b_none = b.side.trimmed().isEmpty();
            if (a_none != b_none) {
                return b_none;
            }
            if (!a_none) {
                const int order = location_order::compare(a.side, b.side);
                if (order != 0) {
                    return order < 0;
                }
            }
            return a.id < b.id;
        });
        print::PrintRecord record;
        record.artist = tracks.front().artist;
        record.album = tracks.front().album;
        QString first_location;
        for (const Track& track : tracks) {
            const QString place = track.location.trimmed();
            if (place.isEmpty()) {
                continue;
            }
            if (first_location.isEmpty() || location_order::compare(place, first_location) < 0) {
                if (!first_location.isEmpty()) {
                    record.mixed_locations = true;
                }
                first_location = place;
            } else if (place != first_location) {
                record.mixed_locations = true;
            }
        }
        record.location = first_location;
        if (const auto release = store.release(tracks.front().id)) {
            record.release_id = release->release_id;
        }
        for (const Track& track : tracks) {
            record.tracks.push_back(print::PrintTrack{track.side, track.title,
                                                      track.bpm ? print_tempo_text(*track.bpm) : QString(),
                                                      services.key_name(track.key), track.rpm});
        }
        out.push_back(std::move(record));
    }
    return out;
}
