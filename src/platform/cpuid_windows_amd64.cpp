// The processor identification instruction. Only x86-64 has it here; a build for
// another processor answers zeros, so AES-NI reads as absent.
#include "platform/cpuid.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <cpuid.h>
#endif

namespace kv {

CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  CpuidRegisters r;
#if defined(__x86_64__) || defined(_M_X64)
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, subleaf, a, b, c, d);
  r.eax = a, r.ebx = b, r.ecx = c, r.edx = d;
#else
  (void)leaf;
  (void)subleaf;
#endif
  return r;
}

bool cpuSupportsAES() {
#if defined(__x86_64__) || defined(_M_X64)
  return (cpuid(1, 0).ecx >> 25) & 1u;
#else
  return false;
#endif
}

}  // namespace kv
