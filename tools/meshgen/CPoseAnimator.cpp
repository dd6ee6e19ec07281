// CPoseAnimator.cpp -- parsing and sampling of key-pose animations.
#include "tools/meshgen/CPoseAnimator.h"

#include "tools/meshgen/CSourceText.h"

#include <algorithm>
#include <cmath>

// Turns a text file of key poses into one local matrix per skeleton node and frame. Load must
// succeed before anything is sampled, and it keeps a pointer to the skeleton, which must therefore
// outlive the animator. LocalsAt blends the keys around a time, WorldsAt chains the results down
// the hierarchy and corrects upright nodes, and Sample collects those corrected locals through
// m_LastLocals.
bool CPoseAnimator::Load(const std::string& path, const SModelData& skeleton)
{
	m_pSkeleton = &skeleton;
	m_Keys.clear();
	m_Upright.assign(skeleton.Nodes.size(), false);
	m_fLength = 0;
	m_bLoop = m_bLinear = false;
	CSourceText src;
	if (!src.Load(path))
		return false;
	const size_t nodes = skeleton.Nodes.size();
	for (const auto& line : src.Lines())
	{
		const std::string& w0 = line.Words[0];
		if (w0 == "length" && line.IsNumber(1))
			m_fLength = line.Float(1);
		else if (w0 == "loop")
			m_bLoop = true;
		else if (w0 == "linear")
			m_bLinear = true;
		else if (w0 == "key" && line.IsNumber(1))
		{
			SKey key;
			key.fTime = line.Float(1);
			// A node not listed under a key gets default channels here, not the values of the key
			// before.
			key.Nodes.assign(nodes, {});
			if (line.Words.size() == 4 && line.Words[2] == "same" && line.IsNumber(3))
			{
				// The copied pose is only a starting point: node lines below this key overwrite
				// just the channels they name.
				auto it = std::find_if(m_Keys.begin(), m_Keys.end(),
				                       [t = line.Float(3)](const SKey& k) { return std::fabs(k.fTime - t) < 1e-4f; });
				if (it == m_Keys.end())
					src.Fail(line, "no earlier key at " + line.Words[3]);
				else
					key.Nodes = it->Nodes;
			}
			else if (line.Words.size() != 2)
				src.Fail(line, "expected: key TIME [same TIME]");
			// Strictly rising times keep the span between neighbouring keys above zero in
			// LocalsAt.
			if (!m_Keys.empty() && key.fTime <= m_Keys.back().fTime)
				src.Fail(line, "keys must come in time order");
			m_Keys.push_back(key);
		}
		else
		{
			const uint32_t node = skeleton.FindNode(w0);
			if (node == 0xFFFFFFFF || m_Keys.empty())
			{
				src.Fail(line, m_Keys.empty() ? "a node line needs a key above it" : "no node named " + w0);
				continue;
			}
			SChannels& ch = m_Keys.back().Nodes[node];
			for (size_t i = 1; i < line.Words.size();)
			{
				const std::string& what = line.Words[i];
				// The base is the offset into the nine channels: rot fills 0 to 2, move 3 to 5,
				// scale 6 to 8.
				const int base = what == "rot" ? 0 : what == "move" ? 3 : what == "scale" ? 6 : -1;
				if (what == "upright")
				{
					// This flag belongs to the node for the whole animation, whichever key it is
					// written under.
					m_Upright[node] = true;
					++i;
				}
				else if (base >= 0 && line.IsNumber(i + 1) && line.IsNumber(i + 2) && line.IsNumber(i + 3))
				{
					for (int k = 0; k < 3; ++k)
						ch.v[base + k] = line.Float(i + 1 + k);
					i += 4;
				}
				else
				{
					src.Fail(line, "expected rot, move or scale with three numbers, or upright");
					break;
				}
			}
		}
	}
	if (m_fLength <= 0 || m_Keys.empty() || m_Keys.front().fTime != 0 || m_Keys.back().fTime > m_fLength + 1e-4f)
	{
		std::fprintf(stderr, "%s: needs a length and keys from 0 up to the length\n", path.c_str());
		return false;
	}
	// A loop without a key at its end gets a copy of the first. With keys at 0 and 1 and length 2,
	// a third is added at 2, so the motion returns to its start.
	if (m_bLoop && std::fabs(m_Keys.back().fTime - m_fLength) > 1e-4f)
	{
		SKey closing = m_Keys.front();
		closing.fTime = m_fLength;
		m_Keys.push_back(closing);
	}
	return src.Errors() == 0;
}

