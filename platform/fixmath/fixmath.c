/* The fixed-point conversion table. Hexadecimal literals make each element
 * exactly 2^-k, with no rounding left to the compiler's decimal parsing. */
#pragma GCC visibility push(default)
#include "fixmath.h"
#pragma GCC visibility pop

const double fx_xtod_tab[FX_XTOD_TAB_SIZE] = {
    0x1p-0,
    0x1p-1,
    0x1p-2,
    0x1p-3,
    0x1p-4,
    0x1p-5,
    0x1p-6,
    0x1p-7,
    0x1p-8,
    0x1p-9,
    0x1p-10,
    0x1p-11,
    0x1p-12,
    0x1p-13,
    0x1p-14,
    0x1p-15,
    0x1p-16,
    0x1p-17,
    0x1p-18,
    0x1p-19,
    0x1p-20,
    0x1p-21,
    0x1p-22,
    0x1p-23,
    0x1p-24,
    0x1p-25,
    0x1p-26,
    0x1p-27,
    0x1p-28,
    0x1p-29,
    0x1p-30,
    0x1p-31,
};
