// mxCCPUInfo.cpp -- processor identification through cpuid, with the system's counts as fallback.
#include "engine/mxCCPUInfo.h"

#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"
#include "platform/Processor.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define MX_HAS_CPUID 1
#endif

namespace
{
	// Long enough for a steady reading, short enough not to be noticed at start-up.
	constexpr uint32_t kClockSampleMs = 25;

	// The feature lines, in the order of mxCCPUInfo::EFeature.
	const char* const kFeatureFormats[mxCCPUInfo::FEATURE_COUNT] = {
		"CPU has FPU:            %s\n",
		"CPU has HyperThreading: %s\n",
		"CPU has MMX:            %s\n",
		"CPU has AmdMMX:         %s\n",
		"CPU has SSE:            %s\n",
		"CPU has SSE2:           %s\n",
		"CPU has SSE3:           %s\n",
		"CPU has SSSE3:          %s\n",
		"CPU has SSE4Rev1:       %s\n",
		"CPU has SSE4Rev2:       %s\n",
		"CPU has SSE4RevA:       %s\n",
		"CPU has SSE5:           %s\n",
		"CPU has 3DNow:          %s\n",
		"CPU has 3DNow2:         %s\n",
	};

#ifdef MX_HAS_CPUID
	struct SRegs
	{
		uint32_t a, b, c, d;
	};

	SRegs Cpuid(uint32_t leaf, uint32_t subleaf = 0)
	{
		SRegs r{};
		__cpuid_count(leaf, subleaf, r.a, r.b, r.c, r.d);
		return r;
	}

	bool Bit(uint32_t value, int bit)
	{
		return ((value >> bit) & 1u) != 0;
	}

	// Where each feature bit lives: the standard leaf 1 or the extended leaf 0x80000001.
	struct SFeatureBit
	{
		bool     bExtended;
		bool     bEdx;  // else ecx
		int      iBit;
	};
	const SFeatureBit kFeatureBits[mxCCPUInfo::FEATURE_COUNT] = {
		{false, true, 0},   // FPU
		{false, true, 28},  // HyperThreading
		{false, true, 23},  // MMX
		{true, true, 22},   // AmdMMX
		{false, true, 25},  // SSE
		{false, true, 26},  // SSE2
		{false, false, 0},  // SSE3
		{false, false, 9},  // SSSE3
		{false, false, 19}, // SSE4.1
		{false, false, 20}, // SSE4.2
		{true, false, 6},   // SSE4a
		{true, false, 11},  // SSE5 / XOP
		{true, true, 31},   // 3DNow!
		{true, true, 30},   // extended 3DNow!
	};

	// Size in bytes from one cache descriptor of leaf 4 (Intel) or 0x8000001D (AMD); both
	// use the same layout.
	struct SCacheSizes
	{
		uint32_t uL1, uL2, uL3;
		bool     bFound;
	};

	SCacheSizes ReadDeterministicCaches(uint32_t leaf)
	{
		SCacheSizes sizes{};
		for (uint32_t sub = 0; sub < 32; ++sub)
		{
			const SRegs r = Cpuid(leaf, sub);
			const uint32_t type = r.a & 0x1F;  // 0: no more caches, 1 data, 2 instruction, 3 unified
			if (type == 0)
				break;
			if (type == 2)
				continue;
			const uint32_t level = (r.a >> 5) & 0x7;
			const uint64_t ways = ((r.b >> 22) & 0x3FF) + 1;
			const uint64_t partitions = ((r.b >> 12) & 0x3FF) + 1;
			const uint64_t lineSize = (r.b & 0xFFF) + 1;
			const uint64_t sets = static_cast<uint64_t>(r.c) + 1;
			const uint64_t bytes = ways * partitions * lineSize * sets;
			const uint32_t clipped = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
			if (level == 1)
				sizes.uL1 = clipped;
			else if (level == 2)
				sizes.uL2 = clipped;
			else if (level == 3)
				sizes.uL3 = clipped;
			sizes.bFound = true;
		}
		return sizes;
	}
#endif

	int Kilobytes(uint32_t bytes)
	{
		return static_cast<int>(bytes / 1024u);
	}
}

bool mxCCPUInfo::HasFeature(EFeature feature) const
{
	return feature >= 0 && feature < FEATURE_COUNT && m_abFeatures[feature];
}

