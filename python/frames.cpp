// Frames with their threads: audit_columns, which audits every row of a
// frame's numpy columns through the library's one call, audit_house, on
// threads of its own, hands out the rows in runs, writes each output column
// in place and makes the texts and errors Python's objects once. It may use
// the library's public headers, pybind11 and module.h (the conversions); it
// audits only through audit_house.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "module.h"
#include "thermopt/audit.h"
#include "thermopt/calibration.h"
#include "thermopt/house.h"
#include "thermopt/plan.h"
#include "thermopt/ranges.h"

namespace thermopt_python {

namespace {

// The bills of every row of a frame, row after row: row i's are
// all[first[i]] to all[first[i + 1]], none where it has none.
struct frame_bills {
    std::vector<thermopt::bill> all;
    std::vector<std::size_t> first;
    thermopt::calibration_options calibrating;
    std::vector<double> normals;  // each row's normal degree days, NaN for the run's; or none
};

// The bills of row `at` into `bills`, and its calibration's options with
// its own normal degree days where it gives them; false where it has more
// than a house takes.
bool row_bills(const frame_bills& b, py::ssize_t at, thermopt::bill_set& bills,
               thermopt::calibration_options& options) {
    const std::size_t from = b.first[static_cast<std::size_t>(at)];
    const std::size_t to = b.first[static_cast<std::size_t>(at) + 1];
    bills.count = 0;
    if (to - from > static_cast<std::size_t>(thermopt::bills_capacity)) {
        return false;
    }
    for (std::size_t k = from; k < to; ++k) {
        bills.bills[bills.count++] = b.all[k];
    }
    options = b.calibrating;
    if (!b.normals.empty() && !std::isnan(b.normals[static_cast<std::size_t>(at)])) {
        options.normal_hdd65 = b.normals[static_cast<std::size_t>(at)];
    }
    return true;
}

// The name of an input column, for a message.
std::string column_name(const column& c) {
    if (c.price >= 0) {
        return thermopt::price_items[c.price].field;
    }
    return std::string(thermopt::answers[c.low >= 0 ? c.low : c.high].field) +
           (c.low >= 0 ? "_low" : "_high");
}

// What a row that is not ok comes to, in the batch's words: each price
// outside its range and each end of its own range that is no finite number,
// by its column, in the order of the columns (`audited` null: the row was
// not audited); otherwise the failures of its audit, its bills' refusal
// (`too_many_bills` where it has more bills than a house takes) or its
// range's.
std::string row_errors(const std::vector<column>& columns, py::ssize_t row, const prices& run,
                       const thermopt::house_request& q, const thermopt::house_result* audited,
                       bool too_many_bills) {
    std::string all;
    if (audited == nullptr) {
        link survey;
        prices costs;
        std::vector<double> values(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            values[i] = value_at(columns[i], row);
        }
        (void)read_row(columns, values.data(), 1, run, survey, costs);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const column& c = columns[i];
            const double value = values[i];
            if (c.answer >= 0 || std::isnan(value)) {
                continue;
            }
            if (c.named != named_column::none) {
                if (c.named == named_column::cop_factor ? !cop_factor_accepted(value) : value < 0) {
                    all += (all.empty() ? "" : "; ") + unknown_cell_words(c, row);
                }
                continue;
            }
            std::string why;
            if (c.price >= 0) {
                const price_item& p = thermopt::price_items[c.price];
                const double model = thermopt::from_quoted(p, value);
                if (!thermopt::price_accepted(p, model)) {
                    why = price_failure(p, model);
                }
            } else if (!std::isfinite(value)) {
                why = std::string("'") + (value > 0 ? "inf" : "-inf") + "' is not a number";
            }
            if (!why.empty()) {
                all += (all.empty() ? "column " : "; column ") + column_name(c) + ": " + why;
            }
        }
        return all;
    }
    const thermopt::house_result& h = *audited;
    for (const std::string& m : failure_messages(h.audit)) {
        all += (all.empty() ? "" : "; ") + m;
    }
    if (!h.audit.valid) {
        return all;
    }
    if (too_many_bills) {
        return "bills: more than " + std::to_string(thermopt::bills_capacity) + " bills";
    }
    if (h.calibration_state == thermopt::house_part::bills_refused) {
        return refusal_text(h.calibrated.refusal);
    }
    if (h.ranges_state == thermopt::house_part::range_refused) {
        char text[320];
        if (thermopt::describe_range_check(h.range_refusal, h.answers, q.ranges, text,
                                           sizeof text) >= 0) {
            all += text;
        }
    }
    return all;
}

// The result columns a frame gets, by their places in result_columns: the
// figures, the verdicts and the texts, each in the batch's order; without the
// plan, none of the plan's.
struct frame_layout {
    std::vector<int> figures;
    std::vector<int> verdicts;
    std::vector<int> texts;

