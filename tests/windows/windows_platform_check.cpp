// SPDX-License-Identifier: LGPL-3.0-or-later
// Checks of the pieces that only the Windows builds have, run under Wine by
// tests/windows_builds_test.sh: the 32-bit compilation of the mixer kernels,
// replace_file and make_directory. Usage: windows_platform_check WORK_DIR
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "driver/extraction.h"
#include "driver/platform.h"
#include "driver/windows_api.h"
#include "kernels/kernel_forms.h"
#include "kernels/kernels.h"

using namespace vorlix;

namespace {

// Failed checks add to this count rather than stopping the program, so one run can report several
// faults. The kernel checks run first, then the file and directory checks inside WORK_DIR, and the
// final count decides the exit status.
int failures = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        printf("FAIL: %s\n", what.c_str());
        ++failures;
    }
}

// Two fifths of the draws are the 16-bit limits, one fifth lies in -2047..2047, and the rest cover
// the full 16-bit range.
int16_t draw(std::mt19937& rng) {
    switch (rng() % 5) {
        case 0: return -32768;
        case 1: return 32767;
        case 2: return int16_t(int32_t(rng() % 4095) - 2047);
        default: return int16_t(rng());
    }
}

// Every form must give the scalar results bit for bit, with the saturation
// and wrap-around extremes drawn often.
void check_kernels() {
    // The dispatched entry points, and every form this processor runs.
    const KernelForm dispatched = {"dispatched", nullptr,    dot_product,   train,
                                   dot_product_sets, train_sets, context_inputs};
    // The dispatched entry is tested without asking supported(), which is null there. The bound of
    // 8 in the loop below keeps count within this array.
    const KernelForm* forms[8] = {&dispatched};
    int count = 1;
    for (int32_t k = 0; k < kernel_form_count && count < 8; ++k)
        if (kernel_forms[k]->supported()) forms[count++] = kernel_forms[k];
    printf("kernel form in use: %s; checked:", kernel_form_name());
    for (int f = 0; f < count; ++f) printf(" %s", forms[f]->name);
    printf("\n");

    constexpr int max = 800;
    alignas(16) static int16_t t[max], w[max], scalar_w[max], form_w[max];
    for (int i = 0; i < 8; ++i) t[i] = 256, w[i] = 128;
    // The products sum to 8 * 32768 = 262144, and the expected result is that sum divided by 256.
    check(dot_product(t, w, 8) == 1024, "dot_product of eight 256 x 128 is 1024");
    for (int i = 0; i < 8; ++i) t[i] = 2047, w[i] = 32767;
    train(t, w, 8, 28672);
    // The weights start at the limit and input and error are both positive, so a step that wrapped
    // would turn them negative.
    check(w[0] == 32767 && w[7] == 32767, "train saturates at 32767");

    std::mt19937 rng(2024);
    for (int trial = 0; trial < 3000; ++trial) {
        // n runs from 8 to 800 and need not be a multiple of 8. Rounding up, such as 9 to 16,
        // stays inside the arrays because max is itself a multiple of 8.
        const int32_t n = 8 + int32_t(rng() % (max - 7));
        const int32_t padded = (n + 7) & ~7;
        // Every fifth trial takes any 32-bit error; the others stay in -28665..28672.
        const int32_t err = trial % 5 == 0 ? int32_t(rng()) : int32_t(rng() % 57338) - 28665;
        for (int i = 0; i < padded; ++i) t[i] = draw(rng), w[i] = draw(rng);
        const int32_t dot = scalar_kernels.dot_product(t, w, n);
        memcpy(scalar_w, w, sizeof w);
        scalar_kernels.train(t, scalar_w, n, err);
        for (int f = 0; f < count; ++f) {
            const std::string where = std::string(forms[f]->name) + " n=" + std::to_string(n) +
                                      " trial " + std::to_string(trial);
            check(forms[f]->dot_product(t, w, n) == dot, "dot_product " + where);
            // Each form trains its own copy, since w must stay unchanged for the next form.
            // Comparing the whole array also catches differing writes past n.
            memcpy(form_w, w, sizeof w);
            forms[f]->train(t, form_w, n, err);
            check(memcmp(form_w, scalar_w, sizeof w) == 0, "train " + where);
        }
        // One bad trial is reported for all forms, then the loop ends to keep the output short.
        if (failures) return;
    }
}

bool write_text(const std::string& path, const char* text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fputs(text, f);
    // Buffered text may reach the disk only at the close, so its result counts too.
    return fclose(f) == 0;
}

// A file that can't be opened reads as an empty string.
std::string read_text(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        for (int c; (c = getc(f)) != EOF;) text += char(c);
        fclose(f);
    }
    return text;
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void check_replace_file(const std::string& dir) {
    const std::string from = dir + "/from.txt", to = dir + "/to.txt";
    check(write_text(from, "new") && write_text(to, "old"), "set up files for replace_file");
    check(replace_file(from.c_str(), to.c_str()), "replace_file over an existing file");
    check(read_text(to) == "new" && !exists(from), "replace_file moved the contents");
    // Clearing errno first ensures that ENOENT comes from this call, which fails because the
    // earlier move took the source away.
    errno = 0;
    check(!replace_file(from.c_str(), to.c_str()) && errno == ENOENT,
          "replace_file of a missing file fails with ENOENT");
    check(read_text(to) == "new", "a failed replace_file leaves the target");
}

void check_make_directory(const std::string& dir) {
    const std::string made = dir + "/made";
#ifdef VORLIX_WINDOWS_MINIMAL
    check(!make_directory(made.c_str()) && !exists(made), "the minimal build creates no directory");
#else
    // WORK_DIR must not already contain "made", or this check fails.
    check(make_directory(made.c_str()), "make_directory creates a new directory");
    const uint32_t attributes = GetFileAttributesA(made.c_str());
    check(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY),
          "the new path is a directory");
    check(!make_directory(made.c_str()), "make_directory of an existing directory is false");
    check(!make_directory((dir + "/missing/below").c_str()), "make_directory needs the parent");
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        printf("usage: windows_platform_check WORK_DIR\n");
        return 2;
    }
    check_kernels();
    check_replace_file(argv[1]);
    check_make_directory(argv[1]);
    // The passing message has no conversion, so printf ignores the extra argument.
    printf(failures ? "%d check(s) failed\n" : "all checks passed\n", failures);
    return failures ? 1 : 0;
}
