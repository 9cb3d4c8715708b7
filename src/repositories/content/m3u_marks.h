#pragma once

// The inputs of parseM3u() that come from the services: the personal lists of the active
// playlist and the titles of the pseudo-categories in the user's language. They read the
// store, so they run on the UI thread; the parse then runs on a worker with the values.

#include "catalogue/m3u_parser.h"

class StorageRepository;

M3uMarks readM3uMarks(const StorageRepository &storage);
M3uTexts readM3uTexts();
