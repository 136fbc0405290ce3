// Arbitrary bytes as the CSV of a batch, read and written as CSV and as JSON
// Lines.
//
// On every input: the batch ends with a status it documents; a refused
// header writes nothing; every CSV record written has the header's number of
// fields; and every JSON line is valid UTF-8 and one JSON object, whatever
// bytes the input held.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "batch.h"
#include "utf8_check.h"

namespace {

// Opened once by LLVMFuzzerInitialize and shared by every run, so the batch's complaints about bad
// input are dropped.
std::FILE* messages = nullptr;

[[noreturn]] void fault(const char* what) {
    (void)std::fprintf(stderr, "batch fuzz: %s\n", what);
    // abort is what makes libFuzzer report the input as a crash and keep it.
    std::abort();
}

// A JSON text, RFC 8259, read as far as it is well formed.
struct json_reader {
    // A reference, so the string must outlive the reader; a temporary would dangle.
    const std::string& text;
    std::size_t at;

    // The cast keeps bytes from 0x80 up at 128 to 255, so that 0xFF is not mistaken for the -1
    // that means the end.
    int peek() const { return at < text.size() ? static_cast<unsigned char>(text[at]) : -1; }
    bool eat(char c) {
        if (peek() != c) {
            return false;
        }
        ++at;
        return true;
    }
    void blanks() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') {
            ++at;
        }
    }
    // At least one digit is required, which is how number() turns down "1." and "1e".
    bool digits() {
        const std::size_t start = at;
        while (peek() >= '0' && peek() <= '9') {
            ++at;
        }
        return at > start;
    }
    bool word(const char* w) {
        const std::size_t n = std::strlen(w);
        // compare throws if at lies beyond the end; value() calls this only after peek has seen a
        // byte there. A text cut short, such as "tru", simply compares unequal.
        if (text.compare(at, n, w) != 0) {
            return false;
        }
        at += n;
        return true;
    }
    bool string() {
        if (!eat('"')) {
            return false;
        }
        for (;;) {
            const int c = peek();
            if (c < 0x20) {
                return false;  // the end, or a control byte left raw
            }
            ++at;
            if (c == '"') {
                return true;
            }
            // The byte after a backslash is consumed here, so an escaped quote does not end the
            // string.
            if (c == '\\') {
                const int e = peek();
                ++at;
                if (e == 'u') {
                    for (int k = 0; k < 4; ++k) {
                        if (std::strchr("0123456789abcdefABCDEF", peek()) == nullptr ||
                            peek() < 0) {
                            return false;
                        }
                        ++at;
                    }
                } else if (e < 0 || std::strchr("\"\\/bfnrt", e) == nullptr) {
                    return false;
                }
            }
        }
    }
    bool number() {
        (void)eat('-');
        // A leading zero stands alone: for "01" only the 0 is read, and the caller then trips over
        // the 1. Words such as "inf" and "-nan" fail here, having no digit.
        if (!eat('0') && !digits()) {
            return false;
        }
        if (eat('.') && !digits()) {
            return false;
        }
        if (eat('e') || eat('E')) {
            if (!eat('+')) {
                (void)eat('-');
            }
            return digits();
        }
        return true;
    }
    bool value(int depth) {
        blanks();
        bool ok = false;
        const int c = peek();
        // Bounds the recursion: the outermost value has depth 0, and a value at depth 9 is
        // refused.
        if (depth > 8) {
            return false;
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++at;
            blanks();
            if (eat(close)) {
                return true;
            }
            // After a comma another member must follow, so a trailing comma fails: string()
            // refuses the '}' and value() the ']'. The comma operator skips blanks between a key
            // and its colon.
            do {
                blanks();
                if (c == '{' && (!string() || (blanks(), !eat(':')))) {
                    return false;
                }
                if (!value(depth + 1)) {
                    return false;
                }
                blanks();
            } while (eat(','));
            ok = eat(close);
        } else if (c == '"') {
            ok = string();
        } else if (c == 't' || c == 'f' || c == 'n') {
            ok = word("true") || word("false") || word("null");
        } else {
            ok = number();
        }
        return ok;
    }
};

