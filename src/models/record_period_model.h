// Fixed-length record detection and column contexts.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

// A candidate record length and how often it was confirmed.
struct RecordCandidate {
    int32_t length;
    int32_t count;
};

// The model's plain fields, readable by tests through RecordPeriodModel::fields().
struct RecordPeriodFields {
    int32_t record_length = 2;
    RecordCandidate a = {3, 0};
    RecordCandidate b = {4, 0};
    uint32_t contexts[12] = {};  // R1, R2, R3, R4 slots 0..2, as set at the last byte boundary
};

struct RecordPeriodModel {
    // At a byte boundary, before any map predicts.
    static void set_contexts();
    static void predict(LogisticMixer& m);
    static const RecordPeriodFields& fields();
};
