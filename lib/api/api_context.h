// SPDX-License-Identifier: LGPL-3.0-or-later
// What a writer and a reader of the public interface have in common: the
// coding's resources, the options, the first error, and the streams that
// carry buffers and callbacks to the coder.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/coding_resources.h"
#include "vorlix.h"

namespace vorlix {

struct ApiContext {
    CodingResources resources;
    vorlix_options options;
    vorlix_error error;
    int64_t entry = -1;  // the entry being coded, for events and errors
    int temporary_errno = 0;  // why a temporary stream failed, once one did
    int archive_errno = 0;    // why a write into the archive failed, once one did

    explicit ApiContext(const vorlix_options* given);
    ApiContext(const ApiContext&) = delete;
    ApiContext& operator=(const ApiContext&) = delete;

    // Records the first error and returns the object's result: every call
    // after an error gives that error again.
    vorlix_result set_error(vorlix_result result, int64_t entry = -1, int64_t offset = -1, int system_errno = 0);
    bool failed() const { return error.result != VORLIX_OK; }
    // The error of an exception thrown by the coding (a failure, a lack of
    // memory); `entry` is the entry being coded.
    vorlix_result error_of_exception();
    // Chooses the kernel form the options allow; false (error set) where the
    // build forces one this processor lacks.
    bool choose_kernels();
};

// Runs `body` (returning a vorlix_result) with the context's resources
// installed, turning what it throws into the context's error.
template <class Body>
vorlix_result run_in(ApiContext& context, Body body) {
    if (context.failed()) return context.error.result;
    ResourceScope scope(context.resources);
    try {
        return body();
    } catch (...) {
        return context.error_of_exception();
    }
}

}  // namespace vorlix
