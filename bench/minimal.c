/* The floor the audit is measured against: the same input and output as a
 * default run of thermopt, and nothing else. It draws the three survey
 * screens once each, reads standard input to its end, writes a report of the
 * given size the way thermopt does (a new file beside printout.txt, flushed
 * to disk and renamed over it) and prints the closing line. It computes
 * nothing, so it needs no math library.
 *
 * usage: minimal REPORT_BYTES < /dev/null */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* One string and its place on the screen. Tables of these end with an entry whose line is NULL,
   which is what stops draw; a table without it would be read past its end. */
struct text {
    int column, row;
    const char* line;
};

static const struct text screen_1[] = {
    {25, 1, "SCREEN 1 - THERMOPT CALCULATIONS"},
    {1, 3, " 1:   65  <-- Daytime temp setting in degrees Fahrenheit."},
    {15, 4, "range: (40 to 100)"},
    {1, 6, " 2:   55  <-- Nighttime temp setting in degrees Fahrenheit."},
    {15, 7, "range: (40 to 100)"},
    {1, 9, " 3:   6  <-- Attic insulation as equivalent fiberglass inches."},
    {15, 10, "range: (0 to 18)"},
    {1, 12, " 4:   3  <-- Wall insulation as equivalent fiberglass inches."},
    {15, 13, "range: (0 to 6)"},
    {1, 15, " 5:   99  <-- Percent of well-sealed two-pane windows."},
    {15, 16, "range: (0 to 99)"},
    {1, 18, " 6:   0  <-- Number of closed, unheated rooms."},
    {15, 19, "range: (0 to 6)"},
    {0, 0, NULL},
};

static const struct text screen_2[] = {
    {25, 1, "SCREEN 2 - THERMOPT CALCULATIONS"},
    {1, 3, " 7:   2  <-- Heating fuel type."},
    {15, 4, "1 = no cost, 2 = gas, 3 = electric, 4 = oil"},
    {1, 6, " 8:   2  <-- Central furnace type."},
    {15, 7, "1 = none, 2 = grav air, 3 = wtr or stm, 4 = elec, 5 = forced air"},
    {1, 9, " 9:   1  <-- Furnace age."},
    {15, 10, "1 = 0 to 15 yr, 2 = 16 to 25 yr, 3 = 25+ yr"},
    {1, 12, " 10:   2  <-- Recent furnace tune-up?"},
    {15, 13, "1 = more than two years, 2 = within two years"},
    {1, 15, " 11:   2  <-- Drafts."},
    {15, 16, "1 = none, 2 = some, 3 = more, 4 = drafty"},
    {1, 18, " 12:   2  <-- Window coverage."},
    {15, 19, "1 = 10 percent, 2 = 15 percent, 3 = 20 percent"},
    {0, 0, NULL},
};

static const struct text screen_3[] = {
    {25, 1, "SCREEN 3 - THERMOPT CALCULATIONS"},
    {1, 3, " 13:   2500  <-- Heated square feet."},
    {17, 4, "range: (100 to 30000)"},
    {1, 6, " 14:   1  <-- Wall material."},
    {15, 7, "1 = wood, 2 = brick, 3 = siding"},
    {1, 9, " 15:   2  <-- Is the first floor insulated over unheated areas?"},
    {15, 10, "1 = yes, 2 = no"},
    {1, 12, " 16:   2.5  <-- Story height (1.5 = 1 1/2 story)."},
    {17, 13, "range: (1.0 to 4.0 in steps of 0.5)"},
    {1, 15, " 17:   2  <-- Heating zone. ( nVT = northern Vermont, etc. )"},
    {5, 17, "1 = nMN nVT ND ME MT                 4 = PA WV wNC TN MO KS"},
    {5, 19, "2 = NY MA NH RI CT OH MI IN IL NJ    5 = VA AR OK TX LA nAZ eCA"},
    {5, 20, "    WI MN IA SD NE CO UT NV KY sVT"},
    {5, 22, "3 = OR WA ID NM                      6 = eNC SC GA AL MS wCA"},
    {0, 0, NULL},
};

static const struct text prompt[] = {
    {1, 23, "*************************************************************"},
    {1, 24, "Enter the item number and new value: # #### <enter>, or C <enter> to continue"},
    {1, 25, ""},
    {0, 0, NULL},
};

/* Its size is also the cap on REPORT_BYTES: main cuts a larger request down to 65536. */
static char report[65536];
/* stdout's buffer from the setvbuf call on. It is static because stdout is still flushed after
   main returns, when a local array would be gone. */
static char screen_buffer[4096];

static void draw(const struct text* t) {
    for (; t->line != NULL; ++t) {
        /* The escape sequence takes the row first although the struct holds the column first: {25,
           1, ...} is sent as ESC[1;25H. Both count from 1. */
        printf("\x1b[%d;%dH%s", t->row, t->column, t->line);
    }
}

int main(int argc, char** argv) {
    const struct text* const screens[] = {screen_1, screen_2, screen_3};
    /* Without an argument, or with one that is not a number, the size is 0. The report is then an
       empty file, and fwrite's return of 0 still equals size, so it passes as success. */
    size_t size = argc > 1 ? (size_t)strtoul(argv[1], NULL, 10) : 0;
    char input[4096];
    /* An array and not a pointer to a literal, because mkstemp writes the chosen name over the
       X's. The rename below uses that changed name. */
    char temp_name[] = "printout.txt.XXXXXX";
    mode_t mask;
    FILE* f;
    int fd;
    int i;

    if (size > sizeof report) {
        size = sizeof report;
    }
    /* Must come before the first output on stdout. With full buffering a screen is sent at its
       fflush instead of line by line. */
    setvbuf(stdout, screen_buffer, _IOFBF, sizeof screen_buffer);
    printf("\x1b[H\x1b[2J\x1b[1m");
    for (i = 0; i < 3; ++i) {
        printf("\x1b[H\x1b[2J");
        draw(screens[i]);
        draw(prompt);
        fflush(stdout);
        /* Input is drained once, after the first screen has been flushed; the other two are drawn
           without waiting. The loop ends at the end of input (0) and on an error (-1) alike. */
        if (i == 0) {
            while (read(STDIN_FILENO, input, sizeof input) > 0) {
            }
        }
    }
    printf("\x1b[H\x1b[2J");
    memset(report, 'x', size);
    fd = mkstemp(temp_name);
    /* umask can only be read by setting it, so the second call puts the old mask straight back. */
    mask = umask(0);
    umask(mask);
    /* The order matters, and the chain stops at the first failure. mkstemp creates the file as
       0600, so fchmod gives it the mode of an ordinary new file: with a mask of 022, 0666 becomes
       0644. fflush hands stdio's bytes to the kernel before fsync sends them to disk, and the
       rename comes last, so printout.txt is replaced only by a complete report. */
    if (fd < 0 || fchmod(fd, 0666 & ~mask) != 0 || (f = fdopen(fd, "w")) == NULL ||
        fwrite(report, 1, size, f) != size || fflush(f) != 0 || fsync(fd) != 0 ||
        fclose(f) != 0 || rename(temp_name, "printout.txt") != 0) {
        printf("Disk error...");
        return 2;
    }
    /* The closing ESC[0m ends the bold that ESC[1m switched on before the first screen. */
    printf("\n\nThe results have been written to printout.txt...\n\x1b[0m");
    return 0;
}
