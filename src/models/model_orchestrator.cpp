#include "models/model_orchestrator.h"

// Placeholder until the orchestrator is built.
int32_t ModelOrchestrator::predict() { return 2048; }
