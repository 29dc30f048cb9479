// The logistic anchors and the start-up filling of the logit and log2 tables.
#include "primitives/logistic.h"

namespace vorlix {

const int32_t logistic_anchors[33] = {1,    2,    3,    6,    10,   16,   27,   45,   73,   120,  194,
                                      310,  488,  747,  1101, 1546, 2047, 2549, 2994, 3348, 3607, 3785,
                                      3901, 3975, 4022, 4050, 4068, 4079, 4085, 4089, 4092, 4093, 4094};

LogitTable::LogitTable() : table(4096) {
    int32_t next = 0;
    for (int32_t x = -2047; x <= 2047; ++x) {
        int32_t v = logistic(x);
        for (int32_t i = next; i <= v; ++i) table[i] = int16_t(x);
        next = v + 1;
    }
    table[4095] = 2047;
}

Log2Table::Log2Table() : table(65536) { fill_log2(table.data(), 65536); }

}  // namespace vorlix
