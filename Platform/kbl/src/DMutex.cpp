// DMutex and DMutexGuard are inline; this unit keeps the header checked on its own.
#include "kbl/DMutex.h"
