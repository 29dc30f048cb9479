// SPDX-License-Identifier: LGPL-3.0-or-later
// The common part of the public interface's writer and reader.
#include "api/api_context.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "base/failure.h"
#include "kernels/kernel_forms.h"

namespace vorlix {

namespace {

// Turns an internal event into the public struct. The entry comes from the context, not from the
// event, so whoever codes must set context.entry first. The struct starts zeroed, so fields that a
// kind doesn't fill read as zero or null.
void forward_event(void* user, const Event& event) {
    const ApiContext& context = *static_cast<const ApiContext*>(user);
    vorlix_event out = {};
    out.entry = context.entry;
    out.at = event.at;
    switch (event.kind) {
        case EventKind::Note:
            out.kind = VORLIX_EVENT_NOTE;
            out.text = event.text;
            break;
        case EventKind::TransformFallback:
            out.kind = VORLIX_EVENT_TRANSFORM_FALLBACK;
            out.input = event.input;
            out.decoded = event.decoded;
            break;
        case EventKind::Progress:
            out.kind = VORLIX_EVENT_PROGRESS;
            break;
    }
    context.options.on_event(context.options.event_user, &out);
}

}  // namespace

ApiContext::ApiContext(const vorlix_options* given) {
    vorlix_options_init(&options);
    // The given options replace the defaults as a whole; nothing is merged field by field.
    if (given) options = *given;
    error = {VORLIX_OK, -1, -1, 0};
    resources.allocator.allocate = options.allocate;
    resources.allocator.release = options.release;
    resources.allocator.opaque = options.allocator_user;
    // Both or neither: a block from one must go back to the same.
    if (!options.allocate || !options.release) resources.allocator = Allocator{};
    // The events keep a pointer to this object, which is one reason it can't be copied. Without a
    // callback they stay unset, so forward_event has no null pointer to call.
    if (options.on_event) resources.events = {forward_event, this};
}

vorlix_result ApiContext::set_error(vorlix_result result, int64_t at_entry, int64_t offset, int system_errno) {
    // Only the first error is stored, and the result returned is the stored one, which may differ
    // from the argument. The struct takes the offset before the entry, the reverse of the
    // parameters.
    if (!failed()) error = {result, offset, at_entry, system_errno};
    return error.result;
}

// Call this only inside a catch block: the bare throw raises the current exception again to sort
// it by type, and with none it ends the program.
vorlix_result ApiContext::error_of_exception() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return set_error(VORLIX_ERROR_OUT_OF_MEMORY, entry);
    } catch (const RunFailure& failure) {
        // Failures are told apart by their message, so a change of these texts where they are
        // thrown changes the result given here. The 19 is the length of the prefix compared.
        if (std::strcmp(failure.message, "Out of memory") == 0) return set_error(VORLIX_ERROR_OUT_OF_MEMORY, entry);
        if (std::strncmp(failure.message, "This build runs the", 19) == 0)
            return set_error(VORLIX_ERROR_KERNEL_FORM, entry);
        if (temporary_errno) return set_error(VORLIX_ERROR_TEMPORARY, entry, -1, temporary_errno);
        if (archive_errno) return set_error(VORLIX_ERROR_IO, entry, -1, archive_errno);
        // The recorded causes are tried first because later calls may have overwritten errno; EIO
        // stands in when it is zero.
        return set_error(VORLIX_ERROR_IO, entry, -1, errno ? errno : EIO);
    } catch (...) {
        return set_error(VORLIX_ERROR_IO, entry, -1, EIO);
    }
}

bool ApiContext::choose_kernels() {
    char refusal[96];
    // The refusal text is dropped here; the caller learns of it only as an error code.
    resources.kernels = choose_kernel_form(forced_kernel_form(), options.disabled_features, refusal, sizeof refusal);
    if (resources.kernels) return true;
    set_error(VORLIX_ERROR_KERNEL_FORM);
    return false;
}

}  // namespace vorlix

using namespace vorlix;

extern "C" {

VORLIX_API const char* vorlix_kernel_form(uint32_t disabled_features) {
    char refusal[96];
    const KernelForm* form = choose_kernel_form(forced_kernel_form(), disabled_features, refusal, sizeof refusal);
    return form ? form->name : nullptr;
}

VORLIX_API const char* vorlix_forced_kernel_form(void) { return forced_kernel_form(); }

// Gives 0 both for a null argument and for names that don't parse. In the second case the output
// has been written all the same.
VORLIX_API int vorlix_features_from_names(const char* names, uint32_t* features) {
    if (!names || !features) return 0;
    bool ok = false;
    *features = kernel_features_from_names(names, &ok);
    return ok ? 1 : 0;
}

}  // extern "C"
