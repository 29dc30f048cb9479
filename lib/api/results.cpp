// SPDX-License-Identifier: LGPL-3.0-or-later
// The version, the texts of the results and the default options.
#include "archive/stored_names.h"
#include "vorlix.h"

extern "C" {

VORLIX_API const char* vorlix_version(void) { return VORLIX_VERSION_STRING; }

// A null name is reported as VORLIX_NAME_CONTROL, not as an error of its own. Control characters
// are looked for first, so a name that has them and is also unsafe gets VORLIX_NAME_CONTROL.
VORLIX_API int vorlix_name_check(const char* name) {
    if (!name || vorlix::has_control_characters(name)) return VORLIX_NAME_CONTROL;
    return vorlix::stored_name_is_safe(name) ? VORLIX_NAME_OK : VORLIX_NAME_UNSAFE;
}

// The texts are string literals: the pointer stays valid for the whole run, is never null and must
// not be freed.
VORLIX_API const char* vorlix_result_text(vorlix_result result) {
    // There is no default case, so a compiler that checks switches over enums can point out a
    // result added without a text.
    switch (result) {
        case VORLIX_OK:
            return "no error";
        case VORLIX_ERROR_NOT_ARCHIVE:
            return "not a vorlix archive";
        case VORLIX_ERROR_HEADER_CORRUPTED:
            return "header corrupted";
        case VORLIX_ERROR_HEADER_TRUNCATED:
            return "archive truncated in its header";
        case VORLIX_ERROR_DAMAGED:
            return "archive truncated or damaged";
        case VORLIX_ERROR_SIZES_MISMATCH:
            return "stored sizes do not fit the coded stream";
        case VORLIX_ERROR_TOO_LARGE:
            return "entry larger than the rest of the archive can hold";
        case VORLIX_ERROR_OUT_OF_MEMORY:
            return "out of memory";
        case VORLIX_ERROR_IO:
            return "input or output error";
        case VORLIX_ERROR_KERNEL_FORM:
            return "this build's kernel form needs processor features this processor lacks";
        case VORLIX_ERROR_INVALID_ARGUMENT:
            return "invalid argument";
        case VORLIX_ERROR_WRONG_ORDER:
            return "call out of order: no entry left, or entries left at the end";
        case VORLIX_ERROR_INPUT_SIZE:
            return "an entry's source does not hold its size";
        case VORLIX_ERROR_BUFFER_TOO_SMALL:
            return "output buffer too small";
        case VORLIX_ERROR_WRITE_CALLBACK:
            return "the write callback failed";
        case VORLIX_ERROR_TEMPORARY:
            return "a temporary stream failed";
        case VORLIX_ERROR_UNSUPPORTED:
            return "buffers and callbacks as streams are not in this build";
    }
    // Reached by a number outside the enum, which a C caller can pass.
    return "unknown result";
}

VORLIX_API void vorlix_options_init(vorlix_options* options) {
    // The assignment replaces the whole struct, so fields set before this call are lost:
    // initialise first, then change single options. Null is ignored.
    if (options) *options = vorlix_options{};
}

}  // extern "C"
