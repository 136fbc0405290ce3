/* Writes COUNT commas to standard output, a megabyte at a time: a row far
 * wider than any buffer, made without a file on disk.
 * usage: commas COUNT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: commas COUNT\n", stderr);
        return 2;
    }
    unsigned long long left = strtoull(argv[1], NULL, 10);
    static char block[1 << 20];
    memset(block, ',', sizeof block);
    while (left > 0) {
        const size_t n = left < sizeof block ? (size_t)left : sizeof block;
        if (fwrite(block, 1, n, stdout) != n) {
            return 1;
        }
        left -= n;
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
