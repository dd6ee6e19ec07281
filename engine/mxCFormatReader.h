// mxCFormatReader.h -- bounded little-endian reading of the engine's binary content files.
//
// Every read is checked against the bytes that are left: a read past the end reads
// nothing, returns zero and makes the reader fail for good, so a loader can read a whole
// record and test Ok() once. The engine's files are little-endian, like every machine the
// game runs on (checked at compile time).
#pragma once

#include "engine/mxCBox.h"
#include "engine/mxCMatrix.h"
#include "engine/mxCSphere.h"

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the content formats are read in place");

class mxCFormatReader
{
public:
	mxCFormatReader(const uint8_t* data, size_t size) : m_pData(data), m_uSize(size) {}

	bool   Ok() const { return m_bOk; }
	size_t GetPosition() const { return m_uPos; }
	size_t GetLeft() const { return m_bOk ? m_uSize - m_uPos : 0; }
	const uint8_t* GetCurrent() const { return m_pData + m_uPos; }

	// True when count records of size bytes each are still there (no overflow for any count).
	bool Has(uint64_t count, uint64_t size) const
	{
		if (!m_bOk)
			return false;
		if (size != 0 && count > (UINT64_MAX / size))
			return false;
		return count * size <= m_uSize - m_uPos;
	}
	bool Skip(uint64_t count, uint64_t size);
	bool Read(void* out, size_t bytes);

	uint16_t U16();
	uint32_t U32();
	float    F32();
	void     Vector3(mxCVector3& v);
	void     Box(mxCBox& b);
	void     Sphere(mxCSphere& s);
	void     Matrix(mxCMatrix& m);
	// A 256-byte name field; out receives at most 255 characters and always ends with NUL.
	void     Name(char (&out)[256]);

	// Makes every later read fail (a loader found something that does not add up).
	void Fail() { m_bOk = false; }

private:
	const uint8_t* m_pData;
	size_t         m_uSize;
	size_t         m_uPos = 0;
	bool           m_bOk = true;
};

// Who loads a file of which format: the texts and the log context its refusals use.
struct mxSFormatOwner
{
	const char* pszSourceFile;  // ".\\mxCModelManager.cpp"
	const char* pszFunction;    // "mxCModelManager::Load"
	const char* pszKind;        // "model"
	const char* pszMagic;       // "MFM": compared with its terminating zero
};

// "Failed to create <kind>: <name>. Corrupt file: <why>\n" in the owner's name; false.
bool mxRefuseFormat(const mxSFormatOwner& owner, const char* name, const char* why, int line);

// Reads the head every model and world file starts with: identifier, version 1, bounding
// box and sphere. False after the format's own refusal message; the reader then stands
// behind the sphere.
bool mxReadFormatHead(const mxSFormatOwner& owner, const char* name, const uint8_t* bytes, uint32_t size,
                      mxCFormatReader& reader, mxCBox& box, mxCSphere& sphere);