// The number of fields in each CSV record of `text`, RFC 4180, or -1 for a
// record that is not well formed; false at the end.
bool csv_record(const std::string& text, std::size_t& at, int& fields) {
    if (at >= text.size()) {
        return false;
    }
    // Each call reads one record and leaves `at` just past its newline, ready for the next. For
    // a,"b""c" the doubled quote stays inside the field, and the count is 2.
    fields = 1;
    bool quoted = false;
    bool field_start = true;
    while (at < text.size()) {
        const char c = text[at++];
        if (quoted) {
            if (c == '"') {
                if (at < text.size() && text[at] == '"') {
                    ++at;
                } else {
                    quoted = false;
                    // After a closing quote only a comma, a newline or the end of the text may
                    // follow.
                    if (at < text.size() && text[at] != ',' && text[at] != '\n') {
                        fields = -1;
                    }
                }
            }
            continue;
        }
        if (c == '\n') {
            return true;
        }
        if (c == ',') {
            ++fields;
            field_start = true;
            continue;
        }
        if (c == '"') {
            if (!field_start) {
                fields = -1;
            }
            quoted = true;
        } else if (c == '\r') {
            fields = -1;  // a CR is written only inside quotes
        }
        field_start = false;
    }
    // Reached only when the text runs out before an unquoted newline, so it also catches a quote
    // that is never closed.
    fields = -1;  // every record ends with a line end
    return true;
}

std::string run(const std::uint8_t* data, std::size_t size, thermopt::batch_format format,
                int& status) {
    // Files in memory, new for each run, so nothing carries over from one input to the next.
    // Writing leaves the offset at the end, and without the lseek the batch would find no input.
    const int in = memfd_create("houses.csv", MFD_CLOEXEC);
    const int out = memfd_create("results", MFD_CLOEXEC);
    if (in < 0 || out < 0 || write(in, data, size) != static_cast<ssize_t>(size) ||
        lseek(in, 0, SEEK_SET) != 0) {
        fault("cannot set up the descriptors");
    }
    thermopt::options chosen;
    chosen.batch = "houses.csv";
    chosen.format = format;
    status = thermopt::run_batch_on(chosen, {in, "houses.csv", out, messages});
    std::string written;
    char buffer[1 << 16];
    ssize_t n = 0;
    // pread keeps its own position, so it reads from the start wherever the batch left the
    // descriptor's offset.
    for (off_t at = 0; (n = pread(out, buffer, sizeof buffer, at)) > 0; at += n) {
        written.append(buffer, static_cast<std::size_t>(n));
    }
    // All inputs run in one process, so descriptors left open would soon run out.
    close(in);
    close(out);
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    messages = std::fopen("/dev/null", "w");
    return messages != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int status = 0;
    const std::string csv = run(data, size, thermopt::batch_format::csv, status);
    if (status != 0 && status != 1 && status != 64) {
        fault("a status the batch does not document");
    }
    if (status == 64 && !csv.empty()) {
        fault("a refused header, and results written");
    }
    std::size_t at = 0;
    int header_fields = 0;
    int fields = 0;
    // An empty output has no header to check and passes. A malformed header counts as -1 and is
    // caught here too.
    if (csv_record(csv, at, header_fields) && header_fields < 3) {
        fault("a CSV header without line and status");
    }
    while (csv_record(csv, at, fields)) {
        if (fields != header_fields) {
            fault("a CSV record without the header's fields");
        }
    }

    // The same bytes again as JSON Lines; the format written must not change the status.
    int json_status = 0;
    const std::string json = run(data, size, thermopt::batch_format::jsonl, json_status);
    if (json_status != status) {
        fault("the formats end with different statuses");
    }
    if (!thermopt_test::valid_utf8(json)) {
        fault("JSON Lines that are not UTF-8");
    }
    for (std::size_t start = 0; start < json.size();) {
        const std::size_t end = json.find('\n', start);
        if (end == std::string::npos) {
            fault("a JSON line without its line end");
        }
        // A named string, because the reader keeps only a reference to it.
        const std::string line = json.substr(start, end - start);
        json_reader reader{line, 0};
        // value() also accepts arrays and bare numbers, so the prefix is what demands an object.
        // It stops after the first value, and comparing `at` with the size then catches anything
        // behind it, as in {"line":1} x. The size test must follow value(), which moves `at`.
        if (line.compare(0, 8, "{\"line\":") != 0 || !reader.value(0) || reader.at != line.size()) {
            fault("a JSON line that is not one JSON object");
        }
        start = end + 1;
    }
    return 0;
}
