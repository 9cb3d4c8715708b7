#pragma once

// The logging facility: the root level is OFF, so nothing is emitted unless a level is set
// on an individual logger. One listener receives whatever records pass.
void initRootLogger();

// Enables records of one logging category ("vantri.store") from `level` up
// (0 debug, 1 info, 2 warning, 3 critical); a negative level turns it off again.
void setLoggerLevel(const char *category, int level);
