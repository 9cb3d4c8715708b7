/*
 * Publishes EXPIRE_UPDATE, waits 50 ms and, if the bloc still exists, publishes EXPIRE_UPDATED
 * with the new date.
 */
#include "blocs/user/user_bloc.h"

#include <QPointer>

#include <qcoro/qcorotimer.h>

QCoro::Task<> UserBloc::onUserExpiredUpdate(UserExpiredUpdate event)
{
    QPointer<UserBloc> self(this);
    publish(m_state.copyWith({.status = UserProcessStatus::EXPIRE_UPDATE}));
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    // The bloc may be destroyed during the wait; the QPointer then reads null.
    if (!self)
        co_return;
    publish(
        m_state.copyWith({.status = UserProcessStatus::EXPIRE_UPDATED, .expireAt = event.expDate}));
}
