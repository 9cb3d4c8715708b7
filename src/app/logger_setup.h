#pragma once

// The logging facility: the root level is OFF, so nothing is emitted unless a level is set
// on an individual logger. One listener receives whatever records pass and writes them to
// stderr. The one logger set on from the start is the box store's recovery logger
// (warnings of "vantri.store.recovery"): its few messages say why stored data changed when
// a box was opened (a damaged tail cut off, a log restored or set aside).
void initRootLogger();

// Enables records of one logging category ("vantri.store") from `level` up
// (0 debug, 1 info, 2 warning, 3 critical); a negative level turns it off again.
void setLoggerLevel(const char *category, int level);
