#include "models/successor_model.h"

// Placeholder until the model is built: adds nothing.
void SuccessorModel::predict(LogisticMixer&) {}
