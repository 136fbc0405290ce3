// HPXML documents from their files. The document is read whole, but never
// more of it than the reader accepts, so a huge file costs no more memory
// than the largest document that could be read.
#include "hpxml_input.h"

#include <fcntl.h>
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

// Reads the file `path` names. Returns 0, or the error number.
int load(const char* path, document& d) {
    d = {nullptr, 0};
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return errno;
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
// free them then.
bool read_document(const char* path, const char* building, hpxml_reading& reading,
                   document* kept = nullptr) {
    document d = {};
    const int error = load(path, d);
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
    if (!ok) {
        tell(path, reading.error_line, "", reading.error);
    }
    return ok;
}

// The building read, where there was a choice, and every answer that the
// document did not give itself, one line each.
void tell_sources(const char* path, const hpxml_reading& reading) {
    if (reading.building_choice[0] != '\0') {
        char line[320];
        (void)std::snprintf(line, sizeof line, "building %s, %s", reading.building_id,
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

// A CSV field, quoted where it must be.
bool put_csv_field(const char* text) {
    if (std::strpbrk(text, ",\"\r\n") == nullptr) {
        return std::fputs(text, stdout) >= 0;
    }
    bool ok = std::fputc('"', stdout) != EOF;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at == '"') {
            ok = ok && std::fputc('"', stdout) != EOF;
        }
        ok = ok && std::fputc(*at, stdout) != EOF;
    }
    return ok && std::fputc('"', stdout) != EOF;
}

bool put_row(const char* id, const link& survey) {
    bool ok = put_csv_field(id);
    for (const answer& a : answers) {
        if (a.whole != nullptr) {
            ok = ok && std::printf(",%d", survey.*a.whole) >= 0;
        } else {
            // enough digits to read back as the same single-precision value
            ok = ok && std::printf(",%.9g", static_cast<double>(survey.story_height)) >= 0;
        }
    }
    return ok && std::fputc('\n', stdout) != EOF;
}

}  // namespace

int run_hpxml_audit(const options& chosen) {
    static hpxml_reading reading;
    // a report, page or HPXML document written over the document would lose
    // the document
    for (const char* output : {std::strcmp(chosen.report, "-") != 0 ? chosen.report : nullptr,
                               chosen.html, chosen.hpxml_out}) {
        if (output != nullptr && std::strcmp(output, "-") != 0 && same_file(chosen.hpxml, output)) {
            tell(chosen.hpxml, 0, "", "input file is output file");
            return usage_error;
        }
    }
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
        static audit_result trial;
        audit(default_answers, trial);
        char error[256];
        char none[1];
        if (render_hpxml(back, default_answers, trial, nullptr, none, sizeof none, error,
                         sizeof error) < 0) {
            tell(chosen.hpxml, 0, "", error);
            std::free(d.bytes);
            return input_unreadable;
        }
    }
    // what the document says that the answers cannot, for the bills
    options calibrating = chosen;
    calibrating.heat_pump = reading.heat_pump;
    calibrating.delivered = reading.delivered_fuel == 1   ? bill_fuel::propane
                            : reading.delivered_fuel == 2 ? bill_fuel::kerosene
                                                          : bill_fuel::oil;
    if (reading.drafts_measured) {
        (void)measure_answer(calibrating.measured, "drafts");
    }
    const int status =
        run_audit(calibrating, reading.answers, chosen.hpxml_out != nullptr ? &back : nullptr);
    std::free(d.bytes);
    (void)std::fflush(stdout);
    tell_sources(chosen.hpxml, reading);
    return status;
}

int run_hpxml_csv(const options& chosen) {
    static hpxml_reading reading;
    bool ok = std::fputs("id", stdout) >= 0;
    for (const answer& a : answers) {
        ok = ok && std::printf(",%s", a.field) >= 0;
    }
    ok = ok && std::fputc('\n', stdout) != EOF;
    bool any_failed = false;
    for (int i = 0; i < chosen.document_count && ok; ++i) {
        const char* path = chosen.documents[i];
        if (!read_document(path, chosen.building, reading)) {
            any_failed = true;
            continue;
        }
        ok = put_row(path, reading.answers);
        // the row goes out before its file's lines on standard error
        ok = std::fflush(stdout) == 0 && ok;
        tell_sources(path, reading);
    }
    if (!ok || std::fflush(stdout) != 0) {
        (void)std::fprintf(stderr, "thermopt: standard output: cannot write: %s\n",
                           std::strerror(errno != 0 ? errno : EIO));
        return report_not_written;
    }
    return any_failed ? input_unreadable : report_written;
}

}  // namespace thermopt
