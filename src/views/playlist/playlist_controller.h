#pragma once

// Contract: the rules of the playlist page: the tiles it shows (the playlists of the
// playlist state holder, in order, and which one is selected), connecting to and deleting
// a playlist behind a loading view of fixed length, and opening the portal website, only
// when it is an http(s) address. The state
// holder, the repository and the view context outlive the controller; work it starts goes
// on when the page is gone. UI thread only.

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class PlayListBloc;
class PlaylistRepository;
class ViewContext;

class PlaylistController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // One map per playlist: "id", "title".
    Q_PROPERTY(QVariantList playlists READ playlists NOTIFY changed)
    Q_PROPERTY(QString selectedPlaylistId READ selectedPlaylistId NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString mainUrl READ mainUrl CONSTANT)
    Q_PROPERTY(QString macAddress READ macAddress CONSTANT)
    Q_PROPERTY(QString deviceKey READ deviceKey CONSTANT)
    // How long the loading view stays after a connection and after a deletion.
    Q_PROPERTY(int connectWaitMs MEMBER m_connectWaitMs)
    Q_PROPERTY(int deleteWaitMs MEMBER m_deleteWaitMs)

public:
    explicit PlaylistController(QObject *parent = nullptr); // services from the root view
    PlaylistController(PlayListBloc &bloc, PlaylistRepository &repository, ViewContext &context,
                       QObject *parent = nullptr);

    QVariantList playlists() const;
    QString selectedPlaylistId() const;
    bool isLoading() const { return m_loading.isActive(); }
    static QString mainUrl();
    static QString macAddress();
    static QString deviceKey();

    // Connect on a tile's dialog: activates the playlist unless it is the selected one.
    Q_INVOKABLE void connectTo(const QString &id);
    // Delete on a tile's dialog; the outcome shows through the playlist state.
    Q_INVOKABLE void remove(const QString &id);
    // Opens the portal website in the system's browser; false when it was not opened.
    Q_INVOKABLE bool openWebsite() const;
    // Only http(s) addresses with a host go to the browser: the portal chooses this text.
    static bool isWebAddress(const QString &address);

Q_SIGNALS:
    void changed();
    void isLoadingChanged();

private:
    void startLoading(int waitMs);

    PlayListBloc &m_bloc;
    PlaylistRepository &m_repository;
    ViewContext &m_context;
    QTimer m_loading;
    int m_connectWaitMs = 8000;
    int m_deleteWaitMs = 5000;
};