    explicit frame_layout(bool with_plan) {
        for (int k = 0; k < thermopt::result_column_count; ++k) {
            const result_column& c = thermopt::result_columns[k];
            if (!with_plan && is_plan_column(k)) {
                continue;
            }
            (c.text != nullptr ? texts : c.verdict ? verdicts : figures).push_back(k);
        }
    }
};

// Where the audit of many houses writes, `rows` houses in all: a row per
// figure column, a row per verdict and its mask, one status per house, and
// for each text column a row of slots. The audit leaves in each slot the
// number of its text among the texts of the thread that audited it, plus
// one, as an integer (0 for none); they are made Python's objects after.
struct frame_outputs {
    const frame_layout* layout;
    double* figures;
    bool* verdicts;
    bool* missing;
    std::int8_t* statuses;
    PyObject** text_slots;
    py::ssize_t rows;
    // with draws: for each figure column its p10, p50 and p90, then for each
    // measure its recommended and kept shares, then the draws without
    // heating need
    const thermopt::range_input* uncertain;  // null without draws
    double* percentiles;
    double* shares;
    double* without_heating_need;
    bool own_ranges;  // a row may have its own range columns
    // with bills: each row's bills, calibrate(d) with `calibrating`; null without
    const struct frame_bills* bills;
    // false: no row's plan is made, and the plan's columns are left out
    // (their ranges are NaN)
    bool with_plan;
};

// The texts one thread has met, each once, by number.
struct met_texts {
    std::vector<std::string> texts;
    std::unordered_map<std::string, std::int32_t> numbers;
    std::int32_t last = -1;  // the number of the text met last, which most rows repeat

    std::int32_t number(const char* words, std::size_t length) {
        if (last >= 0 && texts[static_cast<std::size_t>(last)].size() == length &&
            std::memcmp(texts[static_cast<std::size_t>(last)].data(), words, length) == 0) {
            return last;
        }
        std::string text(words, length);
        const auto found = numbers.find(text);
        if (found != numbers.end()) {
            last = found->second;
            return last;
        }
        const auto n = static_cast<std::int32_t>(texts.size());
        numbers.emplace(text, n);
        texts.push_back(std::move(text));
        last = n;
        return n;
    }
};

// The range columns of row `at`, NaN where it has none.
void put_ranges(const frame_outputs& to, py::ssize_t at, const thermopt::ranges_result* ranged) {
    const py::ssize_t rows = to.rows;
    const auto shown = [](double v) { return std::isfinite(v) ? v : NAN; };
    py::ssize_t f = 0;
    for (int k = 0; k < thermopt::result_column_count; ++k) {
        const result_column& c = thermopt::result_columns[k];
        if (c.verdict || c.text != nullptr) {
            continue;
        }
        const thermopt::figure_percentiles* p = ranged != nullptr ? &ranged->columns[k] : nullptr;
        to.percentiles[(3 * f) * rows + at] = p != nullptr ? shown(p->p10) : NAN;
        to.percentiles[(3 * f + 1) * rows + at] = p != nullptr ? shown(p->p50) : NAN;
        to.percentiles[(3 * f + 2) * rows + at] = p != nullptr ? shown(p->p90) : NAN;
        ++f;
    }
    for (py::ssize_t m = 0; m < thermopt::measure_count; ++m) {
        to.shares[(2 * m) * rows + at] = ranged != nullptr ? ranged->recommended_share[m] : NAN;
        to.shares[(2 * m + 1) * rows + at] = ranged != nullptr ? ranged->kept_share[m] : NAN;
    }
    to.without_heating_need[at] =
        ranged != nullptr ? static_cast<double>(ranged->draws_without_heating_need) : NAN;
}

// Copies `count` values from `from` to `out`, output memory the call has just
// had from the kernel and does not read again: where the machine has them,
// with stores that go past the cache, so that no line of it is first read
// from memory only to be overwritten whole. The thread that writes so ends
// with end_fresh_writes() before another reads what it wrote.
template <class T>
void put_fresh(T* out, const T* from, py::ssize_t count) {
    std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);
#if defined(__SSE2__)
    auto* to = reinterpret_cast<char*>(out);
    const auto* in = reinterpret_cast<const char*>(from);
    const std::size_t head =
        std::min<std::size_t>(bytes, (16 - reinterpret_cast<std::uintptr_t>(to) % 16) % 16);
    std::memcpy(to, in, head);
    to += head;
    in += head;
    bytes -= head;
    for (; bytes >= 16; bytes -= 16, to += 16, in += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    }
    std::memcpy(to, in, bytes);
#else
    std::memcpy(out, from, bytes);
#endif
}

