/* The fixed-point maths library's conversion table. */
#ifndef FIXMATH_H
#define FIXMATH_H

#ifdef __cplusplus
extern "C" {
#endif

/* Element k turns an integer with k fraction bits into its value: 2^-k. */
#define FX_XTOD_TAB_SIZE 32
extern const double fx_xtod_tab[FX_XTOD_TAB_SIZE];

#ifdef __cplusplus
}
#endif

#endif /* FIXMATH_H */
