#pragma once

#include <qcoro/qcorotask.h>

// Registers the program's services in the locator, in their fixed order, and completes
// when every asynchronous one is ready.
QCoro::Task<> setUpServices();
