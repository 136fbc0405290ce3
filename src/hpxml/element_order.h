// The order of the elements thermopt writes into an HPXML document, and
// which of them their parent requires, as each version's schema sets them:
// the one table the writer inserts by and the tests check a document by.
#ifndef THERMOPT_ELEMENT_ORDER_H
#define THERMOPT_ELEMENT_ORDER_H

namespace thermopt::hpxml_order {

// The children an element may have, in their order: `children` names them
// separated by blanks, a required one marked with a leading '!'. `element`
// is the element's local name after its parent's ("Attics/Attic", to tell
// it from "AtticType/Attic"), or "HPXML" for the root. A `choice` takes one
// of its children, in no order.
struct rule {
    const char* element;
    const char* children;
    bool choice;
};

// The rules of schema version `version` (2 to 5), `count` of them; null for
// another version.
const rule* rules(int version, int& count);

// The rule of `element` ("Parent/Name", or "HPXML"), or null.
const rule* find_rule(int version, const char* element);

// The place of child `name` in `r`, from 0, or -1 where it has none.
int place(const rule& r, const char* name);

}  // namespace thermopt::hpxml_order

#endif
