#include "cDialogs.h"
