// The time a new HPXML document is created at.
#include "hpxml_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace thermopt {

void hpxml_time_now(char* buffer, std::size_t size) {
    std::time_t now = std::time(nullptr);
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch != nullptr && *epoch >= '0' && *epoch <= '9') {
        char* end = nullptr;
        errno = 0;
        const long long seconds = std::strtoll(epoch, &end, 10);
        if (errno == 0 && *end == '\0' && seconds <= 253402300799LL) {  // up to the year 9999
            now = static_cast<std::time_t>(seconds);
        }
    }
    std::tm utc = {};
    if (gmtime_r(&now, &utc) == nullptr ||
        std::strftime(buffer, size, "%Y-%m-%dT%H:%M:%S", &utc) == 0) {
        (void)std::snprintf(buffer, size, "1970-01-01T00:00:00");
    }
}

}  // namespace thermopt