std::vector<mxCMatrix> CPoseAnimator::LocalsAt(float t) const
{
	const size_t n = m_Keys.size();
	size_t i = 0;
	// From the last key's time on, i and j both name that key, the span is 0 and its pose is held.
	while (i + 1 < n && m_Keys[i + 1].fTime <= t)
		++i;
	const size_t j = std::min(i + 1, n - 1);
	const float span = m_Keys[j].fTime - m_Keys[i].fTime;
	const float s = span > 0 ? std::clamp((t - m_Keys[i].fTime) / span, 0.0f, 1.0f) : 0.0f;
	// Neighbours for the smooth curve: wrap round a loop (its last key repeats the first).
	auto at = [&](long k) -> const SKey& {
		if (m_bLoop && n > 2)
		{
			// The closing key is left out of the period, or the curve would meet the same pose
			// twice. With four keys the period is 3, so index -1 gives key 2 and index 4 gives key
			// 1.
			const long period = long(n) - 1;
			k = ((k % period) + period) % period;
		}
		return m_Keys[std::clamp<long>(k, 0, long(n) - 1)];
	};
	const SKey& k0 = at(long(i) - 1);
	const SKey& k1 = m_Keys[i];
	const SKey& k2 = m_Keys[j];
	const SKey& k3 = at(long(j) + 1);

	std::vector<mxCMatrix> locals;
	for (size_t node = 0; node < m_pSkeleton->Nodes.size(); ++node)
	{
		float c[9];
		for (int q = 0; q < 9; ++q)
		{
			const float p0 = k0.Nodes[node].v[q], p1 = k1.Nodes[node].v[q], p2 = k2.Nodes[node].v[q],
			            p3 = k3.Nodes[node].v[q];
			if (m_bLinear)
				c[q] = p1 + (p2 - p1) * s;
			else
			{
				// Each tangent is half the difference between the keys on either side, so
				// neighbouring segments share it at their common key. The cubic passes through p1
				// at s = 0 and p2 at s = 1.
				const float m1 = 0.5f * (p2 - p0), m2 = 0.5f * (p3 - p1);
				const float s2 = s * s, s3 = s2 * s;
				c[q] = (2 * s3 - 3 * s2 + 1) * p1 + (s3 - 2 * s2 + s) * m1 + (-2 * s3 + 3 * s2) * p2 + (s3 - s2) * m2;
			}
		}
		const mxCMatrix& bind = m_pSkeleton->Nodes[node].Local;
		mxCMatrix bindRotation = bind;
		bindRotation.SetTranslation({0, 0, 0});
		mxCMatrix local;
		local.Scaling(c[6], c[7], c[8]);
		mxCMatrix rotation;
		rotation.RotationXYZ(c[0], c[1], c[2]);
		// Matrices apply left to right: scale, then the key's rotation, then the bind rotation.
		// Translation is set afterwards so that none of them alters the joint's offset.
		local = local * rotation * bindRotation;
		const mxCVector3 t0 = bind.GetTranslation();
		local.SetTranslation({t0.x + c[3], t0.y + c[4], t0.z + c[5]});
		locals.push_back(local);
	}
	return locals;
}

std::vector<mxCMatrix> CPoseAnimator::WorldsAt(float t) const
{
	std::vector<mxCMatrix> locals = LocalsAt(t);
	std::vector<mxCMatrix> worlds(locals.size());
	// A parent must come before its children in the node list, because its world matrix is read
	// here.
	for (size_t n = 0; n < locals.size(); ++n)
	{
		const uint32_t parent = m_pSkeleton->Nodes[n].uParent;
		if (m_Upright[n] && parent != 0xFFFFFFFF)
		{
			// Keep the bind orientation in model space: local rotation := bind world × parent⁻¹.
			mxCMatrix target = m_pSkeleton->BindWorld(uint32_t(n));
			target.SetTranslation({0, 0, 0});
			mxCMatrix parentRotation = worlds[parent];
			parentRotation.SetTranslation({0, 0, 0});
			mxCMatrix inverse;
			inverse.Invert(parentRotation);
			const mxCVector3 t0 = locals[n].GetTranslation();
			// Multiplying by the parent again cancels the inverse and leaves the bind orientation.
			// This replaces the node's own rot and scale channels, while its translation is kept
			// so it still travels with the parent.
			locals[n] = target * inverse;
			locals[n].SetTranslation(t0);
		}
		worlds[n] = parent == 0xFFFFFFFF ? locals[n] : locals[n] * worlds[parent];
	}
	m_LastLocals = locals;
	return worlds;
}

SAnimationData CPoseAnimator::Sample() const
{
	SAnimationData anim;
	// The extra frame includes both ends: at 30 frames per second, 2 seconds would give 61 frames.
	const uint32_t frames = uint32_t(std::lround(m_fLength * kFramesPerSecond)) + 1;
	for (const SNode& n : m_pSkeleton->Nodes)
		anim.Names.push_back(n.sName);
	anim.Frames.assign(m_pSkeleton->Nodes.size(), std::vector<mxCMatrix>(frames));
	for (uint32_t f = 0; f < frames; ++f)
	{
		// Called for the locals it stores, since those from LocalsAt lack the upright correction.
		WorldsAt(float(f) / kFramesPerSecond);
		for (size_t n = 0; n < m_LastLocals.size(); ++n)
			anim.Frames[n][f] = m_LastLocals[n];
	}
	return anim;
}
