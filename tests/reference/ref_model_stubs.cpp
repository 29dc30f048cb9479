// SPDX-License-Identifier: LGPL-3.0-or-later
// Weak stand-ins for the higher models; the models' own files replace them.
#include "ref_core.h"
#include "ref_models.h"

__attribute__((weak)) int ref_jpeg_model(ref::Mixer&) { return 0; }
__attribute__((weak)) int ref_image_model(ref::Mixer&) { return 0; }
__attribute__((weak)) void ref_gap_model(ref::Mixer&, int, int) {}
__attribute__((weak)) void ref_distance_model(ref::Mixer&) {}
__attribute__((weak)) void ref_bilevel_model(ref::Mixer&) {}
__attribute__((weak)) void ref_record_model(ref::Mixer&) {}
__attribute__((weak)) void ref_word_model(ref::Mixer&) {}
__attribute__((weak)) void ref_successor_model(ref::Mixer&) {}
__attribute__((weak)) void ref_x86_model(ref::Mixer&) {}
__attribute__((weak)) int ref_models_self_test() { return 0; }
