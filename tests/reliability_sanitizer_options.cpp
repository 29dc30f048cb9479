// SPDX-License-Identifier: LGPL-3.0-or-later
// Sanitizer settings linked into every program of the sanitizer build.
//
// A finding ends the process with status 86, a status no vorlix run returns:
// with the default status 1 a finding in a run that is meant to fail (a
// damaged archive, an unwritable file) would pass for the expected failure.

extern "C" const char* __asan_default_options();
extern "C" const char* __ubsan_default_options();

extern "C" const char* __asan_default_options() { return "exitcode=86"; }
extern "C" const char* __ubsan_default_options() { return "exitcode=86"; }
