// mxCFormatReader.cpp -- bounded little-endian reading of the engine's binary content files.
#include "engine/mxCFormatReader.h"

#include "engine/mxLog.h"

#include "engine/mxStrCopy.h"

#include <cstring>

// Walks a binary content buffer from front to back with one position and one sticky failure flag.
// Skip and Read test Has before they move; the typed readers are built on Read, so after a failure
// they yield zeros and the position stays put. mxReadFormatHead uses the reader for the common
// head, and mxRefuseFormat logs a refusal under the owner's source context.
bool mxCFormatReader::Skip(uint64_t count, uint64_t size)
{
	if (!Has(count, size))
	{
		m_bOk = false;
		return false;
	}
	m_uPos += static_cast<size_t>(count * size);
	return true;
}

bool mxCFormatReader::Read(void* out, size_t bytes)
{
	if (!Has(1, bytes))
	{
		m_bOk = false;
		// Zeroed so that callers can use the value before they test Ok().
		std::memset(out, 0, bytes);
		return false;
	}
	std::memcpy(out, m_pData + m_uPos, bytes);
	m_uPos += bytes;
	return true;
}

uint16_t mxCFormatReader::U16()
{
	uint16_t v = 0;
	Read(&v, sizeof(v));
	return v;
}

uint32_t mxCFormatReader::U32()
{
	uint32_t v = 0;
	Read(&v, sizeof(v));
	return v;
}

float mxCFormatReader::F32()
{
	float v = 0.0f;
	Read(&v, sizeof(v));
	return v;
}

void mxCFormatReader::Vector3(mxCVector3& v)
{
	v.x = F32();
	v.y = F32();
	v.z = F32();
}

void mxCFormatReader::Box(mxCBox& b)
{
	Vector3(b.m_vMin);
	Vector3(b.m_vMax);
}

void mxCFormatReader::Sphere(mxCSphere& s)
{
	Vector3(s.m_vCenter);
	s.m_fRadius = F32();
}

void mxCFormatReader::Matrix(mxCMatrix& m)
{
	static_assert(sizeof(mxCMatrix) == 64);
	Read(m.Data(), 64);
}

void mxCFormatReader::Name(char (&out)[256])
{
	char field[257];
	Read(field, 256);
	// The cut at 255 ends the string even when the file fills all 256 bytes; after a failed read
	// the name is empty.
	field[255] = '\0';
	mxStrCopy(out, field);
}

bool mxRefuseFormat(const mxSFormatOwner& owner, const char* name, const char* why, int line)
{
	mxLogContext(owner.pszSourceFile, owner.pszFunction, line);
	mxLogError("Failed to create %s: %s. Corrupt file: %s\n", owner.pszKind, name, why);
	return false;
}

bool mxReadFormatHead(const mxSFormatOwner& owner, const char* name, const uint8_t* bytes, uint32_t size,
                      mxCFormatReader& reader, mxCBox& box, mxCSphere& sphere)
{
	// The size test comes first, as memcmp needs four readable bytes.
	if (size < 4 || std::memcmp(bytes, owner.pszMagic, 4) != 0)
	{
		mxLogContext(owner.pszSourceFile, owner.pszFunction, __LINE__);
		mxLogError("Failed to create %s: %s. Wrong identifier\n", owner.pszKind, name);
		return false;
	}
	reader.Skip(1, 4);
	const uint16_t version = reader.U16();
	// Tested before the version, since a failed U16 returns 0 and would be reported as a wrong
	// version.
	if (!reader.Ok())
		return mxRefuseFormat(owner, name, "the header is cut short", __LINE__);
	if (version != 1)
	{
		mxLogContext(owner.pszSourceFile, owner.pszFunction, __LINE__);
		mxLogError("Failed to create %s: %s. Wrong version\n", owner.pszKind, name);
		return false;
	}
	reader.Box(box);
	reader.Sphere(sphere);
	return true;
}
