// CPreview.h -- a small CPU rasteriser that draws meshgen's models the way the game camera sees them.
//
// Used to look at content while making it: textured, with banded light and dark outlines
// like the game's cel shading, and with the game's mirrored x so left and right match.
#pragma once

#include "tools/meshgen/CPicture.h"
#include "tools/meshgen/ContentTypes.h"

#include <vector>

class CPreview
{
public:
	CPreview(int width, int height, SRgba background);

	// Looks at target from distance, pitched down by pitch degrees, turned by yaw about y.
	void SetCamera(const mxCVector3& target, float distance, float pitch, float yaw, float fovDegrees);
	// Node world matrices (one per node, model space) pose the skin; placement moves the model.
	void Draw(const SModelData& model, const std::vector<mxCMatrix>& nodeWorlds, const CPicture* texture,
	          const mxCMatrix& placement);
	void DrawBindPose(const SModelData& model, const CPicture* texture, const mxCMatrix& placement);
	// Dark lines where depth jumps; call once after drawing everything.
	void Outline();
	const CPicture& Image() const { return m_Image; }

private:
	mxCVector3 Project(const mxCVector3& world, float& depth) const;

	CPicture           m_Image;
	std::vector<float> m_Depth;
	mxCVector3         m_Eye{0, 0, 0}, m_Right{1, 0, 0}, m_Up{0, 1, 0}, m_Forward{0, 0, 1};
	float              m_fFocal = 1;
};
