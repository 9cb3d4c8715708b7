#pragma once

// Contract: UserBloc carries the Xtream account's expiry date to the screens. One instance
// for the whole run, owned by the root view; no dependencies. Handlers run detached
// (see Bloc): an update publishes EXPIRE_UPDATE, then EXPIRE_UPDATED 50 ms later.

#include <qcoro/qcorotask.h>

#include "blocs/common/bloc.h"
#include "blocs/user/user_state.h"

class UserBloc : public Bloc<UserState>
{
    Q_OBJECT
    Q_PROPERTY(int status READ status NOTIFY changed)
    Q_PROPERTY(QString expireAt READ expireAt NOTIFY changed)

public:
    using Bloc::Bloc;

    int status() const { return int(m_state.status); }
    QString expireAt() const { return m_state.expireAt; }

    void updateExpired(const QString &expDate) { onUserExpiredUpdate({expDate}); }

private:
    QCoro::Task<> onUserExpiredUpdate(UserExpiredUpdate event);
};
