// The document's elements with expat: a stream parser in C that does no
// input or output of its own. It is given the bytes whole; it never sees a
// DTD, since the first document type declaration stops it, so no entity is
// ever declared, loaded or expanded.
#include "xml_tree.h"

#include <expat.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "../engine/cut_text.h"
#include "thermopt/hpxml.h"

namespace thermopt::xml {

// One piece of the tree's string storage: the bytes follow the header from `data` on, and `used`
// never exceeds `size`. Blocks are chained by `next` and are not moved or resized once made, so a
// string stays where it is until release() frees the whole chain.
struct block {
    block* next;
    std::size_t used;
    std::size_t size;
    char data[1];
};

namespace {

// The element array doubles from 1024, and ten doublings give exactly 1 << 20 (1048576), so the
// capacity never passes this limit and the index always fits an int.
constexpr int max_elements = 1 << 20;
constexpr std::size_t block_size = std::size_t{1} << 16;
// The separator expat puts between an element's namespace and its local name;
// a local name never holds it.
constexpr char namespace_separator = '|';

// A namespace and the HPXML version it stands for. The version comes from the root's namespace
// alone, and the uri must match exactly, byte for byte.
struct namespace_version {
    const char* uri;
    int version;
};
const namespace_version namespaces[] = {
    {"http://hpxmlonline.com/2014/6", 2},
    {"http://hpxmlonline.com/2019/10", 3},
    {"http://hpxmlonline.com/2023/09", 4},
    {"http://hpxmlonline.com/2025/12", 5},
};

// A copy of `n` bytes of `s`, with a zero after them, in the tree's storage.
const char* keep(tree& t, const char* s, std::size_t n) {
    // Only the head of the chain is tried for room; space left in older blocks is not searched.
    // Returns null when memory runs out, with the chain unchanged.
    block* b = t.storage;
    if (b == nullptr || b->size - b->used < n + 1) {
        // A string of 70000 bytes gets a block of 70001, just its own size; a short one gets a
        // block of 65536 that later strings share.
        const std::size_t size = n + 1 > block_size ? n + 1 : block_size;
        auto* fresh = static_cast<block*>(std::malloc(sizeof(block) + size));
        if (fresh == nullptr) {
            return nullptr;
        }
        fresh->size = size;
        fresh->used = 0;
        // a large string has a block of its own behind the current one
        if (b != nullptr && size > block_size) {
            // The current block stays at the head, so the room left in it goes on being used after
            // the large string.
            fresh->next = b->next;
            b->next = fresh;
        } else {
            fresh->next = b;
            t.storage = fresh;
        }
        b = fresh;
    }
    char* at = b->data + b->used;
    std::memcpy(at, s, n);
    at[n] = '\0';
    b->used += n + 1;
    return at;
}

// The state of one parse.
struct builder {
    // parse() allocates this zeroed, so it starts with no failure, no open element and no text
    // buffer. It lives only as long as the parse; what outlives it is in the tree and the fault.
    XML_Parser parser;
    tree* t;
    fault* f;
    bool failed;
    int open[hpxml_max_depth];  // the open elements, outermost first
    int depth;
    const char* hpxml_uri;  // the root's namespace
    bool declared_other_encoding;
    // One buffer serves all the open elements. `text_start[d]` is where the text of the element at
    // depth d begins, and on_end() cuts the buffer back to it.
    char* text;             // the character data of the open elements
    std::size_t text_used;  // in stack order: each element's from its start
    std::size_t text_size;
    std::size_t text_start[hpxml_max_depth];
};

// Records why the parse ends and has expat call it off. Only the first reason is kept, with the
// line expat has reached. Expat may still make a few calls after it is stopped, which is why the
// handlers that touch the tree look at `failed` first.
__attribute__((format(printf, 2, 3))) void stop(builder& b, const char* format, ...) {
    if (b.failed) {
        return;
    }
    b.failed = true;
    b.f->line = static_cast<long>(XML_GetCurrentLineNumber(b.parser));
    va_list args;
    va_start(args, format);
    mark_cut(b.f->reason, sizeof b.f->reason,
             std::vsnprintf(b.f->reason, sizeof b.f->reason, format, args));
    va_end(args);
    (void)XML_StopParser(b.parser, XML_FALSE);
}

void out_of_memory(builder& b) { stop(b, "not enough memory for the document"); }

// Splits expat's "namespace|local" name.
void split_name(const char* name, const char*& local, std::size_t& uri_length) {
    const char* bar = std::strrchr(name, namespace_separator);
    if (bar == nullptr) {
        local = name;
        uri_length = 0;
    } else {
        local = bar + 1;
        uri_length = static_cast<std::size_t>(bar - name);
    }
}

// Run for the first element only. It sets the tree's version and `hpxml_uri`, which on_start()
// needs to tell HPXML's elements from others; the uri points into the constant table, so it needs
// no freeing.
bool check_root(builder& b, const char* name, const char* local, std::size_t uri_length) {
    if (std::strcmp(local, "HPXML") != 0) {
        char shown[64];
        stop(b, "the root element is '%s', not HPXML", cut_to(local, 60, shown));
        return false;
    }
    if (uri_length == 0) {
        stop(b,
             "the HPXML element has no namespace (one of http://hpxmlonline.com/2014/6, "
             "2019/10, 2023/09 or 2025/12 is needed)");
        return false;
    }
    for (const namespace_version& n : namespaces) {
        if (std::strlen(n.uri) == uri_length && std::memcmp(n.uri, name, uri_length) == 0) {
            b.t->version = n.version;
            b.hpxml_uri = n.uri;
            return true;
        }
    }
    // The namespace ends at the separator, not at a zero, so it is copied to be printed; at most
    // 123 bytes are taken, however long it is.
    char uri[124];
    const std::size_t kept = uri_length < sizeof uri ? uri_length : sizeof uri - 1;
    std::memcpy(uri, name, kept);
    uri[kept] = '\0';
    char shown[124];
    stop(b,
         "'%s' is not an HPXML namespace (versions 2 to 5: http://hpxmlonline.com/2014/6, "
         "2019/10, 2023/09, 2025/12)",
         cut_to(uri, 120, shown));
    return false;
}

// Adds one element to the array and links it under the innermost open one. The limits are checked
// before anything is stored, since `open` and `text_start` have just hpxml_max_depth places.
void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    builder& b = *static_cast<builder*>(data);
    if (b.failed) {
        return;
    }
    const char* local = nullptr;
    std::size_t uri_length = 0;
    split_name(name, local, uri_length);
    tree& t = *b.t;
    if (t.count == 0 && !check_root(b, name, local, uri_length)) {
        return;
    }
    if (b.depth == hpxml_max_depth) {
        stop(b, "the elements are nested deeper than %d", hpxml_max_depth);
        return;
    }
    if (t.count == max_elements) {
        stop(b, "the document has more than %d elements", max_elements);
        return;
    }
    if (t.count == t.capacity) {
        // Growing may move the array, so links between elements are indices and not pointers. A
        // reference into it, such as `e` below, is taken only after this point.
        const int capacity = t.capacity == 0 ? 1024 : t.capacity * 2;
        void* grown =
            std::realloc(t.elements, sizeof(element) * static_cast<std::size_t>(capacity));
        if (grown == nullptr) {
            out_of_memory(b);
            return;
        }
        t.elements = static_cast<element*>(grown);
        t.capacity = capacity;
    }
    const int index = t.count++;
    element& e = t.elements[index];
    e = {};
    e.name = keep(t, local, std::strlen(local));
    // An element counts as HPXML's only in the root's own namespace: one from another HPXML
    // version in the same document does not, and the lookups by name below pass over it.
    e.hpxml =
        uri_length == std::strlen(b.hpxml_uri) && std::memcmp(name, b.hpxml_uri, uri_length) == 0;
    e.thermopt = uri_length == std::strlen(thermopt_namespace) &&
                 std::memcmp(name, thermopt_namespace, uri_length) == 0;
    // Where the start tag lies in the bytes given, as offset and length; on_end() adds the same
    // for the end tag.
    e.start_at = static_cast<long>(XML_GetCurrentByteIndex(b.parser));
    e.start_length = XML_GetCurrentByteCount(b.parser);
    e.parent = b.depth > 0 ? b.open[b.depth - 1] : none;
    e.first_child = none;
    e.last_child = none;
    e.next_sibling = none;
    e.text = "";
    e.line = static_cast<long>(XML_GetCurrentLineNumber(b.parser));
    // Expat gives names and values in turn, ended by a null. Only attributes without a namespace
    // can match here, since expat puts the namespace before the name of the others.
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (std::strcmp(attributes[i], "id") == 0) {
            e.id = keep(t, attributes[i + 1], std::strlen(attributes[i + 1]));
        } else if (std::strcmp(attributes[i], "idref") == 0) {
            e.idref = keep(t, attributes[i + 1], std::strlen(attributes[i + 1]));
        }
    }
    if (e.name == nullptr) {
        out_of_memory(b);
        return;
    }
    // `last_child` lets a child be appended without walking its siblings, and keeps them in
    // document order.
    if (e.parent != none) {
        element& parent = t.elements[e.parent];
        if (parent.first_child == none) {
            parent.first_child = index;
        } else {
            t.elements[parent.last_child].next_sibling = index;
        }
        parent.last_child = index;
    }
    b.open[b.depth] = index;
    b.text_start[b.depth] = b.text_used;
    ++b.depth;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Closes the innermost open element: records where its end tag lies, keeps its trimmed text and
// takes it off the stack.
void XMLCALL on_end(void* data, const XML_Char*) {
    builder& b = *static_cast<builder*>(data);
    if (b.failed || b.depth == 0) {
        return;
    }
    --b.depth;
    element& e = b.t->elements[b.open[b.depth]];
    // an empty tag <a/> ends where it starts, with no bytes of its own
    e.end_length = XML_GetCurrentByteCount(b.parser);
    // For <a/> at byte 10 the start tag has 4 bytes, so the end is put at 14 with length 0: the
    // place just after the tag.
    e.end_at = e.end_length > 0 ? static_cast<long>(XML_GetCurrentByteIndex(b.parser))
                                : e.start_at + e.start_length;
    // What lies above this start is the element's own text, its children's having been cut off as
    // they closed. For <a> x<b>y</b>z </a>, "y" is removed when b ends, which leaves " xz " for a,
    // trimmed to "xz".
    const char* s = b.text + b.text_start[b.depth];
    std::size_t n = b.text_used - b.text_start[b.depth];
    while (n > 0 && is_space(*s)) {
        ++s;
        --n;
    }
    while (n > 0 && is_space(s[n - 1])) {
        --n;
    }
    // An element with nothing but white space keeps the "" it was given at its start, so `text` is
    // not null.
    if (n > 0) {
        e.text = keep(*b.t, s, n);
        if (e.text == nullptr) {
            out_of_memory(b);
            return;
        }
    }
    // Gives the space back to the parent, whose later text then follows directly on its earlier
    // text.
    b.text_used = b.text_start[b.depth];
}

// Expat may hand over one run of text in several pieces, so they are only gathered here; trimming
// waits for the end tag, when the text is whole.
void XMLCALL on_text(void* data, const XML_Char* s, int length) {
    builder& b = *static_cast<builder*>(data);
    if (b.failed || b.depth == 0 || length <= 0) {
        return;
    }
    const auto n = static_cast<std::size_t>(length);
    if (b.text_size - b.text_used < n) {
        // Doubles until the piece fits: with an empty buffer, a piece of 5000 bytes takes 4096 to
        // 8192.
        std::size_t size = b.text_size == 0 ? 4096 : b.text_size;
        while (size - b.text_used < n) {
            size *= 2;
        }
        void* grown = std::realloc(b.text, size);
        if (grown == nullptr) {
            out_of_memory(b);
            return;
        }
        b.text = static_cast<char*>(grown);
        b.text_size = size;
    }
    std::memcpy(b.text + b.text_used, s, n);
    b.text_used += n;
}

// Whether the declared encoding is UTF-8 or its subset ASCII.
bool utf8_name(const char* name) {
    static const char* const names[] = {"UTF-8", "UTF8", "US-ASCII", "ASCII"};
    for (const char* n : names) {
        if (strcasecmp(n, name) == 0) {
            return true;
        }
    }
    return false;
}

void XMLCALL on_declaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
    builder& b = *static_cast<builder*>(data);
    // A declaration that names no encoding leaves this false, as does a document without a
    // declaration. Another encoding does not end the parse; it only clears the tree's `utf8`.
    b.declared_other_encoding = encoding != nullptr && !utf8_name(encoding);
}

