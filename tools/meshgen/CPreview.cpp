// CPreview.cpp -- skinning, projection, z-buffered triangles and outlines for meshgen's previews.
#include "tools/meshgen/CPreview.h"

#include <algorithm>
#include <cmath>

namespace
{
	// Poses a model's vertices, projects them through a pinhole camera and fills the triangles
	// pixel by pixel against a depth buffer. SetCamera comes before Draw, because projection reads
	// the eye, axes and focal length it stores. The picture and the depths persist between Draw
	// calls, so several models share one scene and hide one another. Outline finds its edges from
	// the depths alone and paints over the colours, so it belongs last.
	constexpr float kDeg = 3.14159265358979f / 180.0f;
	float Dot(const mxCVector3& a, const mxCVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}

// A depth of 1e30 means nothing has been drawn on that pixel; Outline uses it to recognise the
// background.
CPreview::CPreview(int width, int height, SRgba background)
    : m_Image(width, height, background), m_Depth(size_t(width) * height, 1e30f)
{
}

void CPreview::SetCamera(const mxCVector3& target, float distance, float pitch, float yaw, float fovDegrees)
{
	const float cp = std::cos(pitch * kDeg), sp = std::sin(pitch * kDeg);
	const float cy = std::cos(yaw * kDeg), sy = std::sin(yaw * kDeg);
	// Pitch 0 and yaw 0 look along +z. Pitch 30 gives a forward y of -0.5, which puts the eye half
	// the distance above the target.
	m_Forward = {cp * sy, -sp, cp * cy};
	m_Eye = {target.x - m_Forward.x * distance, target.y - m_Forward.y * distance, target.z - m_Forward.z * distance};
	// The game mirrors x after projecting, so the world's -x shows on the right.
	m_Right = {-cy, 0, sy};
	m_Up = {m_Forward.y * m_Right.z - m_Forward.z * m_Right.y, m_Forward.z * m_Right.x - m_Forward.x * m_Right.z,
	        m_Forward.x * m_Right.y - m_Forward.y * m_Right.x};
	// The cross product's y is minus the cosine of the pitch, so between -90 and 90 degrees it
	// points down and is turned over here.
	if (m_Up.y < 0)
		m_Up = {-m_Up.x, -m_Up.y, -m_Up.z};
	m_fFocal = 0.5f * m_Image.Height() / std::tan(0.5f * fovDegrees * kDeg);
}

mxCVector3 CPreview::Project(const mxCVector3& w, float& depth) const
{
	const mxCVector3 d(w.x - m_Eye.x, w.y - m_Eye.y, w.z - m_Eye.z);
	depth = Dot(d, m_Forward);
	// Only the divisor is clamped, so points at or behind the eye cannot divide by zero; the
	// caller gets the true depth and has to reject them itself.
	const float z = std::max(depth, 1e-4f);
	return {m_Image.Width() * 0.5f + Dot(d, m_Right) * m_fFocal / z, m_Image.Height() * 0.5f - Dot(d, m_Up) * m_fFocal / z,
	        0};
}

void CPreview::DrawBindPose(const SModelData& model, const CPicture* texture, const mxCMatrix& placement)
{
	std::vector<mxCMatrix> worlds;
	for (uint32_t i = 0; i < model.Nodes.size(); ++i)
		worlds.push_back(model.BindWorld(i));
	Draw(model, worlds, texture, placement);
}

void CPreview::Draw(const SModelData& model, const std::vector<mxCMatrix>& nodeWorlds, const CPicture* texture,
                    const mxCMatrix& placement)
{
	std::vector<mxCMatrix> skin;
	for (const SBone& b : model.Bones)
		skin.push_back(b.Offset * nodeWorlds[b.uNode]);
	mxCVector3 light(8, -64, -16);
	const float ll = std::sqrt(Dot(light, light));
	light = {-light.x / ll, -light.y / ll, -light.z / ll};

	for (const SMesh& mesh : model.Meshes)
	{
		if (!(mesh.uFlags & SMesh::kDrawn))
			continue;
		struct SScreen
		{
			mxCVector3 s, n;
			float      depth, u, v;
		};
		std::vector<SScreen> sv(mesh.Vertices.size());
		const mxCMatrix nodeWorld = nodeWorlds.empty() || model.Bones.size() ? mxCMatrix::Identity() : nodeWorlds[mesh.uNode];
		for (size_t i = 0; i < mesh.Vertices.size(); ++i)
		{
			const SVertex& v = mesh.Vertices[i];
			mxCVector3 p(0, 0, 0), n(0, 0, 0);
			// Weights are read up to the first zero, so the used ones must come first, as
			// CShapeBuilder::SetWeights leaves them. A vertex without any stays at the model's
			// origin.
			if (!model.Bones.empty())
				for (int k = 0; k < 4 && v.Weights[k] > 0; ++k)
				{
					mxCVector3 q, m;
					q.TransformPoint(v.Position, skin[v.Bones[k]]);
					m.TransformDirection(v.Normal, skin[v.Bones[k]]);
					p.MultiplyAdd(q, v.Weights[k]);
					n.MultiplyAdd(m, v.Weights[k]);
				}
			else
			{
				p.TransformPoint(v.Position, nodeWorld);
				n.TransformDirection(v.Normal, nodeWorld);
			}
			p.TransformPoint(placement);
			n.TransformDirection(placement);
			const float nl = std::sqrt(Dot(n, n));
			if (nl > 0)
				n.Scale(1 / nl);
			sv[i].s = Project(p, sv[i].depth);
			sv[i].n = n;
			sv[i].u = v.Uv0[0];
			sv[i].v = v.Uv0[1];
		}
		for (const auto& f : mesh.Faces)
		{
			const SScreen &a = sv[f[0]], &b = sv[f[1]], &c = sv[f[2]];
			// Nothing is clipped: one corner too near the eye drops the whole triangle, since that
			// corner has no usable place on the screen.
			if (a.depth < 0.05f || b.depth < 0.05f || c.depth < 0.05f)
				continue;
			// Twice the signed area. Dividing by it below cancels the sign, so points inside get
			// positive weights whichever way the triangle winds.
			const float area = (b.s.x - a.s.x) * (c.s.y - a.s.y) - (b.s.y - a.s.y) * (c.s.x - a.s.x);
			if (std::fabs(area) < 1e-9f)
				continue;
			const int x0 = std::max(0, int(std::floor(std::min({a.s.x, b.s.x, c.s.x}))));
			const int x1 = std::min(m_Image.Width() - 1, int(std::ceil(std::max({a.s.x, b.s.x, c.s.x}))));
			const int y0 = std::max(0, int(std::floor(std::min({a.s.y, b.s.y, c.s.y}))));
			const int y1 = std::min(m_Image.Height() - 1, int(std::ceil(std::max({a.s.y, b.s.y, c.s.y}))));
			for (int y = y0; y <= y1; ++y)
				for (int x = x0; x <= x1; ++x)
				{
					const float px = x + 0.5f, py = y + 0.5f;
					const float w0 = ((b.s.x - px) * (c.s.y - py) - (b.s.y - py) * (c.s.x - px)) / area;
					const float w1 = ((c.s.x - px) * (a.s.y - py) - (c.s.y - py) * (a.s.x - px)) / area;
					const float w2 = 1 - w0 - w1;
					if (w0 < 0 || w1 < 0 || w2 < 0)
						continue;
					const float depth = w0 * a.depth + w1 * b.depth + w2 * c.depth;
					float& zb = m_Depth[size_t(y) * m_Image.Width() + x];
					if (depth >= zb)
						continue;
					mxCVector3 n(w0 * a.n.x + w1 * b.n.x + w2 * c.n.x, w0 * a.n.y + w1 * b.n.y + w2 * c.n.y,
					             w0 * a.n.z + w1 * b.n.z + w2 * c.n.z);
					// Back faces of closed shapes are hidden behind front ones; skip the ones seen from behind.
					SRgba col{0.8f, 0.8f, 0.8f, 1};
					if (texture)
					{
						const float u = w0 * a.u + w1 * b.u + w2 * c.u, v = w0 * a.v + w1 * b.v + w2 * c.v;
						// Textures repeat, as the device's default addressing does.
						const int tw = texture->Width(), th = texture->Height();
						// The second modulo brings negative coordinates back into range: at width
						// 64, u = -0.25 gives -16, then 48.
						const int tx = ((int(std::floor(u * tw)) % tw) + tw) % tw;
						const int ty = ((int(std::floor(v * th)) % th) + th) % th;
						col = texture->At(tx, ty);
					}
					// Rejected before the depth is written, so clear texels do not block what lies
					// behind them.
					if (col.a < 0.1f)
						continue;
					const float nl = std::sqrt(Dot(n, n));
					const float diffuse = nl > 0 ? std::max(0.0f, Dot(n, light) / nl) : 0;
					const float band = diffuse > 0.6f ? 1.0f : diffuse > 0.25f ? 0.7f : 0.45f;
					// Half-transparent pixels claim the depth too, so whatever should show through
					// them must be drawn earlier.
					zb = depth;
					SRgba& out = m_Image.At(x, y);
					const SRgba lit = col.Scaled(0.55f + 0.5f * band);
					out = out.Lerp(lit, std::clamp(col.a, 0.0f, 1.0f));
					out.a = 1;
				}
		}
	}
}

void CPreview::Outline()
{
	const int w = m_Image.Width(), h = m_Image.Height();
	std::vector<uint8_t> edge(size_t(w) * h, 0);
	for (int y = 1; y + 1 < h; ++y)
		for (int x = 1; x + 1 < w; ++x)
		{
			const float d = m_Depth[size_t(y) * w + x];
			float worst = 0;
			for (int k = 0; k < 4; ++k)
			{
				const int nx = x + (k == 0) - (k == 1), ny = y + (k == 2) - (k == 3);
				const float e = m_Depth[size_t(ny) * w + nx];
				// The jump is measured against the nearer depth: 10 beside 10.2 gives 0.02 and a
				// line, 10 beside 10.1 gives 0.01 and none. The cap brings the empty background
				// down to 1e6, still far beyond the threshold.
				worst = std::max(worst, std::fabs(std::min(e, 1e6f) - std::min(d, 1e6f)) / std::min(std::min(d, e), 1e6f));
			}
			// Background pixels are never marked, so a silhouette's line lies inside the shape.
			if (worst > 0.015f && d < 1e29f)
				edge[size_t(y) * w + x] = 1;
		}
	for (int i = 0; i < w * h; ++i)
		if (edge[i])
		{
			SRgba& p = m_Image.At(i % w, i / w);
			p = {0.05f, 0.05f, 0.08f, 1};
		}
}
