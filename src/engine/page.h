// The audit as a web page: one self-contained HTML document with its charts.
#ifndef THERMOPT_PAGE_H
#define THERMOPT_PAGE_H

#include <cstddef>

#include "thermopt/audit.h"

namespace thermopt {

// Room enough for the page of any valid result.
constexpr std::size_t page_capacity = 65536;

// Renders the page of a valid result into `buffer`, at most `size` bytes with
// the terminating zero; returns the length of the whole page, as snprintf
// does, or -1 for an invalid result, which has no page.
int render_page(const audit_result& result, char* buffer, std::size_t size);

}  // namespace thermopt

#endif