void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    stop(*static_cast<builder*>(data),
         "the document has a document type declaration, which is not accepted (no DTD or "
         "entity is ever read)");
}

void XMLCALL on_entity(void* data, const XML_Char* name, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
    // Where on_doctype() has already stopped the parse, stop() keeps that first reason and this
    // call changes nothing.
    stop(*static_cast<builder*>(data),
         "the document declares an entity '%s', which is not accepted", name);
}

}  // namespace

// Fills `t` and returns true, or returns false with the reason and line in `f` and the tree empty.
// What `t` held before is overwritten and not freed, so a tree used again must be released first.
bool parse(const char* bytes, std::size_t length, tree& t, fault& f) {
    t = {};
    f = {};
    if (length > hpxml_max_bytes) {
        // The line on which the limit is reached: one more than the line ends within the first
        // hpxml_max_bytes bytes.
        long line = 1;
        for (std::size_t i = 0; i < hpxml_max_bytes; ++i) {
            line += bytes[i] == '\n' ? 1 : 0;
        }
        f.line = line;
        (void)std::snprintf(f.reason, sizeof f.reason,
                            "the document is larger than %zu bytes (%zu MiB)", hpxml_max_bytes,
                            hpxml_max_bytes >> 20);
        return false;
    }
    XML_Parser parser = XML_ParserCreateNS(nullptr, namespace_separator);
    if (parser == nullptr) {
        (void)std::snprintf(f.reason, sizeof f.reason, "not enough memory for the parser");
        return false;
    }
    auto* b = static_cast<builder*>(std::calloc(1, sizeof(builder)));
    if (b == nullptr) {
        XML_ParserFree(parser);
        (void)std::snprintf(f.reason, sizeof f.reason, "not enough memory for the parser");
        return false;
    }
    b->parser = parser;
    b->t = &t;
    b->f = &f;
    XML_SetUserData(parser, b);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    XML_SetStartDoctypeDeclHandler(parser, on_doctype);
    XML_SetXmlDeclHandler(parser, on_declaration);
    XML_SetEntityDeclHandler(parser, on_entity);
    (void)XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

    // The whole document goes in as one final piece, so the size check above must come before the
    // length is narrowed to int.
    const XML_Status status = XML_Parse(parser, bytes, static_cast<int>(length), XML_TRUE);
    bool ok = !b->failed && status == XML_STATUS_OK;
    // A parse called off by stop() also gives an error status, but its reason is already in `f`;
    // expat's own message is written only where no handler stopped it.
    if (!b->failed && status != XML_STATUS_OK) {
        f.line = static_cast<long>(XML_GetCurrentLineNumber(parser));
        (void)std::snprintf(f.reason, sizeof f.reason, "not well-formed XML: %s",
                            XML_ErrorString(XML_GetErrorCode(parser)));
    }
    // a byte order mark of UTF-16 tells the encoding where no declaration does
    const bool utf16 = length >= 2 && ((static_cast<unsigned char>(bytes[0]) == 0xfe &&
                                        static_cast<unsigned char>(bytes[1]) == 0xff) ||
                                       (static_cast<unsigned char>(bytes[0]) == 0xff &&
                                        static_cast<unsigned char>(bytes[1]) == 0xfe));
    // Read before the builder is freed below.
    t.utf8 = !utf16 && !b->declared_other_encoding;
    if (ok && t.count == 0) {
        ok = false;
        f.line = 1;
        (void)std::snprintf(f.reason, sizeof f.reason, "the document has no element");
    }
    std::free(b->text);
    std::free(b);
    XML_ParserFree(parser);
    // A failed parse may leave elements and strings behind; they are freed here so that the caller
    // has nothing to release.
    if (!ok) {
        release(t);
    }
    return ok;
}

