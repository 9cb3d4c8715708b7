#pragma once

// Records every state a holder publishes, so a test can compare the whole sequence.

#include <QList>
#include <QObject>

template<typename BlocT>
class StateRecorder
{
public:
    using State = std::decay_t<decltype(std::declval<BlocT>().state())>;

    explicit StateRecorder(BlocT &bloc)
    {
        QObject::connect(&bloc, &BlocT::changed, &m_context,
                         [this, &bloc] { m_states.append(bloc.state()); });
    }

    const QList<State> &states() const { return m_states; }
    void clear() { m_states.clear(); }

private:
    QObject m_context;
    QList<State> m_states;
};
