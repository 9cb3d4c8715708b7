#pragma once

// Logging categories of the box store.
//
// lcBoxStore ("vantri.store") carries what goes wrong while a box is in use: failed disk
// writes, failed compactions, unreadable values. lcBoxRecovery ("vantri.store.recovery")
// carries only the messages that say why stored data changed on opening: a log restored
// from its compacted copy, a damaged tail cut off, an unreadable log set aside. The
// program keeps that one category on when it turns the rest of its logging off, so that
// these reach the console.

#include <QLoggingCategory>

inline constexpr char kBoxRecoveryCategory[] = "vantri.store.recovery";

Q_DECLARE_LOGGING_CATEGORY(lcBoxStore)
Q_DECLARE_LOGGING_CATEGORY(lcBoxRecovery)