// Frees the elements and all the strings at once, so no name, text or id taken from the tree may
// be used afterwards. The tree is left empty, and releasing it again does nothing.
void release(tree& t) {
    std::free(t.elements);
    for (block* b = t.storage; b != nullptr;) {
        block* next = b->next;
        std::free(b);
        b = next;
    }
    t = {};
}

// The next sibling of that name, for walking repeated elements after child() has found the first.
// `after` must be a real element: unlike the lookups below, this one does not accept `none`.
int next_named(const tree& t, int after, const char* name) {
    for (int e = t.elements[after].next_sibling; e != none; e = t.elements[e].next_sibling) {
        if (t.elements[e].hpxml && std::strcmp(t.elements[e].name, name) == 0) {
            return e;
        }
    }
    return none;
}

// The first direct child of that name in HPXML's namespace. A parent of `none` gives `none`, so
// lookups can be nested without a check between them.
int child(const tree& t, int parent, const char* name) {
    if (parent == none) {
        return none;
    }
    for (int e = t.elements[parent].first_child; e != none; e = t.elements[e].next_sibling) {
        if (t.elements[e].hpxml && std::strcmp(t.elements[e].name, name) == 0) {
            return e;
        }
    }
    return none;
}

// The same for thermopt's own elements: the name alone is not enough, the child must be in
// thermopt's namespace.
int own_child(const tree& t, int parent, const char* name) {
    if (parent == none) {
        return none;
    }
    for (int e = t.elements[parent].first_child; e != none; e = t.elements[e].next_sibling) {
        if (t.elements[e].thermopt && std::strcmp(t.elements[e].name, name) == 0) {
            return e;
        }
    }
    return none;
}

