#pragma once

// Contract: ThemeBloc holds the background picture shown behind every screen and stores
// the choice in the core box. One instance for the whole run, owned by the root view; it
// uses the StorageRepository of the locator, which outlives it. Handlers run detached
// (see Bloc). Theme names are stored as given.

#include <qcoro/qcorotask.h>

#include "blocs/common/bloc.h"
#include "blocs/theme/theme_state.h"

class StorageRepository;

class ThemeBloc : public Bloc<ThemeState>
{
    Q_OBJECT
    Q_PROPERTY(int status READ status NOTIFY changed)
    Q_PROPERTY(QString theme READ theme NOTIFY changed)
    Q_PROPERTY(QString imageFile READ imageFile NOTIFY changed)

public:
    explicit ThemeBloc(StorageRepository &storage, QObject *parent = nullptr);

    int status() const { return int(m_state.status); }
    QString theme() const { return m_state.theme; }
    QString imageFile() const { return m_state.imageFile(); }

    Q_INVOKABLE void selectTheme(const QString &theme) { onSelectTheme({theme}); }

private:
    QCoro::Task<> onSelectTheme(SelectTheme event);

    StorageRepository &m_storage;
};
