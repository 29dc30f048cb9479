#include "models/bilevel_row_model.h"

// Placeholder until the model is built: adds nothing.
void BilevelRowModel::predict(LogisticMixer&) {}
