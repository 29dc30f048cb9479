#include "models/image_model.h"

// Placeholder until the model is built: adds nothing.
int32_t ImageModel::predict(LogisticMixer&) { return 0; }
