#include "models/text_word_model.h"

// Placeholder until the model is built: adds nothing.
void TextWordModel::predict(LogisticMixer&) {}