// Orders a thread's put_fresh stores before whatever it does next.
void end_fresh_writes() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// What every row of a frame takes where its own cells give nothing: the
// run's prices (its price set's fuel prices over the built-in ones, each
// fuel's own price over them), which fuels were given a price of their own,
// the price set and the income band.
struct frame_run {
    prices costs;
    bool fuel_given[fuel_price_count];
    const thermopt::price_set* set;  // null for the built-in prices
    thermopt::income_band income;
    thermopt::typed_rebate rebates[thermopt::plan_measure_count];
};

// The rows of a frame in runs of `rows` (the last shorter), handed out in
// order to the threads that take them, each run's thread and the messages
// of its rows that are not ok kept.
struct frame_runs {
    py::ssize_t rows;   // in a run
    py::ssize_t count;  // of runs
    std::atomic<py::ssize_t> next{0};
    std::vector<int> taken_by;  // the thread that audited each run
    std::vector<std::vector<std::pair<py::ssize_t, std::string>>> errors;  // by run
};

// Audits runs of rows of the columns at the run's prices and economics into
// `to`, taking the next run not yet taken until none is left, as thread
// `thread`; the texts met go into `met`. Touches nothing of Python's: it
// runs without the interpreter's lock, on a thread of its own, and is the
// first to write its rows of every output, so that the pages under them are
// had by as many threads as there are. A thread slowed by others' work on
// its core takes fewer runs.
void audit_rows(const std::vector<column>& columns, const frame_run& given,
                const thermopt::plan_inputs& plan_terms, frame_runs& runs, int thread,
                const frame_outputs& to, met_texts& met) {
    const prices& run = given.costs;
    // a block of rows at a time, its figures gathered row by row, so
    // that each output column is then written in runs of a block
    constexpr py::ssize_t block = 256;
    constexpr int width = thermopt::result_column_count;
    const frame_layout& layout = *to.layout;
    std::vector<double> gathered(static_cast<std::size_t>(width) * block);
    std::vector<double> values(block);
    std::vector<link> surveys(block);
    std::vector<prices> row_costs(block);
    std::vector<char> accepted(block);
    // each row's own price set and income band (null and none: the run's),
    // and which fuels its own columns priced
    std::vector<const thermopt::price_set*> row_sets(block);
    std::vector<thermopt::income_band> row_bands(block);
    std::vector<std::array<bool, fuel_price_count>> row_fuels(block);
    std::vector<std::int8_t> row_statuses(block);
    const auto flags = std::make_unique<bool[]>(2 * block);  // a verdict's, then its mask
    const bool has_prices =
        std::any_of(columns.begin(), columns.end(), [](const column& c) { return c.answer < 0; });
    constexpr std::size_t room = thermopt::column_text_capacity;
    char words[room];
    const py::ssize_t rows = to.rows;
    // each row's request, the run's but for what the row gives, and what
    // audit_house makes of it
    auto q = std::make_unique<thermopt::house_request>(thermopt::default_house_request());
    q->terms = plan_terms.terms;
    std::copy(given.rebates, given.rebates + thermopt::plan_measure_count, q->rebates);
    if (to.uncertain != nullptr) {
        q->ranges = *to.uncertain;
    }
    if (to.bills != nullptr) {
        q->calibrating = to.bills->calibrating;
    }
    auto h = std::make_unique<thermopt::house_result>();
    auto bills = std::make_unique<thermopt::bill_set>();
    // the workspace of the draws
    const std::size_t draws =
        to.uncertain != nullptr ? static_cast<std::size_t>(to.uncertain->draws) : 0;
    std::vector<link> houses(draws);
    std::vector<std::uint32_t> strata(draws);
    std::vector<double> drawn_figures(draws * thermopt::range_workspace_columns);
    const thermopt::house_workspace space = {
        {houses.data(), strata.data(), drawn_figures.data(), draws}};
    for (py::ssize_t taken = runs.next++; taken < runs.count; taken = runs.next++) {
        runs.taken_by[static_cast<std::size_t>(taken)] = thread;
        std::vector<std::pair<py::ssize_t, std::string>>& errors =
            runs.errors[static_cast<std::size_t>(taken)];
        const py::ssize_t end = std::min(rows, (taken + 1) * runs.rows);
        for (py::ssize_t start = taken * runs.rows; start < end; start += block) {
            const py::ssize_t count = end - start < block ? end - start : block;
            // the block's surveys and prices, a column at a time
            for (py::ssize_t j = 0; j < count; ++j) {
                surveys[j] = thermopt::default_answers;
                accepted[j] = 1;
            }
            if (has_prices) {
                std::fill(row_costs.begin(), row_costs.begin() + count, run);
                std::fill(row_sets.begin(), row_sets.begin() + count, nullptr);
                std::fill(row_bands.begin(), row_bands.begin() + count,
                          thermopt::income_band::none);
                std::fill(row_fuels.begin(), row_fuels.begin() + count,
                          std::array<bool, fuel_price_count>{});
            }
            for (const column& c : columns) {
                double* const v = values.data();
                c.read(c.data + start * c.stride, c.stride, count, v);
                if (c.answer >= 0) {
                    // as store_answer stores each, the answer's place read once
                    const answer& a = thermopt::answers[c.answer];
                    if (a.whole != nullptr) {
                        std::int16_t link::*const whole = a.whole;
                        for (py::ssize_t j = 0; j < count; ++j) {
                            if (!std::isnan(v[j])) {
                                surveys[j].*whole = thermopt::whole_number(single(v[j]));
                            }
                        }
                    } else {
                        for (py::ssize_t j = 0; j < count; ++j) {
                            if (!std::isnan(v[j])) {
                                surveys[j].story_height = single(v[j]);
                            }
                        }
                    }
                    continue;
                }
                if (c.named != named_column::none) {
                    // a row's price set or income band by its code, or none
                    for (py::ssize_t j = 0; j < count; ++j) {
                        if (std::isnan(v[j])) {
                            continue;
                        }
                        if (c.named == named_column::cop_factor) {
                            // a heat pump the house has, priced at its factor
                            if (!cop_factor_accepted(v[j])) {
                                accepted[j] = 0;
                            }
                            row_costs[j].heat_pump_cop_factor = v[j];
                        } else if (v[j] < 0) {
                            accepted[j] = 0;
                        } else if (c.named == named_column::price_set) {
                            row_sets[j] = &thermopt::price_sets[static_cast<int>(v[j])];
                        } else {
                            row_bands[j] =
                                static_cast<thermopt::income_band>(static_cast<int>(v[j]));
                        }
                    }
                    continue;
                }
                if (c.price < 0) {
                    // an end of a row's own range: any number, or none
                    for (py::ssize_t j = 0; j < count; ++j) {
                        if (std::isinf(v[j])) {
                            accepted[j] = 0;
                        }
                    }
                    continue;
                }
                const price_item& p = thermopt::price_items[c.price];
                for (py::ssize_t j = 0; j < count; ++j) {
                    if (!std::isnan(v[j])) {
                        const double model = thermopt::from_quoted(p, v[j]);
                        if (!thermopt::price_accepted(p, model)) {
                            accepted[j] = 0;
                        }
                        row_costs[j].*p.value = model;
                        if (c.price < fuel_price_count) {
                            row_fuels[j][static_cast<std::size_t>(c.price)] = true;
                        }
                    }
                }
            }
            // a row's price set over the run's fuel prices, each fuel's own
            // price (the row's column, or the run's) over it, as the batch
            // takes a row's prices column
            for (py::ssize_t j = 0; has_prices && j < count; ++j) {
                if (row_sets[j] != nullptr) {
                    bool fuel[fuel_price_count];
                    for (int i = 0; i < fuel_price_count; ++i) {
                        fuel[i] = given.fuel_given[i] || row_fuels[j][static_cast<std::size_t>(i)];
                    }
                    apply_set_over(*row_sets[j], fuel, row_costs[j]);
                }
            }
            for (py::ssize_t j = 0; j < count; ++j) {
                status_code status = invalid;
                bool valid = false;
                bool too_many_bills = false;
                if (accepted[j] != 0) {
                    q->answers = surveys[j];
                    q->costs = has_prices ? row_costs[j] : run;
                    const thermopt::price_set* set =
                        has_prices && row_sets[j] != nullptr ? row_sets[j] : given.set;
                    q->price_set = set != nullptr ? set->name : nullptr;
                    q->income = has_prices && row_bands[j] != thermopt::income_band::none
                                    ? row_bands[j]
                                    : given.income;
                    if (to.uncertain != nullptr && to.own_ranges) {
                        q->ranges = *to.uncertain;
                        row_ranges(columns, start + j, surveys[j],
                                   q->ranges);  // of the answers as given
                    }
                    if (to.bills != nullptr) {
                        // a house with more bills than one takes is audited
                        // only to see whether its answers pass
                        too_many_bills = !row_bills(*to.bills, start + j, *bills, q->calibrating);
                        q->bills = too_many_bills ? nullptr : bills.get();
                    }
                    q->plan = to.with_plan && !too_many_bills;
                    q->drawn = to.uncertain != nullptr && !too_many_bills
                                   ? thermopt::ranges_wanted::columns
                                   : thermopt::ranges_wanted::none;
                    // calibrated where it has bills: every figure is then of
                    // the calibrated house, its draws around its answers
                    (void)thermopt::audit_house(*q, space, *h);
                    valid = h->audit.valid;
                    status = valid ? ok : out_of_range;
                    if (valid && to.bills != nullptr &&
                        (too_many_bills ||
                         h->calibration_state == thermopt::house_part::bills_refused)) {
                        status = invalid;  // its bills refused
                        valid = false;
                    }
                    if (valid && to.uncertain != nullptr &&
                        h->ranges_state != thermopt::house_part::made) {
                        status = invalid;  // its range refused
                        valid = false;
                    }
                }
                const result_sources row = thermopt::columns_of(*h);
                double* const at = gathered.data() + j * width;
                if (valid) {
                    thermopt::read_columns(row, at);
                } else {
                    std::fill(at, at + width, NAN);
                }
                if (to.uncertain != nullptr) {
                    put_ranges(to, start + j, valid ? &h->ranges : nullptr);
                }
                row_statuses[j] = status;
                if (status != ok) {
                    errors.emplace_back(start + j, row_errors(columns, start + j, run, *q,
                                                              accepted[j] != 0 ? h.get() : nullptr,
                                                              too_many_bills));
                }
                for (std::size_t t = 0; t < layout.texts.size(); ++t) {
                    const result_column& c = thermopt::result_columns[layout.texts[t]];
                    const int n = valid ? c.text(row, words, room) : -1;
                    const std::int32_t number =
                        n < 0 ? -1 : met.number(words, std::min<std::size_t>(n, room - 1));
                    // the number, plus one, stands in the slot's bytes until the texts are made
                    const std::uintptr_t held = static_cast<std::uintptr_t>(number) + 1;
                    std::memcpy(to.text_slots + static_cast<py::ssize_t>(t) * rows + start + j,
                                &held, sizeof held);
                }
            }
            // each output's rows of the block gathered, then written at once
            put_fresh(to.statuses + start, row_statuses.data(), count);
            for (std::size_t v = 0; v < layout.verdicts.size(); ++v) {
                const double* const from = gathered.data() + layout.verdicts[v];
                for (py::ssize_t j = 0; j < count; ++j) {
                    flags[j] = from[j * width] == 1.0;
                    flags[block + j] = std::isnan(from[j * width]);
                }
                put_fresh(to.verdicts + static_cast<py::ssize_t>(v) * rows + start, flags.get(),
                          count);
                put_fresh(to.missing + static_cast<py::ssize_t>(v) * rows + start,
                          flags.get() + block, count);
            }
            for (std::size_t f = 0; f < layout.figures.size(); ++f) {
                // as the batch writes them: no finite number is no figure
                const double* const from = gathered.data() + layout.figures[f];
                for (py::ssize_t j = 0; j < count; ++j) {
                    const double value = from[j * width];
                    values[j] = std::isfinite(value) ? value : NAN;
                }
                put_fresh(to.figures + static_cast<py::ssize_t>(f) * rows + start, values.data(),
                          count);
            }
        }
    }
    end_fresh_writes();
}

