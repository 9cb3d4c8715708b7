#pragma once

// Contract: the base of every state holder. A holder keeps one immutable State value;
// publish() replaces it and emits changed() once, but only when the new state differs
// from the current one by State::operator== (which covers exactly the fields that count).
// Events start handler coroutines that run detached: handlers of different events
// interleave at their co_await points, and each re-checks its holder after a wait.
// UI thread only.

#include <QObject>
#include <QThread>

class BlocBase : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

template<typename State>
class Bloc : public BlocBase
{
public:
    using BlocBase::BlocBase;

    const State &state() const { return m_state; }

protected:
    // Returns whether the state was delivered.
    bool publish(State next)
    {
        Q_ASSERT(thread() == QThread::currentThread());
        if (next == m_state)
            return false;
        m_state = std::move(next);
        Q_EMIT changed();
        return true;
    }

    State m_state;
};
