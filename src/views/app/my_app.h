#pragma once

// Contract: MyApp is the root view's C++ side. It owns the state holders of the whole run,
// each built the first time a screen or a service asks for it, and hands screens the
// services they use. One instance, created in main() before the QML is loaded and
// destroyed after it; the locator's services outlive it. UI thread only.

#include <QObject>

#include "blocs/localization/localization_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "shared/theme/app_fonts.h"
#include "views/app/util_bridge.h"

class MyApp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(LocalizationBloc *localization READ localization CONSTANT)
    Q_PROPERTY(ThemeBloc *theme READ theme CONSTANT)
    Q_PROPERTY(UtilBridge *util READ util CONSTANT)
    Q_PROPERTY(AppFonts *fonts READ fonts CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    explicit MyApp(QObject *parent = nullptr);
    ~MyApp() override;

    static MyApp *instance();

    LocalizationBloc *localization();
    ThemeBloc *theme();
    UtilBridge *util();
    AppFonts *fonts();
    QString title() const;

private:
    LocalizationBloc *m_localization = nullptr;
    ThemeBloc *m_theme = nullptr;
    UtilBridge *m_util = nullptr;
    AppFonts *m_fonts = nullptr;
};
