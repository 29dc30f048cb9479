// Last byte with its distance to the last zero, space and line end.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

// The model's plain fields, readable by tests through MarkerDistanceModel::fields().
struct MarkerDistanceFields {
    int32_t zero_position = 0;      // byte_count right after the last zero byte
    int32_t space_position = 0;     // ... after the last space
    int32_t line_end_position = 0;  // ... after the last 0xFF, CR or LF
    uint32_t contexts[3] = {};      // the contexts set at the last byte boundary
};

struct MarkerDistanceModel {
    // At a byte boundary, before any map predicts.
    static void set_contexts();
    static void predict(LogisticMixer& m);
    static const MarkerDistanceFields& fields();
};
