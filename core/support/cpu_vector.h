// The x86 vector extensions the hot loops choose at run time: the attribute that builds one
// function for AVX2 beside the baseline, and whether the running processor has AVX2.
#ifndef QF_SUPPORT_CPU_VECTOR_H
#define QF_SUPPORT_CPU_VECTOR_H

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QF_X86_VECTORS 1
#include <immintrin.h>

// A function built for AVX2, to be called only where qf_cpu_has_avx2().
#define QF_AVX2 __attribute__((target("avx2")))

// Whether this processor has AVX2 (asked once a process).
inline bool qf_cpu_has_avx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

#endif
