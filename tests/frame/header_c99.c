/* The public header is plain C99, and a C caller links the shared library. */
#include <string.h>

#include "zelt.h"

int main(void) {
    const LibVersion* v = zeltGetLibVersion();
    VolumeSize s = {1, 2, 3};
    if (!v || v->major != 7 || strcmp(v->versionText, "7.1.0 (r36264)") != 0) return 1;
    return s.width + (int)sizeof(TriangleAccel) == 41 ? 0 : 2;
}
