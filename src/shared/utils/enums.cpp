#include "shared/utils/enums.h"
