#include "discogs/collection_store.h"

#include "discogs/collection_fields.h"
#include "discogs/collection_listing.h"
#include "discogs/json_member.h"
#include "discogs/release_lookup.h"
#include "discogs/release_text.h"

#include <cstdlib>

using Json = nlohmann::ordered_json;
using Code = CollectionProblemCode;
using namespace collection_fields;
using discogs_json::member;

CollectionAlbum collection_album(const nlohmann::ordered_json& release, const std::string& requested_id)
{
    if (!release.is_object())
        throw DiscogsDocumentError(Code::NoRelease);
    const std::string id = release_number(member(release, "id")).digits;
    const Json requested = requested_id;
    if (id.empty() || id != release_number(&requested).digits)
        throw DiscogsDocumentError(Code::AnotherRelease);

    CollectionAlbum album;
    const std::vector<ReleaseTrack> tracks = usable_tracks(release);
    if (tracks.empty())
        return album;
    if (tracks.size() > COLLECTION_MAX_TRACKS)
        throw DiscogsDocumentError(Code::TooManyTracks, {{"count", std::to_string(tracks.size())},
                                                         {"limit", std::to_string(COLLECTION_MAX_TRACKS)}});

    const std::string artist_text = release_artist(release);
    const std::string album_text = release_album(release);
    const std::string genre_text = release_genre(release);
    if (too_long(artist_text))
        throw DiscogsDocumentError(Code::ArtistTooLong);
    if (too_long(album_text))
        throw DiscogsDocumentError(Code::TitleTooLong);
    if (too_long(genre_text))
        throw DiscogsDocumentError(Code::GenreTooLong);
    const QString artist = form_text(artist_text);
    if (artist.isEmpty())
        throw DiscogsDocumentError(Code::NoArtist);
    const QString album_title = form_text(album_text);
    const QString genre = form_text(genre_text);
    const QString rpm = QString::fromStdString(release_speed(release, "33\u2153"));

    album.tracks.reserve(tracks.size());
    for (const ReleaseTrack& entry : tracks) {
        if (too_long(entry.title))
            throw DiscogsDocumentError(Code::TitleTooLong);
        if (too_long(entry.position))
            throw DiscogsDocumentError(Code::PositionTooLong);
        Track track;
        track.artist = artist;
        track.title = form_text(entry.title);
        track.album = album_title;
        track.side = form_text(entry.position);
        track.genre = genre;
        track.rpm = rpm;
        // No BPM typed (null) and no note: the form stores the empty text.
        track.notes = QString();
        album.tracks.push_back(std::move(track));
    }
    album.link.release_id = std::strtoll(id.c_str(), nullptr, 10);
    album.link.release_json = release_json(release);
    return album;
}

StoredRelease store_collection_release(const TrackStore& store, const nlohmann::ordered_json& release,
                                       const std::string& requested_id)
{
    const CollectionAlbum album = collection_album(release, requested_id);
    StoredRelease stored;
    if (album.tracks.empty()) {
        stored.outcome = StoredRelease::Outcome::NoUsableTracks;
        return stored;
    }
    const auto ids = store.insert_album_unless_linked(album.tracks, album.link);
    if (!ids) {
        stored.outcome = StoredRelease::Outcome::AlreadyInLibrary;
        return stored;
    }
    stored.outcome = StoredRelease::Outcome::Imported;
    stored.tracks = static_cast<int>(ids->size());
    return stored;
}
