#include "cSerialDevice.h"
