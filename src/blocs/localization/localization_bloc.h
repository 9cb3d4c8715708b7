#pragma once

// Contract: LocalizationBloc switches the interface language: it installs another table
// of translated texts from the stored language tables, stores the choice in the core box
// and tells the process-wide record. One instance for the whole run, owned by the root
// view; it uses the StorageRepository of the locator, which outlives it. Handlers run
// detached (see Bloc). A code missing from the stored tables changes nothing after SELECT.

#include <qcoro/qcorotask.h>

#include "blocs/common/bloc.h"
#include "blocs/localization/localization_state.h"

class StorageRepository;

class LocalizationBloc : public Bloc<LocalizationState>
{
    Q_OBJECT
    Q_PROPERTY(int status READ status NOTIFY changed)
    Q_PROPERTY(QString selectedCode READ selectedCode NOTIFY changed)

public:
    explicit LocalizationBloc(StorageRepository &storage, QObject *parent = nullptr);

    int status() const { return int(m_state.status); }
    QString selectedCode() const { return m_state.selectedCode; }

    Q_INVOKABLE void selectLanguage(const QString &code) { onSelectLanguage({code}); }

Q_SIGNALS:
    // After a new table of texts is installed: texts shown from now on change.
    void languageInstalled();

private:
    QCoro::Task<> onSelectLanguage(SelectLanguage event);

    StorageRepository &m_storage;
};
