#include "models/repeat_model.h"

// Placeholder until the model is built: adds nothing.
int32_t RepeatModel::predict(LogisticMixer&) { return 0; }
