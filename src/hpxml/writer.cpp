// The audit written as HPXML: the two calls, which check what they are
// given and write a new document (writer_new.cpp) or the one the run began
// from (writer_back.cpp), and thermopt's extension of the audited building
// that both carry. Uses writer_parts.h and the engine's columns.
#include <algorithm>
#include <cstdio>

#include "../engine/c_locale.h"
#include "thermopt/calibration.h"
#include "thermopt/hpxml.h"
#include "writer_parts.h"

namespace thermopt {

namespace hpxml_writer {

// thermopt's extension: the batch's row where the audit is one of a batch,
// the answers as audited, by their field names, those as given where the
// bills' calibration changed any, those held measured, then every figure of the
// result by its column's name (a figure that is no finite number is left
// out).
void put_audit(sink& s, const hpxml_writing& w, const link& survey, const audit_result& result,
               const work_plan* plan, std::uint32_t measured) {
    putf(s, "<t:audit xmlns:t=\"%s\">", thermopt_namespace);
    if (w.row_line > 0) {
        putf(s, "<t:row line=\"%ld\">", w.row_line);
        put_escaped(s, w.row_id != nullptr ? w.row_id : "", w.row_id_length);
        put(s, "</t:row>");
    }
    put(s, "<t:answers>");
    for (const answer& a : answers) {
        putf(s, "<t:%s>", a.field);
        if (a.whole != nullptr) {
            putf(s, "%d", survey.*a.whole);
        } else {
            put_decimal(s, static_cast<double>(survey.story_height));
        }
        putf(s, "</t:%s>", a.field);
    }
    put(s, "</t:answers>");
    // the survey's answers as given where the bills changed any: the
    // building and the answers above are of the calibrated house
    const calibration* c = w.calibrated != nullptr && w.calibrated->valid ? w.calibrated : nullptr;
    if (c != nullptr && c->change_count > 0) {
        put(s, "<t:surveyed>");
        for (int i = 0; i < c->change_count; ++i) {
            const answer& a = answers[c->changes[i].item - 1];
            putf(s, "<t:%s>%d</t:%s>", a.field, c->changes[i].from, a.field);
        }
        put(s, "</t:surveyed>");
    }
    // the answers held measured, never calibrated, by their field names
    if (measured != 0) {
        put(s, "<t:measured>");
        bool first = true;
        for (const answer& a : answers) {
            if (is_measured(measured, a.item)) {
                putf(s, "%s%s", first ? "" : " ", a.field);
                first = false;
            }
        }
        put(s, "</t:measured>");
    }
    put(s, "<t:figures>");
    const result_sources row = {&result, plan, nullptr};
    double figures[result_column_count];
    read_columns(row, figures);
    for (int k = 0; k < result_column_count; ++k) {
        const result_column& c = result_columns[k];
        char text[std::max(column_text_capacity, decimal_capacity)];
        if (c.text != nullptr) {
            const int n = c.text(row, text, sizeof text);
            if (n > 0) {
                putf(s, "<t:%s>", c.name);
                put_escaped(s, text);
                putf(s, "</t:%s>", c.name);
            }
        } else if (decimal(figures[k], text, sizeof text)) {
            putf(s, "<t:%s>%s</t:%s>", c.name, text, c.name);
        }
    }
    put(s, "</t:figures></t:audit>");
}

}  // namespace hpxml_writer

using hpxml_writer::new_document;
using hpxml_writer::refuse;
using hpxml_writer::sink;
#ifndef THERMOPT_HPXML_NO_READER
using hpxml_writer::write_back;
#endif

long render_hpxml(const hpxml_writing& w, const link& survey, const audit_result& result,
                  const work_plan* plan, char* buffer, std::size_t size, char* error,
                  std::size_t error_size) {
    const c_locale_scope c_numbers;
    if (error != nullptr && error_size > 0) {
        error[0] = '\0';
    }
    if (!result.valid) {
        return refuse(error, error_size, "the audit is not valid, so it has no document");
    }
    for (const answer& a : answers) {
        if (!answer_accepted(survey, a)) {
            return refuse(error, error_size, "the answers are not those of a valid audit");
        }
    }
    sink s = {buffer, size, 0};
    if (w.document == nullptr) {
        new_document(s, w, survey, result, plan);
#ifdef THERMOPT_HPXML_NO_READER
    } else {
        return refuse(error, error_size, "this build of thermopt writes no document back");
#else
    } else if (write_back(w, survey, result, plan, true, s, error, error_size) < 0) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return -1;
#endif
    }
    if (size > 0) {
        buffer[s.used < size ? s.used : size - 1] = '\0';
    }
    return static_cast<long>(s.used);
}

long render_hpxml(const hpxml_writing& w, const house_request& request, const house_result& house,
                  char* buffer, std::size_t size, char* error, std::size_t error_size) {
    const bool calibrated = house.calibration_state == house_part::made;
    hpxml_writing with = w;
    with.terms = &request.terms;
    with.bills = calibrated ? request.bills : nullptr;
    with.calibrated = calibrated ? &house.calibrated : nullptr;
    with.measured = request.calibrating.measured;
    return render_hpxml(with, house.answers, house_audit(house),
                        house.plan_state == house_part::made ? &house.plan : nullptr, buffer, size,
                        error, error_size);
}

}  // namespace thermopt
