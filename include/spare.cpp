// The toolkit's general routines that the program itself does not call.
#include "my.h"
