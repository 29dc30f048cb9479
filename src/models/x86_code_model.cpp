#include "models/x86_code_model.h"

// Placeholder until the model is built: adds nothing.
void X86CodeModel::predict(LogisticMixer&) {}
