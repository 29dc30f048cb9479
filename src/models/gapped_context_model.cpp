#include "models/gapped_context_model.h"

// Placeholder until the model is built: adds nothing.
void GappedContextModel::predict(LogisticMixer&, int32_t, int32_t) {}
