#pragma once

// Contract: ContentBloc holds the catalogue of the active playlist for every screen. One
// instance for the whole run, owned by the root view. Handlers run detached (see Bloc).
// The catalogue loading itself arrives with the catalogue services; until then a load
// request is remembered (lastLoad) so that activation can be observed.

#include <optional>

#include "blocs/common/bloc.h"
#include "blocs/content/content_state.h"

class ContentBloc : public Bloc<ContentState>
{
    Q_OBJECT
    Q_PROPERTY(int status READ status NOTIFY changed)

public:
    using Bloc::Bloc;

    int status() const { return int(m_state.status); }

    void loadContents(std::optional<QString> m3uUrl = std::nullopt)
    {
        m_lastLoad = LoadContents{std::move(m3uUrl)};
        Q_EMIT loadRequested();
    }
    const std::optional<LoadContents> &lastLoad() const { return m_lastLoad; }

Q_SIGNALS:
    void loadRequested();

private:
    std::optional<LoadContents> m_lastLoad;
};
