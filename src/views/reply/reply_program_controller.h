#pragma once

// Contract: the rules of the catch-up programmes page of one channel. It groups the
// channel's archived programmes by the local day they start on (days in order of first
// appearance), lists the programmes of the chosen day in guide order and hands them to the
// content state, so that the player steps through the same list. It copies the state's
// selected programme at each redraw and decides whether a programme can be played: a
// toast for a programme without archive, otherwise one player page at a time
// (openPlayer(); playerClosed() allows the next). The page does layout, scrolls when
// scrollToTop() asks and closes itself on closeRequested(). The content state holder and
// the services outlive the controller. UI thread only.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "models/channel/channel_model.h"
#include "models/program/program_model.h"
#include "views/reply/row_list_model.h"

class ContentBloc;
class UtilRepository;

// One programme as its row shows it.
struct ReplyProgramRow
{
    ProgramPtr program;
    QString title;     // decoded, or as it came when it does not decode
    QString startTime; // in the clock the user chose
    QString stopTime;

    bool operator==(const ReplyProgramRow &other) const { return program == other.program; }
};

class ReplyProgramController
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariant channel READ channelValue WRITE setChannelValue NOTIFY channelChanged)
    Q_PROPERTY(QVariant programs READ programsValue WRITE setProgramsValue NOTIFY channelChanged)
    Q_PROPERTY(QString title READ title NOTIFY channelChanged)
    Q_PROPERTY(QStringList days READ days NOTIFY dayChanged)
    Q_PROPERTY(int selectedDay READ selectedDay NOTIFY dayChanged)
    // Roles: title, startTime, stopTime, hasArchive.
    Q_PROPERTY(QAbstractItemModel *dayPrograms READ dayProgramsModel CONSTANT)
    Q_PROPERTY(int selectedProgramIndex READ selectedProgramIndex NOTIFY selectedProgramChanged)
    Q_PROPERTY(bool canPush READ canPush NOTIFY canPushChanged)

public:
    // The wait after telling the content state, before the page acts on it.
    static constexpr int kSettleMs = 50;

    explicit ReplyProgramController(QObject *parent = nullptr); // services from the root view
    ReplyProgramController(ContentBloc &content, UtilRepository &util, QObject *parent = nullptr);

    // "05 Mar, 2024": the local day the programme starts on, English month names whatever
    // the locale; empty when the start time is not a number.
    static QString getDayStr(const ProgramModel &program);

    QVariant channelValue() const { return QVariant::fromValue(m_channel); }
    void setChannelValue(const QVariant &channel);
    QVariant programsValue() const;
    void setProgramsValue(const QVariant &programs);
    // For C++ callers; start() builds the days.
    void setData(ChannelPtr channel, QList<ProgramPtr> programs);
    QString title() const { return m_channel ? m_channel->title : QString(); }

    QStringList days() const { return m_days; }
    int selectedDay() const { return m_selectedDay; }
    QAbstractItemModel *dayProgramsModel() { return &m_dayPrograms; }
    QList<ProgramPtr> dayPrograms() const;
    int selectedProgramIndex() const { return m_selectedProgramIndex; }
    bool canPush() const { return m_canPush; }

    // The page is shown: days, the first day's programmes, and those go to the content state.
    void start();
    Q_INVOKABLE void selectDay(int index);
    Q_INVOKABLE void goToPlayer(int index);
    // The player page opened from here has closed.
    Q_INVOKABLE void playerClosed();
    // Clears the selected programme and closes the page.
    Q_INVOKABLE void goBack();

    void classBegin() override {}
    void componentComplete() override { start(); }

Q_SIGNALS:
    void channelChanged();
    void dayChanged();
    void selectedProgramChanged();
    void canPushChanged();
    void scrollToTop();
    void openPlayer();
    void closeRequested();

private:
    QCoro::Task<> settleThenScroll();
    QCoro::Task<> settleThenPlay(int index);
    void showDay(int index);
    void redraw();

    QPointer<ContentBloc> m_content;
    UtilRepository &m_util;
    ChannelPtr m_channel;
    QList<ProgramPtr> m_programs;
    QStringList m_days;
    int m_selectedDay = 0;
    RowListModel<ReplyProgramRow> m_dayPrograms;
    int m_selectedProgramIndex = -1;
    bool m_canPush = true;
};