// Runs part(0) to part(parts - 1), each on a thread of its own where one can
// be had (here otherwise); false where a part ran out of room.
template <class Part>
bool run_parts(py::ssize_t parts, const Part& part) {
    std::vector<char> done(static_cast<std::size_t>(parts), 0);
    const auto one = [&](py::ssize_t k) {
        try {
            part(k);
            done[static_cast<std::size_t>(k)] = 1;
        } catch (const std::bad_alloc&) {
            done[static_cast<std::size_t>(k)] = 0;
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(parts));
    for (py::ssize_t k = 1; k < parts; ++k) {
        try {
            workers.emplace_back(one, k);
        } catch (const std::system_error&) {
            one(k);  // no thread to be had: this part runs here
        }
    }
    one(0);
    for (std::thread& w : workers) {
        w.join();
    }
    return std::find(done.begin(), done.end(), 0) == done.end();
}

// Gives `object` `count` more references at once, as `count` Py_INCREFs
// would; the interpreter's lock is held.
void add_references(PyObject* object, py::ssize_t count) {
    Py_SET_REFCNT(object, Py_REFCNT(object) + count);
}

// Audits every row of the columns at the run's prices on `threads` threads,
// each taking the next run of rows in order until none is left (the figures
// of a row do not depend on which thread audits it). Returns the
// figures (one row per figure column, one column per house), the verdicts and
// their mask (true where a row has no verdict), the texts, the status codes
// and the errors (one string per house, the messages joined by "; ", empty
// where none). Without the plan, its columns are not among them.
py::tuple audit_columns(const py::list& inputs, py::ssize_t rows, const std::vector<double>& quoted,
                        const std::vector<double>& terms, int threads,
                        const std::vector<std::tuple<int, double, double>>& ranges, int draws,
                        const py::object& row_bills,
                        const std::tuple<double, double, std::vector<std::string>>& calibrating,
                        const std::vector<double>& normals, bool with_plan,
                        const std::string& price_set, const std::string& income,
                        const std::vector<double>& rebates) {
    frame_run given = {run_prices(quoted), {}, nullptr, thermopt::income_band::none, {}};
    read_rebates(rebates, given.rebates);
    for (int i = 0; i < fuel_price_count; ++i) {
        given.fuel_given[i] = !std::isnan(quoted[static_cast<std::size_t>(i)]);
    }
    if (!price_set.empty()) {
        given.set = &price_set_of(price_set);
        apply_set_over(*given.set, given.fuel_given, given.costs);
    }
    if (!income.empty()) {
        given.income = income_of(income);
    }
    // each row's bills, read while the interpreter's lock is held
    std::unique_ptr<frame_bills> bills;
    if (!row_bills.is_none()) {
        bills = std::make_unique<frame_bills>();
        bills->calibrating = calibration_options_from(calibrating);
        bills->first.push_back(0);
        auto one = std::make_unique<thermopt::bill_set>();
        for (const py::handle given : row_bills.cast<py::list>()) {
            if (given.is_none()) {
                bills->first.push_back(bills->all.size());
                continue;
            }
            read_bills(given.cast<py::list>(), *one);
            bills->all.insert(bills->all.end(), one->bills, one->bills + one->count);
            bills->first.push_back(bills->all.size());
        }
        if (bills->first.size() != static_cast<std::size_t>(rows) + 1 ||
            (!normals.empty() && normals.size() != static_cast<std::size_t>(rows))) {
            throw py::value_error("one list of bills for each row is needed");
        }
        bills->normals = normals;
    }
    const thermopt::plan_inputs plan_terms = {run_economics(terms), 1.0};
    if (threads < 1) {
        throw py::value_error("threads must be at least 1");
    }
    constexpr int answers_and_prices = thermopt::answer_count + thermopt::price_count;
    // after the ends of the ranges, a column of price sets, one of income
    // bands and one of the factors on a heat pump's COPs
    constexpr int first_named = answers_and_prices + 2 * thermopt::answer_count;
    std::vector<column> columns;
    std::vector<py::array> held;                          // kept alive while the columns are read
    std::vector<std::unique_ptr<unknown_cells>> unknown;  // the cells of names that name nothing
    bool own_ranges = false;
    for (const py::handle item : inputs) {
        const auto pair = item.cast<py::tuple>();
        const auto code = pair[0].cast<int>();
        py::array values = pair[1].cast<py::array>();
        if (values.ndim() != 1 || values.shape(0) != rows) {
            throw py::value_error("a column of the wrong length");
        }
        const auto read = reader(values.dtype());
        if (read == nullptr) {
            throw py::type_error("a column that is not numeric");
        }
        if (code < 0 || code >= first_named + 3) {
            throw py::value_error("no such answer, price, end of a range or column of names");
        }
        if (code >= answers_and_prices && code < first_named && draws <= 0) {
            throw py::value_error("a row's own range needs draws");
        }
        const int range_end = code - answers_and_prices;  // low ends first, then high ends
        column c = {code < thermopt::answer_count ? code : -1,
                    code >= thermopt::answer_count && code < answers_and_prices
                        ? code - thermopt::answer_count
                        : -1,
                    range_end >= 0 && range_end < thermopt::answer_count ? range_end : -1,
                    range_end >= thermopt::answer_count ? range_end - thermopt::answer_count : -1,
                    static_cast<const char*>(values.data()),
                    values.strides(0),
                    read};
        if (code >= first_named) {
            // a column of names: its codes, and the text of each cell that names nothing
            c.low = -1;
            c.high = -1;
            c.named = code == first_named       ? named_column::price_set
                      : code == first_named + 1 ? named_column::income
                                                : named_column::cop_factor;
            auto cells = std::make_unique<unknown_cells>();
            if (pair.size() > 2) {
                for (const auto [row, text] : pair[2].cast<py::dict>()) {
                    cells->emplace(row.cast<py::ssize_t>(), text.cast<std::string>());
                }
            }
            c.unknown = cells.get();
            unknown.push_back(std::move(cells));
        }
        own_ranges = own_ranges || (range_end >= 0 && code < first_named);
        columns.push_back(c);
        held.push_back(std::move(values));
    }

    // every output made, none of it touched: the thread that audits a run
    // of rows writes its rows first
    const frame_layout layout(with_plan);
    const auto figure_count = static_cast<py::ssize_t>(layout.figures.size());
    const auto verdict_count = static_cast<py::ssize_t>(layout.verdicts.size());
    const auto text_count = static_cast<py::ssize_t>(layout.texts.size());
    py::array_t<double> figures({figure_count, rows});
    py::array_t<bool> verdicts({verdict_count, rows});
    py::array_t<bool> missing({verdict_count, rows});
    py::array_t<std::int8_t> statuses(rows);
    // numpy makes an object array's slots null (no page touched yet)
    py::array texts(py::dtype("O"), std::vector<py::ssize_t>{text_count, rows});
    py::array errors(py::dtype("O"), std::vector<py::ssize_t>{rows});
    auto** const text_at = static_cast<PyObject**>(texts.mutable_data());
    auto** const error_at = static_cast<PyObject**>(errors.mutable_data());
    // with draws, the range columns
    thermopt::range_input uncertain = range_request(ranges, draws > 0 ? draws : 1000);
    const py::ssize_t drawn_rows = draws > 0 ? rows : 0;
    int all_figures = 0;
    for (const result_column& c : thermopt::result_columns) {
        all_figures += c.verdict || c.text != nullptr ? 0 : 1;
    }
    py::array_t<double> percentiles({static_cast<py::ssize_t>(3 * all_figures), drawn_rows});
    py::array_t<double> shares({static_cast<py::ssize_t>(2 * thermopt::measure_count), drawn_rows});
    py::array_t<double> without(drawn_rows);
    const frame_outputs to = {&layout,
                              figures.mutable_data(),
                              verdicts.mutable_data(),
                              missing.mutable_data(),
                              statuses.mutable_data(),
                              text_at,
                              rows,
                              draws > 0 ? &uncertain : nullptr,
                              percentiles.mutable_data(),
                              shares.mutable_data(),
                              without.mutable_data(),
                              own_ranges,
                              bills.get(),
                              with_plan};
    // the rows in runs handed out in order, eight or more to a thread where
    // the frame is long enough, so that the threads end together: at most
    // 2,048 rows, at least a block of 256 (a row with draws costs a thousand
    // audits: one row at least); no more threads than runs, so that a short
    // frame is not spread thin
    frame_runs runs;
    const py::ssize_t least = draws > 0 ? 1 : 256;
    const py::ssize_t spread = 8 * static_cast<py::ssize_t>(threads);
    const py::ssize_t even = (rows + spread - 1) / spread;
    runs.rows = std::clamp<py::ssize_t>(even, least, 2048);
    runs.count = (rows + runs.rows - 1) / runs.rows;
    runs.taken_by.assign(static_cast<std::size_t>(runs.count), 0);
    runs.errors.resize(static_cast<std::size_t>(runs.count));
    const py::ssize_t parts = std::max<py::ssize_t>(1, std::min<py::ssize_t>(threads, runs.count));
    std::vector<met_texts> met(static_cast<std::size_t>(parts));
    // a thread that ran out of room leaves numbers in its slots: they are
    // made null again before the arrays can be freed
    const auto clear_slots = [&] { std::fill(text_at, text_at + text_count * rows, nullptr); };
    bool done = false;
    {
        py::gil_scoped_release unlocked;
        done = run_parts(parts, [&](py::ssize_t part) {
            audit_rows(columns, given, plan_terms, runs, static_cast<int>(part), to,
                       met[static_cast<std::size_t>(part)]);
        });
        if (!done) {
            clear_slots();
        }
    }
    if (!done) {
        throw std::bad_alloc();
    }

    // each text made once, shared by every row that has it; each failed
    // row's message made on its own, by run; "" the rest's
    std::unordered_map<std::string, py::object> known_texts;
    std::vector<std::vector<PyObject*>> objects(static_cast<std::size_t>(parts));
    std::vector<std::vector<PyObject*>> messages(static_cast<std::size_t>(runs.count));
    const py::str none_failed("");
    try {
        for (py::ssize_t part = 0; part < parts; ++part) {
            for (const std::string& text : met[static_cast<std::size_t>(part)].texts) {
                auto found = known_texts.find(text);
                if (found == known_texts.end()) {
                    found = known_texts.emplace(text, py::str(text)).first;
                }
                objects[static_cast<std::size_t>(part)].push_back(found->second.ptr());
            }
        }
        for (std::size_t k = 0; k < runs.errors.size(); ++k) {
            for (const auto& [row, words] : runs.errors[k]) {
                messages[k].push_back(py::str(words).release().ptr());
            }
        }
    } catch (...) {
        clear_slots();
        for (const std::vector<PyObject*>& made : messages) {
            for (PyObject* o : made) {
                Py_DECREF(o);
            }
        }
        throw;
    }
    // the slots of each run filled by the thread that audited it, with its
    // own texts, counting what it stores: the references are added after, at
    // once, under the lock
    std::vector<std::vector<py::ssize_t>> uses(static_cast<std::size_t>(parts));
    std::vector<py::ssize_t> nones(static_cast<std::size_t>(parts), 0);
    std::vector<py::ssize_t> empties(static_cast<std::size_t>(parts), 0);
    {
        py::gil_scoped_release unlocked;
        // nothing here allocates but the counts, made before
        for (py::ssize_t part = 0; part < parts; ++part) {
            uses[static_cast<std::size_t>(part)].assign(
                objects[static_cast<std::size_t>(part)].size(), 0);
        }
        (void)run_parts(parts, [&](py::ssize_t part) {
            const auto k = static_cast<std::size_t>(part);
            PyObject* const* const own = objects[k].data();
            py::ssize_t* const used = uses[k].data();
            py::ssize_t none_count = 0;
            py::ssize_t empty = 0;
            for (py::ssize_t taken = 0; taken < runs.count; ++taken) {
                if (runs.taken_by[static_cast<std::size_t>(taken)] != part) {
                    continue;
                }
                const py::ssize_t begin = taken * runs.rows;
                const py::ssize_t end = std::min(rows, begin + runs.rows);
                for (py::ssize_t t = 0; t < text_count; ++t) {
                    PyObject** const slot = text_at + t * rows;
                    for (py::ssize_t at = begin; at < end; ++at) {
                        std::uintptr_t number = 0;
                        std::memcpy(&number, slot + at, sizeof number);
                        if (number == 0) {
                            slot[at] = Py_None;
                            ++none_count;
                        } else {
                            slot[at] = own[number - 1];
                            ++used[number - 1];
                        }
                    }
                }
                const auto& failed = runs.errors[static_cast<std::size_t>(taken)];
                PyObject* const* const made = messages[static_cast<std::size_t>(taken)].data();
                std::size_t next = 0;
                for (py::ssize_t at = begin; at < end; ++at) {
                    if (next < failed.size() && failed[next].first == at) {
                        error_at[at] = made[next++];  // its one reference, made above
                    } else {
                        error_at[at] = none_failed.ptr();
                        ++empty;
                    }
                }
            }
            nones[k] = none_count;
            empties[k] = empty;
        });
    }
    for (py::ssize_t part = 0; part < parts; ++part) {
        const auto k = static_cast<std::size_t>(part);
        for (std::size_t i = 0; i < objects[k].size(); ++i) {
            add_references(objects[k][i], uses[k][i]);
        }
        add_references(Py_None, nones[k]);
        add_references(none_failed.ptr(), empties[k]);
    }
    if (draws > 0) {
        return py::make_tuple(figures, verdicts, missing, texts, statuses, errors, percentiles,
                              shares, without);
    }
    return py::make_tuple(figures, verdicts, missing, texts, statuses, errors);
}

}  // namespace

