/* The obvious way to do the batch's input and output: read a CSV with
 * strtod, one number per field, and write as many fields per row as the batch
 * does with printf("%.17g"). It computes nothing; the batch is measured
 * against it.
 *
 *     batch_minimal FIELDS_OUT < houses.csv > results.csv
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    const int fields_out = argc > 1 ? atoi(argv[1]) : 51;
    char line[65536];
    long rows = 0;
    if (fgets(line, sizeof line, stdin) == NULL) {
        return 1;
    }
    while (fgets(line, sizeof line, stdin) != NULL) {
        double sum = 0.0;
        char* at = line;
        /* every field as a number; the id's letter is skipped */
        while (*at != '\0' && *at != '\n') {
            char* end = NULL;
            double value = strtod(at[0] == 'h' ? at + 1 : at, &end);
            sum += value;
            at = strchr(end, ',');
            if (at == NULL) {
                break;
            }
            ++at;
        }
        ++rows;
        for (int i = 0; i < fields_out; ++i) {
            if (printf(i == 0 ? "%.17g" : ",%.17g", sum * (i + 1) / 7.0) < 0) {
                return 2;
            }
        }
        if (putchar('\n') == EOF) {
            return 2;
        }
    }
    return fflush(stdout) == 0 && rows > 0 ? 0 : 2;
}
