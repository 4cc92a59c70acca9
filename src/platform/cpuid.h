// The x86-64 processor identification instruction.
#pragma once

#include <cstdint>

namespace kv {

struct CpuidRegisters {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Loads leaf into EAX and subleaf into ECX and executes CPUID. Zero on other processors.
CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf);
// Bit 25 of ECX for leaf 1. Always false on processors other than x86-64.
bool cpuSupportsAES();

}  // namespace kv
