// Options in the GNU style: long ones with --opt=value or --opt value, short
// ones, and -- to end them.
#include "command_line.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

#include "pcshell.h"

#ifndef THERMOPT_VERSION
#error "THERMOPT_VERSION is set by the build"
#endif

namespace thermopt {

namespace {

char program_name[] = "thermopt";

const char usage_text[] =
    "Usage: thermopt [OPTION]...\n"
    "  or:  thermopt --batch FILE [--format csv|jsonl] [-o FILE]\n"
    "Audit the heating of one single-family house: review seventeen survey answers\n"
    "on three text screens, then get the seasonal heat losses, the heating cost\n"
    "and seven retrofit measures in a report, printout.txt in the current\n"
    "directory.\n"
    "\n"
    "  -o, --report=FILE  write the report to FILE instead of printout.txt;\n"
    "                     - writes it to standard output\n"
    "      --html=FILE    also write the report as a web page to FILE\n"
    "      --batch=FILE   audit one house per row of the CSV file FILE (- for\n"
    "                     standard input), one result row each on standard output\n"
    "                     or in the -o FILE; no screens\n"
    "      --format=FMT   results of --batch as csv (the default) or jsonl\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0   the report was written (with --batch: every row audited)\n"
    "  1   an answer was out of range (with --batch: some row was not audited)\n"
    "  2   the report could not be written\n"
    "  3   standard input (with --batch: the input) could not be read\n"
    "  64  a usage error\n";

enum long_only { html_option = 256, batch_option, format_option };

const option long_options[] = {
    {"report", required_argument, nullptr, 'o'},
    {"html", required_argument, nullptr, html_option},
    {"batch", required_argument, nullptr, batch_option},
    {"format", required_argument, nullptr, format_option},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// A mistake on the command line: what it was (unless getopt has said so
// already), then where to read more.
int usage_mistake(const char* format, const char* detail) {
    if (format != nullptr) {
        (void)std::fprintf(stderr, "%s: ", program_name);
        (void)std::fprintf(stderr, format, detail);
        (void)std::fputc('\n', stderr);
    }
    (void)std::fprintf(stderr, "Try '%s --help' for more information.\n", program_name);
    return usage_error;
}

}  // namespace

int parse_command_line(int argc, char** argv, options& chosen) {
    // getopt names the program as the first argument does; the messages name
    // it as the user knows it, whatever path started it
    char* args[256];
    if (argc > static_cast<int>(sizeof args / sizeof args[0]) - 1) {
        return usage_mistake("too many arguments%s", "");
    }
    args[0] = program_name;
    for (int i = 1; i < argc; ++i) {
        args[i] = argv[i];
    }
    args[argc] = nullptr;

    bool help = false;
    bool version = false;
    bool format_chosen = false;
    opterr = 1;
    optind = 1;
    for (int c; (c = getopt_long(argc, args, "o:hV", long_options, nullptr)) != -1;) {
        switch (c) {
        case 'o':
            chosen.report = optarg;
            chosen.report_chosen = true;
            break;
        case html_option:
            chosen.html = optarg;
            break;
        case batch_option:
            chosen.batch = optarg;
            break;
        case format_option:
            if (std::strcmp(optarg, "csv") == 0) {
                chosen.format = batch_format::csv;
            } else if (std::strcmp(optarg, "jsonl") == 0) {
                chosen.format = batch_format::jsonl;
            } else {
                return usage_mistake("invalid format '%s' (csv or jsonl)", optarg);
            }
            format_chosen = true;
            break;
        case 'h':
            help = true;
            break;
        case 'V':
            version = true;
            break;
        default:  // getopt has named the mistake
            return usage_mistake(nullptr, nullptr);
        }
    }
    if (optind < argc) {
        return usage_mistake("extra operand '%s'", args[optind]);
    }
    if (help) {
        return std::fputs(usage_text, stdout) < 0 || std::fflush(stdout) != 0 ? report_not_written
                                                                              : report_written;
    }
    if (version) {
        const int n = std::printf(
            "thermopt %s\nA home-heating energy audit of one single-family "
            "house.\n",
            THERMOPT_VERSION);
        return n < 0 || std::fflush(stdout) != 0 ? report_not_written : report_written;
    }
    if (chosen.batch != nullptr && chosen.html != nullptr) {
        return usage_mistake("--html cannot be used with --batch%s", "");
    }
    if (format_chosen && chosen.batch == nullptr) {
        return usage_mistake("--format needs --batch%s", "");
    }
    return -1;
}

}  // namespace thermopt
