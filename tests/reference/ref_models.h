// SPDX-License-Identifier: LGPL-3.0-or-later
// Straight transcriptions of the higher models, called by the reference
// orchestrator in its fixed order.
#pragma once
#include "ref_primitives.h"

int ref_jpeg_model(ref::Mixer& m);
int ref_image_model(ref::Mixer& m);
void ref_gap_model(ref::Mixer& m, int l8, int order_count);
void ref_distance_model(ref::Mixer& m);
void ref_bilevel_model(ref::Mixer& m);
void ref_record_model(ref::Mixer& m);
void ref_word_model(ref::Mixer& m);
void ref_successor_model(ref::Mixer& m);
void ref_x86_model(ref::Mixer& m);
