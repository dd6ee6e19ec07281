// mxCCPUInfo.h -- the processor probe: identifies the processor at start-up and logs what it found.
#pragma once

#include <cstdint>

class mxCCPUInfo
{
public:
	// In the order the log lists them.
	enum EFeature
	{
		FEATURE_FPU,
		FEATURE_HYPERTHREADING,
		FEATURE_MMX,
		FEATURE_AMDMMX,
		FEATURE_SSE,
		FEATURE_SSE2,
		FEATURE_SSE3,
		FEATURE_SSSE3,
		FEATURE_SSE4REV1,  // SSE4.1
		FEATURE_SSE4REV2,  // SSE4.2
		FEATURE_SSE4REVA,  // SSE4a
		FEATURE_SSE5,      // AMD's SSE5, shipped as XOP
		FEATURE_3DNOW,
		FEATURE_3DNOW2,    // extended 3DNow!
		FEATURE_COUNT
	};

	enum EVendor
	{
		VENDOR_UNKNOWN,
		VENDOR_AMD,    // "AuthenticAMD"
		VENDOR_INTEL,  // "GenuineIntel"
	};

	// False (after logging "cpuid not supported") where the processor has no identification
	// instruction; the core then refuses to start. Pins the thread to one processor while it
	// measures and puts the original affinity back before returning.
	bool Init();
	void Shutdown();

	const char* GetVendor() const { return m_szVendor; }
	EVendor     GetVendorId() const { return m_eVendor; }
	const char* GetBrand() const { return m_szBrand; }
	double      GetSpeedMHz() const { return m_dSpeedMHz; }
	int         GetCoreCount() const { return m_iCores; }
	// Cache sizes in KiB; L1 is the level 1 data cache of one core. 0 when unknown.
	int GetL1CacheSize() const { return m_iL1Cache; }
	int GetL2CacheSize() const { return m_iL2Cache; }
	int GetL3CacheSize() const { return m_iL3Cache; }
	bool HasFeature(EFeature feature) const;

private:
	char    m_szVendor[13] = {};
	char    m_szBrand[49] = {};
	EVendor m_eVendor = VENDOR_UNKNOWN;
	double  m_dSpeedMHz = 0.0;
	int     m_iCores = 0;
	int     m_iL1Cache = 0;
	int     m_iL2Cache = 0;
	int     m_iL3Cache = 0;
	bool    m_abFeatures[FEATURE_COUNT] = {};
};