// Follows a path such as "Systems/HVAC/HVACPlant" down from `from`, one name per level, and
// returns the first match in document order.
int find(const tree& t, int from, const char* path) {
    if (from == none) {
        return none;
    }
    const char* slash = std::strchr(path, '/');
    const std::size_t n =
        slash != nullptr ? static_cast<std::size_t>(slash - path) : std::strlen(path);
    for (int e = t.elements[from].first_child; e != none; e = t.elements[e].next_sibling) {
        const element& x = t.elements[e];
        // The name must have the segment's length as well as its bytes, or "HVAC" would also match
        // the start of "HVACPlant".
        if (!x.hpxml || std::strlen(x.name) != n || std::memcmp(x.name, path, n) != 0) {
            continue;
        }
        if (slash == nullptr) {
            return e;
        }
        // Where this branch lacks the rest of the path, the search goes on with the next sibling
        // of the same name: a first Systems without an HVAC does not hide a second that has one.
        const int found = find(t, e, slash + 1);
        if (found != none) {
            return found;
        }
    }
    return none;
}

// The heat pump or heating system that serves the largest share of the load, or `none` where the
// plant is missing or holds neither.
int main_heater(const tree& t, int details) {
    const int plant = find(t, details, "Systems/HVAC/HVACPlant");
    int best = none;
    double best_fraction = -1.0;
    for (int e = plant != none ? t.elements[plant].first_child : none; e != none;
         e = t.elements[e].next_sibling) {
        const element& s = t.elements[e];
        if (!s.hpxml ||
            (std::strcmp(s.name, "HeatPump") != 0 && std::strcmp(s.name, "HeatingSystem") != 0)) {
            continue;
        }
        // A share that is absent or unreadable counts as the whole load, so such a system wins
        // over one given as 0.6.
        double fraction = 1.0;
        if (!number(t, child(t, e, "FractionHeatLoadServed"), fraction)) {
            fraction = 1.0;
        }
        // Starting from -1, even a system with a share of 0 is chosen when it is alone. The
        // comparison is strict, so of two at 0.5 the first in the document is kept.
        if (fraction > best_fraction) {
            best = e;
            best_fraction = fraction;
        }
    }
    return best;
}

