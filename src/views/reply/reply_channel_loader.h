#pragma once

// Contract: the state of one row of the catch-up channels page: it asks the guide service
// once for the channel's archived programmes and decides what activating the row does (a
// toast while there is nothing to show, otherwise the programmes page through
// openPrograms()). An answer that arrives after the row is gone is dropped. The guide and
// utility services outlive the row. UI thread only.

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "models/channel/channel_model.h"

class ContentRepository;
class UtilRepository;

class ReplyChannelLoader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant channel READ channelValue WRITE setChannelValue NOTIFY channelChanged)
    Q_PROPERTY(QString title READ title NOTIFY channelChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY channelChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY programsChanged)
    Q_PROPERTY(int count READ count NOTIFY programsChanged)

public:
    explicit ReplyChannelLoader(QObject *parent = nullptr); // services from the locator
    ReplyChannelLoader(ContentRepository &content, UtilRepository &util, QObject *parent = nullptr);

    QVariant channelValue() const { return QVariant::fromValue(m_channel); }
    void setChannelValue(const QVariant &channel);
    void setChannel(ChannelPtr channel);
    QString title() const { return m_channel ? m_channel->title : QString(); }
    QString icon() const { return m_channel ? QString::fromUtf8(m_channel->icon) : QString(); }
    bool isLoaded() const { return m_isLoaded; }
    int count() const { return int(m_programs.size()); }
    const QList<ProgramPtr> &programs() const { return m_programs; }

    // Once the row is shown: the archived programmes of the channel, unless already loaded.
    Q_INVOKABLE void loadProgram();
    // The row was activated.
    Q_INVOKABLE void goToPrograms();

Q_SIGNALS:
    void channelChanged();
    void programsChanged();
    // Open the programmes page for this channel and these programmes (opaque values).
    void openPrograms(const QVariant &channel, const QVariant &programs);

private:
    QCoro::Task<> load(ChannelPtr channel);

    ContentRepository &m_content;
    UtilRepository &m_util;
    ChannelPtr m_channel;
    QList<ProgramPtr> m_programs;
    bool m_isLoaded = false;
    bool m_requested = false;
};
