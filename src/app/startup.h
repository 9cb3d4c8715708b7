#pragma once

// The start-up sequence after the application object exists: services, the data folder,
// the core box, the player engine, the environment file and the window. Each step must
// succeed before the next; the first failure ends start-up with its message and nothing
// is shown.

#include <QString>

#include "shared/utils/result.h"

class QQmlApplicationEngine;
class QQuickWindow;

// Steps up to and including the environment file (everything before the window).
[[nodiscard]] VoidResult prepareRun();

// Loads the root view, sizes, titles and centres its window and shows it.
[[nodiscard]] Result<QQuickWindow *> showRootView(QQmlApplicationEngine &engine);

// Reads KEY=VALUE lines of an environment file's text.
QHash<QString, QString> parseEnvironment(const QByteArray &text);

// The framed console message of a failed start.
QString framedMessage(const QString &message);
