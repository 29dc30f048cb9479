// SPDX-License-Identifier: LGPL-3.0-or-later
// The constant tables, built by the compiler in this unit.
#include "primitives/logistic.h"

namespace vorlix {

constexpr Log2Table log2_table = make_log2_table();
constexpr LogitTable logit_table = make_logit_table();

}  // namespace vorlix
