/*
 * Turns the engine's tracks into chooser rows and hands on the confirmed one. labels() maps each
 * track through labelOf in list order, so row i of the view is always m_tracks[i], and select()
 * checks that row, then passes its track to the callback at most once. labelOf tests the ids "no"
 * and "auto" before anything else, so those two rows never show a language or title.
 */
#include "repositories/player/track_choice.h"

#include "repositories/util/util_repository.h"

using namespace Qt::StringLiterals;

TrackChoice::TrackChoice(QList<PlayerTrack> tracks, int selectedIndex,
                         std::function<void(const PlayerTrack &)> onSelected, QObject *parent)
    : QObject(parent)
    , m_tracks(std::move(tracks))
    , m_selectedIndex(selectedIndex)
    , m_onSelected(std::move(onSelected))
{}

QString TrackChoice::labelOf(const PlayerTrack &track)
{
    if (track.id == u"no")
        return UtilRepository::getText(u"off"_s, u"Off"_s).toUpper();
    if (track.id == u"auto")
        return UtilRepository::getText(u"auto"_s, u"Auto"_s).toUpper();
    if (!track.language.isEmpty())
        return track.language.toUpper();
    if (!track.title.isEmpty())
        return track.title.toUpper();
    // A track with neither language nor title and id "3" reads "TRACK 3"; the id is appended as it
    // is.
    return u"TRACK "_s + track.id;
}

QStringList TrackChoice::labels() const
{
    QStringList labels;
    labels.reserve(m_tracks.size());
    for (const PlayerTrack &track : m_tracks)
        labels.append(labelOf(track));
    return labels;
}

void TrackChoice::select(int index)
{
    if (index < 0 || index >= m_tracks.size() || !m_onSelected)
        return;
    // Once: a second OK on the same dialog chooses nothing more.
    const auto onSelected = std::exchange(m_onSelected, nullptr);
    onSelected(m_tracks.at(index));
}
