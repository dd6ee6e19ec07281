// mxCAnimationWriter.cpp -- writes animation files ("MFA").
#include "engine/mxCAnimationWriter.h"

#include "engine/mxCMeshWriter.h"

// Returns the object's index for SetFrame; objects are only ever appended, so it stays valid.
uint32_t mxCAnimationWriter::AddObject(const std::string& name)
{
	m_Objects.push_back({name, std::vector<mxCMatrix>(m_uFrameCount, mxCMatrix::Identity())});
	return uint32_t(m_Objects.size() - 1);
}

void mxCAnimationWriter::SetFrame(uint32_t object, uint32_t frame, const mxCMatrix& local)
{
	// An object or frame out of range is ignored without a message.
	if (object < m_Objects.size() && frame < m_uFrameCount)
		m_Objects[object].Frames[frame] = local;
}

void mxCAnimationWriter::SetAllFrames(uint32_t object, const mxCMatrix& local)
{
	for (uint32_t f = 0; f < m_uFrameCount; ++f)
		SetFrame(object, f, local);
}

// The order and widths must match what mxCAnimationManager::Load reads: a 14-byte header (4 + 2 +
// 4 + 4), then each name followed by its matrices. With no objects or no frames the result is
// written, but Load refuses it.
std::vector<uint8_t> mxCAnimationWriter::Write() const
{
	std::vector<uint8_t> out;
	mxWrite::Bytes(out, "MFA", 4);
	mxWrite::U16(out, 1);
	mxWrite::U32(out, uint32_t(m_Objects.size()));
	mxWrite::U32(out, m_uFrameCount);
	for (const SObject& o : m_Objects)
	{
		mxWrite::Name(out, o.sName);
		for (const mxCMatrix& m : o.Frames)
			mxWrite::Matrix(out, m);
	}
	return out;
}

bool mxCAnimationWriter::WriteFile(const char* path) const
{
	return mxWrite::File(path, Write());
}
