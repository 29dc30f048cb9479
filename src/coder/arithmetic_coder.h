// 32-bit binary arithmetic coder with a store mode at level 0.
#pragma once
#include <cstdint>
#include <cstdio>

#include "coder/bit_predictor.h"

class ArithmeticCoder {
public:
    ArithmeticCoder(int32_t coder_mode, FILE* archive);
    void encode_byte(int32_t c);
    int32_t decode_byte();
    void flush();

    BitPredictor predictor;
    int32_t coder_mode;  // 0 compress, 1 decompress
    FILE* archive;
    uint32_t low = 0;
    uint32_t high = 0xFFFFFFFFu;
    uint32_t code_value = 0;
    FILE* verify_source = nullptr;  // compress only: decode_byte reads from here

private:
    int32_t code_bit(int32_t bit);
};
