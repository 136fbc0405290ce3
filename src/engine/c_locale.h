// The C locale's numbers for the library's own text, whatever locale the
// calling process has chosen: a report, a page or a message reads "2.5"
// under a comma-decimal locale too, and a number read from a document is
// read with a point.
#ifndef THERMOPT_C_LOCALE_H
#define THERMOPT_C_LOCALE_H

#include <locale.h>

namespace thermopt {

// The calling thread works in the C locale for as long as this lives, then
// goes back to the locale it had. The C locale is the C library's own object
// (newlocale makes none for it), so nothing is allocated; where the C
// library cannot give it, the thread's locale is left as it is.
class c_locale_scope {
public:
    c_locale_scope() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
        before_ =
            c_ != static_cast<locale_t>(nullptr) ? uselocale(c_) : static_cast<locale_t>(nullptr);
    }
    ~c_locale_scope() {
        if (before_ != static_cast<locale_t>(nullptr)) {
            (void)uselocale(before_);
        }
        if (c_ != static_cast<locale_t>(nullptr)) {
            freelocale(c_);
        }
    }
    c_locale_scope(const c_locale_scope&) = delete;
    c_locale_scope& operator=(const c_locale_scope&) = delete;

private:
    locale_t c_;
    locale_t before_;
};

}  // namespace thermopt

#endif
