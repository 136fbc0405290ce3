// The audit as a web page.
#include "page.h"

#include <cstdio>

namespace thermopt {

int render_page(const audit_result& result, char* buffer, std::size_t size) {
    if (!result.valid) {
        return -1;
    }
    return std::snprintf(buffer, size, "<!DOCTYPE html>\n");
}

}  // namespace thermopt
