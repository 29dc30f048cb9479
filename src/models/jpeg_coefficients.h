// Prediction of JPEG scan bits from the decoded coefficients.
#pragma once
#include <cstdint>

#include "models/jpeg_tracking.h"
#include "primitives/logistic_mixer.h"

// One prediction step for the coming bit: adds one input to m and returns 1,
// or ends JPEG mode and returns scan_flag.
int32_t jpeg_prediction_step(JpegTracking& j, LogisticMixer& m);

// Read-only view for tests: the position of the coming bit in its group of
// up to three bits (0 = the bucket look-up bit), 2 before the first step.
int32_t jpeg_group_phase();
