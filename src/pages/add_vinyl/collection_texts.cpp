#include "pages/add_vinyl/collection_texts.h"

#include "app/utf8_text.h"
#include "app/app_services.h"

QString fill_template(QString text, const std::vector<std::pair<QString, QString>>& args)
{
    for (const auto& [name, value] : args)
        text.replace("{" + name + "}", value);
    return text;
}

QString CollectionTexts::problem(const CollectionProblem& problem) const
{
    if (problem.code == CollectionProblemCode::Message)
        return app_.tr(text_of(problem.value("text")));
    std::vector<std::pair<QString, QString>> values;
    values.reserve(problem.values.size());
    for (const auto& [name, value] : problem.values)
        values.emplace_back(text_of(name), text_of(value));
    return fill_template(app_.tr(english_template(problem.code)), values);
}

QString CollectionTexts::status(const CollectionImport::Row& row) const
{
    using RowStatus = CollectionImport::RowStatus;
    // Every row counted as failed, and only those, reads "failed: …".
    if (CollectionImport::tally_of(row.status) == CollectionImport::Tally::Failed)
        return fill_template(app_.tr("failed: {reason}"), {{"reason", problem(row.problem)}});
    switch (row.status) {
    case RowStatus::New: return app_.tr("new");
    case RowStatus::InLibrary: return app_.tr("in library");
    case RowStatus::Importing: return app_.tr(QString::fromUtf8("importing…"));
    case RowStatus::Imported:
        return row.tracks == 1 ? app_.tr("imported 1 track")
                               : fill_template(app_.tr("imported {count} tracks"), {{"count", QString::number(row.tracks)}});
    case RowStatus::NoUsableTracks: return app_.tr("no usable tracks");
    case RowStatus::ListedTwice: return app_.tr("listed twice");
    case RowStatus::Failed:
    case RowStatus::Unusable: break;
    }
    return {};
}

QString CollectionTexts::message(const CollectionImport::Message& message) const
{
    if (message.kind == CollectionImport::MessageKind::None)
        return {};
    std::vector<std::pair<QString, QString>> values = {{"message", text_of(message.detail)}};
    if (!message.reason.empty())
        values.emplace_back("reason", problem(message.reason));
    return fill_template(app_.tr(message.text), values);
}

QString CollectionTexts::duration(std::chrono::seconds seconds) const
{
    const long long total = seconds.count();
    if (total < 60)
        return app_.tr("under a minute");
    const long long minutes = (total + 59) / 60;
    if (minutes < 60)
        return fill_template(app_.tr("{minutes} min"), {{"minutes", QString::number(minutes)}});
    return fill_template(app_.tr("{hours} h {minutes} min"),
                         {{"hours", QString::number(minutes / 60)}, {"minutes", QString::number(minutes % 60)}});
}

QString CollectionTexts::release_name(const CollectionImport::Row& row) const
{
    const QString artist = text_of(row.item.artist);
    const QString title = text_of(row.item.title);
    if (artist.isEmpty())
        return title;
    return artist + QString::fromUtf8(" – ") + title;
}
