#include "app/print_lists.h"

#include "app/app_services.h"
#include "app/key_field.h"
#include "app/location_field.h"
#include "app/print_records.h"
#include "store/crate_store.h"

void fill_list_header(AppServices& services, print::ListContent& content, const QDate& today)
{
    content.date = today.toString(QStringLiteral("yyyy-MM-dd"));
    content.page_of = services.tr("Page {page} of {pages}");
}

std::shared_ptr<const print::ListContent> crate_list_content(AppServices& services, std::int64_t crate_id,
                                                             const QDate& today)
{
    const CrateStore store = services.collection().crates();
    std::optional<Crate> crate;
    for (const Crate& c : store.crates()) {
        if (c.id == crate_id) {
            crate = c;
        }
    }
    if (!crate) {
        return nullptr;
    }
    const bool bag = crate->bag_date.has_value();
    const std::vector<CrateRecord> records = bag ? store.pull_list(crate_id) : store.records(crate_id);

    auto content = std::make_shared<print::ListContent>();
    fill_list_header(services, *content, today);
    content->title = crate->name;
    content->tick_boxes = true;
    if (bag) {
        content->note = services.tr("Pull list for the gig on %1").arg(crate->bag_date->toString(QStringLiteral("yyyy-MM-dd")));
    }
    content->columns = {
        print::fixed_column(QStringLiteral("#"), true),
        print::text_column(services.tr("Artist")),
        print::text_column(services.tr("Album")),
        print::text_column(services.tr(LOCATION_CAPTION)),
        print::fixed_column(services.tr("Position")),
        print::text_column(services.tr("Track title")),
        print::fixed_column(services.tr("BPM"), true),
        print::fixed_column(services.tr(KEY_CAPTION)),
    };
    int place = 0;
    for (const CrateRecord& record : records) {
        const std::vector<print::PrintRecord> printed = print_records(services, {record.track_ids});
        if (printed.empty()) {
            continue;  // its tracks went while the list was read
        }
        const print::PrintRecord& r = printed.front();
        print::ListBlock block;
        QString location = r.location.trimmed().isEmpty() ? services.tr("no location") : r.location;
        if (r.mixed_locations) {
            location += QStringLiteral(" (") + services.tr("mixed") + QLatin1Char(')');
        }
        block.flagged = bag && r.location.trimmed().isEmpty();
        const QString number = QString::number(++place);
        if (r.tracks.empty()) {
            block.lines.push_back({number, r.artist, r.album, location});
        }
        for (std::size_t t = 0; t < r.tracks.size(); ++t) {
            const print::PrintTrack& track = r.tracks[t];
            if (t == 0) {
                block.lines.push_back({number, r.artist, r.album, location, track.position, track.title, track.tempo,
                                       track.key});
            } else {
                block.lines.push_back({QString(), QString(), QString(), QString(), track.position, track.title,
                                       track.tempo, track.key});
            }
        }
        content->blocks.push_back(std::move(block));
    }
    content->count = place == 1 ? services.tr("1 record") : services.tr("%1 records").arg(place);
    return content;
}
