/* Prints the library's version record and calls a few of its functions. */
#include <stdio.h>

#include "zelt.h"

int main(void) {
    const LibVersion* v = zeltGetLibVersion();
    printf("%s %s, built %s (major %d, minor %d, patch %d, revision %d, code %s)\n",
           v->name, v->versionText, v->buildDate, v->major, v->minor, v->patch, v->revision, v->cpuCode);
    return 0;
}
