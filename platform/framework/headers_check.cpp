// Every public header compiles on its own and together.
#include "framework.h"
