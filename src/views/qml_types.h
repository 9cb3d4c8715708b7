#pragma once

// Makes the C++ side of the views known to QML under "Vantri.Core": the root view as the
// singleton App, and the controllers that screens create. Call once before loading QML,
// with the MyApp instance already built.
void registerQmlTypes();
