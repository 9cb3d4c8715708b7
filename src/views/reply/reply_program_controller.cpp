/*
 * Drives the catch-up programmes page. QML sets a channel and its programmes, start() groups them
 * into days and shows the first, and selectDay() switches days. Each shown day is also pushed to
 * the content state with updatePrograms, so the index given to selectProgram counts rows of the
 * shown day. Scroll and play requests wait kSettleMs before acting.
 */
#include "views/reply/reply_program_controller.h"

#include <chrono>

#include <QDateTime>

#include <qcoro/qcorotimer.h>

#include "blocs/content/content_bloc.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"
#include "views/reply/reply_records.h"

using namespace Qt::StringLiterals;

ReplyProgramController::ReplyProgramController(QObject *parent)
    : ReplyProgramController(*MyApp::instance()->content(), service<UtilRepository>(), parent)
{}

ReplyProgramController::ReplyProgramController(ContentBloc &content, UtilRepository &util,
                                               QObject *parent)
    : QObject(parent)
    , m_content(&content)
    , m_util(util)
    , m_dayPrograms(
          {{"title"_ba, [](const ReplyProgramRow &row) { return QVariant(row.title); }},
           {"startTime"_ba, [](const ReplyProgramRow &row) { return QVariant(row.startTime); }},
           {"stopTime"_ba, [](const ReplyProgramRow &row) { return QVariant(row.stopTime); }},
           {"hasArchive"_ba,
            [](const ReplyProgramRow &row) { return QVariant(row.program->hasArchive); }}})
{
    connect(&content, &ContentBloc::changed, this, &ReplyProgramController::redraw);
    // The first redraw copies the state's current selected index, so a later
    // selectedProgramChanged means a real change.
    redraw();
}

QString ReplyProgramController::getDayStr(const ProgramModel &program)
{
    // Days are keyed by start time alone, so a programme that crosses midnight belongs to the day
    // it begins.
    return UtilRepository::getDayStr(program.startTimestamp);
}

void ReplyProgramController::setChannelValue(const QVariant &channel)
{
    m_channel = channel.value<ChannelPtr>();
    Q_EMIT channelChanged();
}

QVariant ReplyProgramController::programsValue() const
{
    return recordsValue(m_programs);
}

void ReplyProgramController::setProgramsValue(const QVariant &programs)
{
    m_programs = recordsFrom<ProgramPtr>(programs);
    Q_EMIT channelChanged();
}

void ReplyProgramController::setData(ChannelPtr channel, QList<ProgramPtr> programs)
{
    m_channel = std::move(channel);
    m_programs = std::move(programs);
    Q_EMIT channelChanged();
}

QList<ProgramPtr> ReplyProgramController::dayPrograms() const
{
    QList<ProgramPtr> programs;
    programs.reserve(m_dayPrograms.rows().size());
    for (const ReplyProgramRow &row : m_dayPrograms.rows())
        programs.append(row.program);
    return programs;
}

void ReplyProgramController::start()
{
    // Day labels keep the order in which they first appear in m_programs; an empty programme list
    // gives no days.
    m_days.clear();
    for (const ProgramPtr &program : std::as_const(m_programs)) {
        const QString day = getDayStr(*program);
        if (!m_days.contains(day))
            m_days.append(day);
    }
    // With no days, showDay(0) still runs and leaves an empty list with day 0 selected.
    showDay(0);
    if (m_content)
        m_content->updatePrograms(dayPrograms());
}

void ReplyProgramController::showDay(int index)
{
    const QString day = m_days.value(index);
    QList<ReplyProgramRow> rows;
    for (const ProgramPtr &program : std::as_const(m_programs)) {
        // An index past the last day shows no rows.
        if (index >= m_days.size() || getDayStr(*program) != day)
            continue;
        const auto start = m_util.getProgramTime(program->startTimestamp);
        const auto stop = m_util.getProgramTime(program->stopTimestamp);
        // A time the utility cannot format becomes an empty string; the row is kept.
        rows.append({program, UtilRepository::programTitle(*program), start ? *start : QString(),
                     stop ? *stop : QString()});
    }
    m_selectedDay = index;
    m_dayPrograms.setRows(std::move(rows));
    Q_EMIT dayChanged();
}

void ReplyProgramController::selectDay(int index)
{
    // Out-of-range indexes from QML change nothing, not even the content state.
    if (index < 0 || index >= m_days.size())
        return;
    showDay(index);
    if (m_content)
        m_content->updatePrograms(dayPrograms());
    settleThenScroll();
}

QCoro::Task<> ReplyProgramController::settleThenScroll()
{
    QPointer<ReplyProgramController> self(this);
    // scrollToTop comes kSettleMs after the rows were replaced, and not at all if the controller
    // was destroyed meanwhile.
    co_await QCoro::sleepFor(std::chrono::milliseconds(kSettleMs));
    if (self)
        Q_EMIT self->scrollToTop();
}

void ReplyProgramController::goToPlayer(int index)
{
    // The content state learns the selection at once; the checks on the row wait until after the
    // pause.
    if (m_content)
        m_content->selectProgram(index);
    settleThenPlay(index);
}

QCoro::Task<> ReplyProgramController::settleThenPlay(int index)
{
    QPointer<ReplyProgramController> self(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(kSettleMs));
    if (!self)
        co_return;
    const QList<ReplyProgramRow> &rows = m_dayPrograms.rows();
    // The day may have changed during the pause, so the index is checked against the rows as they
    // are now.
    if (index < 0 || index >= rows.size())
        co_return;
    if (!rows.at(index).program->hasArchive) {
        m_util.showToast(u"Unavailable to play the program"_s);
        co_return;
    }
    // A second press while the first is settling finds the player already on its way.
    if (!m_canPush)
        co_return;
    m_canPush = false;
    Q_EMIT canPushChanged();
    Q_EMIT openPlayer();
}

void ReplyProgramController::playerClosed()
{
    // Only a real change emits canPushChanged; closing the player allows the next openPlayer.
    if (m_canPush)
        return;
    m_canPush = true;
    Q_EMIT canPushChanged();
}

void ReplyProgramController::goBack()
{
    if (m_content)
        m_content->selectProgram(-1);
    Q_EMIT closeRequested();
}

void ReplyProgramController::redraw()
{
    if (!m_content)
        return;
    const int selected = m_content->state().selectedProgramIndex;
    // Only the selected programme index of the content state is followed here.
    if (selected == m_selectedProgramIndex)
        return;
    m_selectedProgramIndex = selected;
    Q_EMIT selectedProgramChanged();
}
