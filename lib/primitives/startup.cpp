// The constant tables built before the command line is read, defined in one
// unit so that they are built in this order and released in reverse.
#include "primitives/logistic.h"

namespace vorlix {

Log2Table log2_table;
LogitTable logit_table;

}  // namespace vorlix