// A missing element reads as empty text, never null, so number() refuses it without a check of its
// own.
const char* text(const tree& t, int e) { return e == none ? "" : t.elements[e].text; }

// Reads the element's whole text as a finite number. On failure `value` is left as it was, so a
// caller can set its default beforehand.
bool number(const tree& t, int e, double& value) {
    const char* s = text(t, e);
    // sign, digits with at most one point, an optional exponent: nothing else
    const char* at = *s == '-' || *s == '+' ? s + 1 : s;
    const char* digits_start = at;
    bool point = false;
    bool any_digit = false;
    // Takes ".5" and "5." but not "." alone; a second point ends the loop and is then refused as
    // trailing text. The scan is needed because strtod alone would also take hexadecimal, "inf"
    // and "nan".
    for (; (*at >= '0' && *at <= '9') || (*at == '.' && !point); ++at) {
        point = point || *at == '.';
        any_digit = any_digit || *at != '.';
    }
    if (!any_digit || at == digits_start) {
        return false;
    }
    if (*at == 'e' || *at == 'E') {
        ++at;
        if (*at == '-' || *at == '+') {
            ++at;
        }
        if (*at < '0' || *at > '9') {
            return false;
        }
        while (*at >= '0' && *at <= '9') {
            ++at;
        }
    }
    if (*at != '\0') {
        return false;
    }
    // correctly rounded by the C library (the program keeps the C locale's
    // decimal point); too large for a double is no number
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    // strtod must stop exactly where the scan did, or the two have read different numbers. "1e400"
    // passes the scan but overflows to infinity and is refused here.
    if (end != at || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

}  // namespace thermopt::xml
