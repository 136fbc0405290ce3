// HPXML documents from their files. The document is read whole, but never
// more of it than the reader accepts, so a huge file costs no more memory
// than the largest document that could be read.
#include "hpxml_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "pcshell.h"
#include "report_file.h"
#include "shown_text.h"
#include "thermopt/hpxml.h"

namespace thermopt {

namespace {

// A document's bytes: at most one byte more than the reader takes, so that
// it can tell a document that is too large.
struct document {
    char* bytes;
    std::size_t length;
};

// What load returns for a file that is not a regular one, where only
// regular files are read.
constexpr int not_regular = -1;

// Reads the file `path` names; with `regular_only`, only a regular file, and
// a pipe with no writer is refused at once rather than waited for. Returns
// 0, the error number, or not_regular.
int load(const char* path, document& d, bool regular_only) {
    d = {nullptr, 0};
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | (regular_only ? O_NONBLOCK : 0));
    if (fd < 0) {
        return errno;
    }
    if (regular_only) {
        struct stat info = {};
        const int flags = fcntl(fd, F_GETFL);
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const int reason = S_ISREG(info.st_mode) ? errno : not_regular;
            (void)close(fd);
            return reason;
        }
    }
    constexpr std::size_t most = hpxml_max_bytes + 1;
    std::size_t capacity = 0;
    int error = 0;
    for (;;) {
        if (d.length == capacity) {
            if (capacity == most) {
                break;
            }
            const std::size_t grown = capacity == 0         ? std::size_t{1} << 16
                                      : capacity * 2 > most ? most
                                                            : capacity * 2;
            void* more = std::realloc(d.bytes, grown);
            if (more == nullptr) {
                error = ENOMEM;
                break;
            }
            d.bytes = static_cast<char*>(more);
            capacity = grown;
        }
        const ssize_t n = read(fd, d.bytes + d.length, capacity - d.length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        d.length += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    if (error != 0) {
        std::free(d.bytes);
        d = {nullptr, 0};
    }
    return error;
}

// One line on standard error, "thermopt: FILE[:LINE]: WHAT TEXT": the file's
// name and the text, which come from outside, with their control bytes
// escaped.
void tell(const char* path, long line, const char* what, const char* text) {
    (void)std::fputs("thermopt: ", stderr);
    print_escaped(stderr, path);
    if (line > 0) {
        (void)std::fprintf(stderr, ":%ld", line);
    }
    (void)std::fprintf(stderr, ": %s", what);
    print_escaped(stderr, text);
    (void)std::fputc('\n', stderr);
}

// Reads the document of file `path` into `reading`. False once the fault is
// on standard error, named by the file and, where it has one, the line.
// Its bytes are kept in `kept` where that is given and the document is read;
// free them then. With `regular_only`, only a regular file is read.
bool read_document(const char* path, const char* building, hpxml_reading& reading,
                   document* kept = nullptr, bool regular_only = false) {
    document d = {};
    const int error = load(path, d, regular_only);
    if (error == not_regular) {
        tell(path, 0, "", "not a regular file (--hpxml-csv reads regular files only)");
        return false;
    }
    if (error != 0) {
        tell(path, 0, "cannot read: ", std::strerror(error));
        return false;
    }
    const bool ok = read_hpxml(d.bytes, d.length, building, reading);
    if (ok && kept != nullptr) {
        *kept = d;
    } else {
        std::free(d.bytes);
    }
    if (!ok && reading.no_building) {
        // the program's way to name one
        char line[300];
        (void)std::snprintf(line, sizeof line, "%s with --building=ID", reading.error);
        tell(path, reading.error_line, "", line);
    } else if (!ok) {
        tell(path, reading.error_line, "", reading.error);
    }
    return ok;
}

// The building read, where there was a choice, and every answer that the
// document did not give itself, one line each.
void tell_sources(const char* path, const hpxml_reading& reading) {
    if (reading.building_choice[0] != '\0') {
        char line[320];
        (void)std::snprintf(line, sizeof line, "building %s, %s",
                            reading.building_id[0] != '\0' ? reading.building_id : "(no id)",
                            reading.building_choice);
        tell(path, 0, "", line);
    }
    for (int item = 1; item <= answer_count; ++item) {
        if (reading.origins[item - 1].source == hpxml_source::given) {
            continue;
        }
        char line[384];
        (void)describe_origin(reading, item, line, sizeof line);
        tell(path, 0, "", line);
    }
}

// A CSV field, quoted where it must be, with its control bytes escaped as
// in messages.
bool put_csv_field(const char* name) {
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* escaped = open_memstream(&text, &length);
    if (escaped == nullptr) {
        return false;
    }
    print_escaped(escaped, name);
    if (std::fclose(escaped) != 0 || text == nullptr) {
        std::free(text);
        return false;
    }
    bool ok = true;
    if (std::strpbrk(text, ",\"\r\n") == nullptr) {
        ok = std::fputs(text, stdout) >= 0;
    } else {
        ok = std::fputc('"', stdout) != EOF;
        for (const char* at = text; *at != '\0'; ++at) {
            if (*at == '"') {
                ok = ok && std::fputc('"', stdout) != EOF;
            }
            ok = ok && std::fputc(*at, stdout) != EOF;
        }
        ok = ok && std::fputc('"', stdout) != EOF;
    }
    std::free(text);
    return ok;
}

// The answers a run of the document holds measured, never calibrated: its
// blower door's drafts and those thermopt's extension records.
std::uint32_t measured_of(const hpxml_reading& reading) {
    std::uint32_t measured = reading.measured;
    if (reading.drafts_measured) {
        (void)measure_answer(measured, "drafts");
    }
    return measured;
}

// One document's row: its id, its answers, the factor on the COPs of its
// heat pump, empty where it has none, and the answers held measured, by
// their field names between blanks (as thermopt's extension records them).
bool put_row(const char* id, const hpxml_reading& reading) {
    const link& survey = reading.answers;
    bool ok = put_csv_field(id);
    for (const answer& a : answers) {
        if (a.whole != nullptr) {
            ok = ok && std::printf(",%d", survey.*a.whole) >= 0;
        } else {
            // enough digits to read back as the same single-precision value
            ok = ok && std::printf(",%.9g", static_cast<double>(survey.story_height)) >= 0;
        }
    }
    // the factor to enough digits to read back as the same double
    ok = ok && (reading.heat_pump_cop_factor == 0.0
                    ? std::fputc(',', stdout) != EOF
                    : std::printf(",%.17g", reading.heat_pump_cop_factor) >= 0);
    ok = ok && std::fputc(',', stdout) != EOF;
    const std::uint32_t measured = measured_of(reading);
    bool first = true;
    for (const answer& a : answers) {
        if (is_measured(measured, a.item)) {
            ok = ok && std::printf("%s%s", first ? "" : " ", a.field) >= 0;
            first = false;
        }
    }
    return ok && std::fputc('\n', stdout) != EOF;
}

}  // namespace

namespace {
// The house a document to be written back is tried on before the screens,
// at namespace scope for the reason pcshell.cpp gives for its own.
house_result trial_house;
}  // namespace

int run_hpxml_audit(const options& chosen) {
    static hpxml_reading reading;
    document d = {};
    if (!read_document(chosen.hpxml, chosen.building, reading, &d)) {
        return input_unreadable;
    }
    hpxml_writing back = {};
    back.document = d.bytes;
    back.document_length = d.length;
    back.building_index = reading.building_index;
    if (chosen.hpxml_out != nullptr) {
        // a document that cannot be written back is told before the screens,
        // so that no answer is typed in vain
        house_result& trial = trial_house;
        house_request request = default_house_request();
        request.plan = false;
        (void)audit_house(request, {}, trial);
        char error[256];
        char none[1];
        if (render_hpxml(back, request, trial, none, sizeof none, error, sizeof error) < 0) {
            tell(chosen.hpxml, 0, "", error);
            std::free(d.bytes);
            return input_unreadable;
        }
    }
    // on a terminal the sources are also told before the screens, where
    // they stay in the window's history while the answers are reviewed
    if (isatty(STDERR_FILENO) != 0 && isatty(STDIN_FILENO) != 0) {
        tell_sources(chosen.hpxml, reading);
    }
    // what the document says that the answers cannot, for the bills
    options calibrating = chosen;
    calibrating.heat_pump = reading.heat_pump;
    // a heat pump priced at its seasonal COP, so that its bills calibrate it
    calibrating.costs.heat_pump_cop_factor = reading.heat_pump_cop_factor;
    calibrating.delivered = reading.delivered_fuel == 1   ? bill_fuel::propane
                            : reading.delivered_fuel == 2 ? bill_fuel::kerosene
                                                          : bill_fuel::oil;
    // the blower door's drafts and the answers an earlier run held measured,
    // as its extension records them
    calibrating.measured |= measured_of(reading);
    // the document's own bills, where --bills gives none: a bill that cannot
    // be read leaves the house not calibrated, its line named, and the
    // audit is written; bills of a fuel that is not read are said
    if (chosen.bills == nullptr && reading.bills_skipped[0] != '\0') {
        tell(chosen.hpxml, 0, "", reading.bills_skipped);
    }
    if (chosen.bills == nullptr && (reading.bills_found || reading.bills_skipped[0] != '\0' ||
                                    chosen.calibrated_report != nullptr)) {
        calibrating.document_bills = &reading.bills;
        calibrating.document_name = chosen.hpxml;
    }
    calibrating.document_station = &reading.bills.station;
    const int status =
        run_audit(calibrating, reading.answers, chosen.hpxml_out != nullptr ? &back : nullptr);
    std::free(d.bytes);
    (void)std::fflush(stdout);
    tell_sources(chosen.hpxml, reading);
    tell_pending_restart(chosen);
    return status;
}

int run_hpxml_csv(const options& chosen) {
    static hpxml_reading reading;
    bool ok = std::fputs("id", stdout) >= 0;
    for (const answer& a : answers) {
        ok = ok && std::printf(",%s", a.field) >= 0;
    }
    ok = ok && std::fputs(",heat_pump_cop_factor,measured\n", stdout) >= 0;
    int refused = 0;
    int rows = 0;
    for (int i = 0; i < chosen.document_count && ok; ++i) {
        const char* path = chosen.documents[i];
        if (!read_document(path, chosen.building, reading, nullptr, true)) {
            ++refused;
            continue;
        }
        ok = put_row(path, reading);
        rows += ok ? 1 : 0;
        // the row goes out before its file's lines on standard error
        ok = std::fflush(stdout) == 0 && ok;
        tell_sources(path, reading);
    }
    if (!ok || std::fflush(stdout) != 0) {
        (void)std::fprintf(stderr, "thermopt: standard output: cannot write: %s\n",
                           std::strerror(errno != 0 ? errno : EIO));
        return report_not_written;
    }
    // what came of the documents, in one line
    (void)std::fprintf(stderr, "thermopt: %d document%s read, %d row%s written, %d refused\n",
                       chosen.document_count, chosen.document_count == 1 ? "" : "s", rows,
                       rows == 1 ? "" : "s", refused);
    return refused > 0 ? input_unreadable : report_written;
}

}  // namespace thermopt
