#pragma once

// Contract: EpisodsBloc holds the seasons and episodes of the one series the user has
// opened, with the selected season and episode. One instance for the whole run, owned by
// the root view; it uses the player and storage services, which outlive it. Handlers run
// detached and interleave at their waits (see Bloc). Records change in place (watched,
// progress); the lists are replaced only by loading and clearing.

#include <qcoro/qcorotask.h>

#include "blocs/common/bloc.h"
#include "blocs/episods/episods_state.h"

class PlayerRepository;
class StorageRepository;
class ViewContext;

class EpisodsBloc : public Bloc<EpisodsState>
{
    Q_OBJECT
    Q_PROPERTY(int status READ status NOTIFY changed)
    Q_PROPERTY(int selectedSeasonIndex READ selectedSeasonIndex NOTIFY changed)
    Q_PROPERTY(int selectedEpisodIndex READ selectedEpisodIndex NOTIFY changed)

public:
    explicit EpisodsBloc(QObject *parent = nullptr); // services from the locator
    EpisodsBloc(PlayerRepository &player, StorageRepository &storage, QObject *parent = nullptr);

    int status() const { return int(m_state.status); }
    int selectedSeasonIndex() const { return m_state.selectedSeasonIndex; }
    int selectedEpisodIndex() const { return m_state.selectedEpisodIndex; }

    void loadEpisods(ContentPtr content, JsonMap details)
    {
        onLoadEpisods({std::move(content), std::move(details)});
    }
    Q_INVOKABLE void clear() { onClearEpisods({}); }
    Q_INVOKABLE void selectEpisod(bool isSeason, int index) { onSelectEpisod({isSeason, index}); }
    // `key` is "series id-episode id"; the context reaches the catalogue state, which
    // marks the series watched with its first watched episode.
    void watched(ViewContext &context, const QString &key) { onWatched(context, {key}); }
    // `key` is "series id:episode id".
    Q_INVOKABLE void addToContinueEpisods(const QString &key, double progress)
    {
        onAddToContinueEpisods({key, progress});
    }

    // The seasons and episodes of an Xtream series-info object; an error when it is
    // malformed. Public for the tests and the diagnostics tool.
    struct Built
    {
        QList<SeasonPtr> seasons;
        QList<EpisodPtr> episods;
    };
    Result<Built> buildFromDetails(const ContentModel &content, const JsonMap &details) const;

private:
    QCoro::Task<> onLoadEpisods(LoadEpisods event);
    void onClearEpisods(ClearEpisods event);
    QCoro::Task<> onSelectEpisod(SelectEpisod event);
    QCoro::Task<> onWatched(ViewContext &context, WatchedEpisod event);
    QCoro::Task<> onAddToContinueEpisods(AddToContinueEpisods event);
    void publishStatus(EpisodsProcessStatus status) { publish(m_state.withStatus(status)); }

    PlayerRepository &m_player;
    StorageRepository &m_storage;
};
