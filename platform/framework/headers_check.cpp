// Every public header compiles on its own and together.
#include "platform/framework/framework.h"
