#include "models/record_period_model.h"

// Placeholder until the model is built: adds nothing.
void RecordPeriodModel::predict(LogisticMixer&) {}
