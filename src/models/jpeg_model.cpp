#include "models/jpeg_model.h"

// Placeholder until the model is built: adds nothing.
int32_t JpegModel::predict(LogisticMixer&) { return 0; }