bool mxCCPUInfo::Init()
{
	mxLOGCONTEXT;
	mxLog("Initializing mxCCPUInfo\n");
	*this = mxCCPUInfo();

#ifndef MX_HAS_CPUID
	mxLOGCONTEXT;
	mxLogError("cpuid not supported\n");
	return false;
#else
	// __get_cpuid_max does the flags-register ID-bit test where the instruction may be missing.
	const uint32_t maxLeaf = __get_cpuid_max(0, nullptr);
	if (maxLeaf == 0)
	{
		mxLOGCONTEXT;
		mxLogError("cpuid not supported\n");
		return false;
	}

	// Measured on one processor: a cycle counter read on two processors means nothing.
	plat::SProcessorAffinity saved{};
	plat::PinToOneProcessor(saved);

	const SRegs vendor = Cpuid(0);
	std::memcpy(m_szVendor + 0, &vendor.b, 4);
	std::memcpy(m_szVendor + 4, &vendor.d, 4);
	std::memcpy(m_szVendor + 8, &vendor.c, 4);
	m_szVendor[12] = '\0';
	if (std::strcmp(m_szVendor, "AuthenticAMD") == 0)
		m_eVendor = VENDOR_AMD;
	else if (std::strcmp(m_szVendor, "GenuineIntel") == 0)
		m_eVendor = VENDOR_INTEL;

	const uint32_t maxExtended = __get_cpuid_max(0x80000000u, nullptr);
	const SRegs standard = maxLeaf >= 1 ? Cpuid(1) : SRegs{};
	const SRegs extended = maxExtended >= 0x80000001u ? Cpuid(0x80000001u) : SRegs{};

	if (maxExtended >= 0x80000004u)
	{
		char brand[49] = {};
		for (uint32_t i = 0; i < 3; ++i)
		{
			const SRegs r = Cpuid(0x80000002u + i);
			std::memcpy(brand + i * 16 + 0, &r.a, 4);
			std::memcpy(brand + i * 16 + 4, &r.b, 4);
			std::memcpy(brand + i * 16 + 8, &r.c, 4);
			std::memcpy(brand + i * 16 + 12, &r.d, 4);
		}
		// Some processors pad the brand with blanks on either side.
		const char* start = brand;
		while (*start == ' ')
			++start;
		mxStrCopy(m_szBrand, start);
		for (size_t n = std::strlen(m_szBrand); n > 0 && m_szBrand[n - 1] == ' '; --n)
			m_szBrand[n - 1] = '\0';
	}
	if (!m_szBrand[0])
		mxStrCopy(m_szBrand, "Unknown");

	for (int f = 0; f < FEATURE_COUNT; ++f)
	{
		const SFeatureBit& bit = kFeatureBits[f];
		const SRegs& regs = bit.bExtended ? extended : standard;
		m_abFeatures[f] = Bit(bit.bEdx ? regs.d : regs.c, bit.iBit);
	}

	m_dSpeedMHz = plat::MeasureClockMHz(kClockSampleMs);

	// Cores: the logical processors divided by the threads each core runs.
	uint32_t threadsPerCore = 1;
	if (m_eVendor == VENDOR_INTEL && maxLeaf >= 0xB)
	{
		const SRegs smt = Cpuid(0xB, 0);
		if (((smt.c >> 8) & 0xFF) == 1 && (smt.b & 0xFFFF) != 0)
			threadsPerCore = smt.b & 0xFFFF;
	}
	else if (m_eVendor == VENDOR_AMD && maxExtended >= 0x8000001Eu)
		threadsPerCore = ((Cpuid(0x8000001Eu).b >> 8) & 0xFF) + 1;
	const uint32_t logical = plat::GetOnlineProcessorCount();
	m_iCores = static_cast<int>(logical / threadsPerCore > 0 ? logical / threadsPerCore : 1);

	SCacheSizes caches{};
	if (m_eVendor == VENDOR_INTEL && maxLeaf >= 4)
		caches = ReadDeterministicCaches(4);
	else if (m_eVendor == VENDOR_AMD && maxExtended >= 0x8000001Du && Bit(extended.c, 22))
		caches = ReadDeterministicCaches(0x8000001Du);
	if (!caches.bFound && m_eVendor == VENDOR_AMD && maxExtended >= 0x80000006u)
	{
		caches.uL1 = (Cpuid(0x80000005u).c >> 24) * 1024u;
		const SRegs l23 = Cpuid(0x80000006u);
		caches.uL2 = (l23.c >> 16) * 1024u;
		caches.uL3 = (l23.d >> 18) * 512u * 1024u;
		caches.bFound = true;
	}
	if (!caches.bFound)
		caches = {plat::GetCacheSizeBytes(1), plat::GetCacheSizeBytes(2), plat::GetCacheSizeBytes(3), true};
	m_iL1Cache = Kilobytes(caches.uL1);
	m_iL2Cache = Kilobytes(caches.uL2);
	m_iL3Cache = Kilobytes(caches.uL3);

	plat::RestoreProcessorAffinity(saved);

	mxLOGCONTEXT;
	mxLog("CPU Manufacturer:       %s\n", m_szVendor);
	mxLog("CPU Name:               %s\n", m_szBrand);
	mxLog("CPU Speed:              %.0fMHz\n", m_dSpeedMHz);
	mxLog("CPU Number of Cores:    %d\n", m_iCores);
	mxLog("CPU L1 Cache Size:      %d\n", m_iL1Cache);
	mxLog("CPU L2 Cache Size:      %d\n", m_iL2Cache);
	mxLog("CPU L3 Cache Size:      %d\n", m_iL3Cache);
	for (int f = 0; f < FEATURE_COUNT; ++f)
		mxLog(kFeatureFormats[f], m_abFeatures[f] ? "true" : "false");
	return true;
#endif
}

void mxCCPUInfo::Shutdown()
{
	mxLOGCONTEXT;
	mxLog("Shutting down mxCCPUInfo\n");
	*this = mxCCPUInfo();
}
