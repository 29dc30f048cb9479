#include "models/marker_distance_model.h"

// Placeholder until the model is built: adds nothing.
void MarkerDistanceModel::predict(LogisticMixer&) {}