void add_frames(py::module_& m) {
    m.def("audit_columns", audit_columns, py::arg("columns"), py::arg("rows"), py::arg("prices"),
          py::arg("economics"), py::arg("threads") = 1,
          py::arg("ranges") = std::vector<std::tuple<int, double, double>>{}, py::arg("draws") = 0,
          py::arg("bills") = py::none(),
          py::arg("calibrating") =
              std::tuple<double, double, std::vector<std::string>>{
                  thermopt::default_calibration_options.ccf_therms, 0.0, {}},
          py::arg("normals") = std::vector<double>{}, py::arg("plan") = true,
          py::arg("price_set") = std::string(), py::arg("income") = std::string(),
          py::arg("rebates") = std::vector<double>{},
          "Audits many houses from (code, numpy array) columns on `threads` threads; codes count "
          "the answers, then the prices; with `bills` (a list of bills or None per row) each "
          "house is calibrated to its own; with `plan` false no row's plan is made, and the "
          "plan's columns are left out (their ranges NaN); with draws, codes past the prices "
          "are a row's own range, each answer's low end, then each high end, and after them a "
          "row's price set and its income band, (code, codes, {row: text of a cell that names "
          "nothing}), the codes NaN for none, -1 for a cell that names nothing, then a row's "
          "factor on its heat pump's COPs, (code, factors, {row: text of a factor refused}), NaN "
          "for none; `price_set` and "
          "`income` are the run's, \"\" for none, and `rebates` the typed rebates, dollars per "
          "plan measure, NaN for none.");
}

}  // namespace thermopt_python
