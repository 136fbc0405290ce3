// Arbitrary bytes as a bills file: of one house (--bills) and of a batch's
// houses by id (--batch --bills).
//
// On every input: the reading ends with a status it documents, and a refusal
// names the file and says what was wrong; bills taken are at most a house's
// capacity, and every house calibrates to them or refuses them in words; the
// batch ends with a status it documents. libFuzzer's memory limit bounds what
// a hostile file may make the reader take.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "batch.h"
#include "thermopt/calibration.h"

namespace {

std::FILE* quiet = nullptr;

[[noreturn]] void fault(const char* what) {
    (void)std::fprintf(stderr, "bills fuzz: %s\n", what);
    std::abort();
}

// The bytes as a file of their own, by a name the reader can open.
struct file {
    int fd;
    char name[64];
};

file bytes_file(const char* what, const void* data, std::size_t size) {
    file f = {memfd_create(what, MFD_CLOEXEC), {}};
    if (f.fd < 0 || (size > 0 && write(f.fd, data, size) != static_cast<ssize_t>(size))) {
        fault("cannot set up the file");
    }
    (void)std::snprintf(f.name, sizeof f.name, "/proc/self/fd/%d", f.fd);
    return f;
}

void one_house(const std::uint8_t* data, std::size_t size) {
    const file f = bytes_file("bills.csv", data, size);
    char* told = nullptr;
    std::size_t told_length = 0;
    std::FILE* messages = open_memstream(&told, &told_length);
    if (messages == nullptr) {
        fault("cannot open the messages' stream");
    }
    static thermopt::bill_set bills;
    const int status = thermopt::read_house_bills(f.name, 1.037, bills, messages);
    (void)std::fclose(messages);
    const std::string said(told != nullptr ? told : "", told_length);
    std::free(told);
    close(f.fd);
    if (status != -1 && status != 1 && status != 3) {
        fault("a status the reader does not document");
    }
    if (status != -1 &&
        said.compare(0, 10 + std::strlen(f.name), "thermopt: " + std::string(f.name)) != 0) {
        fault("a refusal that does not name the file");
    }
    if (status != -1) {
        return;
    }
    if (bills.count < 0 || bills.count > thermopt::bills_capacity) {
        fault("more bills than a house takes");
    }
    // every fuel's house, the bills calibrated to or refused in words
    static thermopt::calibration c;
    for (const std::int16_t fuel : {1, 2, 3, 4}) {
        thermopt::link house = thermopt::default_answers;
        house.fuel_type = fuel;
        if (!thermopt::calibrate(house, thermopt::default_prices, bills,
                                 thermopt::default_calibration_options, c)) {
            if (c.refusal.words[0] == '\0') {
                fault("bills refused without a word");
            }
            continue;
        }
        thermopt::audit_result r;
        thermopt::audit_calibrated(c, thermopt::default_prices, r);
        if (!r.valid || !(c.savings_scale > 0.0)) {
            fault("a calibration that leaves no valid house");
        }
    }
}

void batch(const std::uint8_t* data, std::size_t size) {
    static const char houses[] = "id,fuel_type,heat_type\na,2,2\nb,3,4\nc,4,2\n,2,2\n";
    const file bills = bytes_file("bills.csv", data, size);
    const file in = bytes_file("houses.csv", houses, sizeof houses - 1);
    const int out = memfd_create("results", MFD_CLOEXEC);
    if (out < 0 || lseek(in.fd, 0, SEEK_SET) != 0) {
        fault("cannot set up the descriptors");
    }
    thermopt::options chosen;
    chosen.batch = "houses.csv";
    chosen.bills = bills.name;
    const int status = thermopt::run_batch_on(chosen, {in.fd, "houses.csv", out, quiet});
    close(bills.fd);
    close(in.fd);
    close(out);
    if (status != 0 && status != 1 && status != 3 && status != 64) {
        fault("a status the batch does not document");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quiet = std::fopen("/dev/null", "w");
    return quiet != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    one_house(data, size);
    batch(data, size);
    return 0;
}
