// Predicts the pixels of uncompressed BMP and TIFF images found in the stream.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

struct ImageModel {
    static int32_t predict(LogisticMixer& m);
};

// Read-only view of the image tracking and of the six direct map contexts
// (zeros before the first call), for tests.
struct ImageModelView {
    int32_t row_bytes;
    int32_t image_end;
    int32_t tiff_mark;
    int32_t map_contexts[6];
};
ImageModelView image_model_view();
