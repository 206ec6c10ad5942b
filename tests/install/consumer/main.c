/* Links the installed library through its CMake package and calls it. */
#include <string.h>

#include "zelt.h"

int main(void) { return strcmp(zeltGetLibVersion()->versionText, "7.1.0 (r36264)") == 0 ? 0 : 1; }
