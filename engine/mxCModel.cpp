// mxCModel.cpp -- the model's hierarchy, pose, skin update and zone placement.
#include "engine/mxCModel.h"

#include "engine/mxCAnimation.h"
#include "engine/mxCArena.h"
#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCLight.h"
#include "engine/mxCLightManager.h"
#include "engine/mxCInterpolator.h"
#include "engine/mxCMesh.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCWorld.h"
#include "engine/mxLog.h"

#include <cstdlib>
#include <cstring>

// Keeps a model's nodes, bones and meshes in one block and carries a pose through them to the zone
// lists and the screen. AllocateHierarchy sizes the arrays from counts set beforehand, and
// LinkHierarchy then joins the filled nodes under m_Root. SetAnimationMatrices only stores poses;
// Update turns them into world matrices, bone matrices and zone entries, in that order. Render
// draws from the state this leaves and changes none of it.
mxCMesh* mxCModel::GetMesh(uint32_t i)
{
	return i < m_uMeshCount ? &m_pMeshes[i] : nullptr;
}

bool mxCModel::AllocateHierarchy()
{
	mxCArena arena;
	// Reservations and carves must keep the same order and counts, because both passes describe
	// one block.
	arena.Reserve(m_uNodeCount, sizeof(mxSModelNode));
	arena.Reserve(m_uExtraCount, sizeof(uint32_t));
	arena.Reserve(m_uBoneCount, sizeof(mxSBone));
	arena.Reserve(m_uBoneCount, sizeof(mxCMatrix));
	arena.Reserve(uint64_t(m_uBoneCount) * 3, sizeof(mxCVector4));
	arena.Reserve(m_uMeshCount, sizeof(mxCMesh));
	if (!arena.Allocate())
		return false;
	m_pNodes = arena.Carve<mxSModelNode>(m_uNodeCount);
	m_pExtraValues = arena.Carve<uint32_t>(m_uExtraCount);
	m_pBones = arena.Carve<mxSBone>(m_uBoneCount);
	m_pBoneMatrices = arena.Carve<mxCMatrix>(m_uBoneCount);
	m_pPalette = arena.Carve<mxCVector4>(uint64_t(m_uBoneCount) * 3);
	m_pMeshes = arena.Carve<mxCMesh>(m_uMeshCount);
	for (uint32_t i = 0; i < m_uNodeCount; ++i)
	{
		m_pNodes[i].Transform = mxCTransform();
		// With an identity Adjust, the product in Update is the pose alone.
		m_pNodes[i].Adjust.SetIdentity();
	}
	for (uint32_t i = 0; i < m_uBoneCount; ++i)
		m_pBoneMatrices[i].SetIdentity();
	// The block passes from the local arena to the model, and Release frees it through m_pBlock.
	m_pBlock = arena.Release();
	return true;
}

void mxCModel::LinkHierarchy()
{
	for (uint32_t i = 0; i < m_uNodeCount; ++i)
	{
		mxSModelNode& node = m_pNodes[i];
		node.Transform.m_Local = node.Bind;
		// Bind and uParent must be filled in by now, and a uParent other than kNoParent must be
		// below m_uNodeCount.
		mxCTransform* parent = node.uParent == kNoParent ? &m_Root : &m_pNodes[node.uParent].Transform;
		parent->AddChild(&node.Transform);
	}
	m_Root.UpdateWorld(true);
	UpdateSkin();
}

void mxCModel::Release()
{
	// The node transforms lie inside m_pBlock, so they are reset before it is freed.
	for (uint32_t i = 0; i < m_uNodeCount; ++i)
		m_pNodes[i].Transform.Reset();
	m_Root.Reset();
	// The last model using the shared data releases its meshes' device objects first, since those
	// mesh records lie in the block freed next.
	if (m_pShared && --m_pShared->uRefCount == 0)
	{
		for (uint32_t i = 0; i < m_pShared->uMeshCount; ++i)
			m_pShared->pMeshes[i].ReleaseDeviceObjects();
		mxCArena::FreeBlock(m_pShared);
	}
	m_pShared = nullptr;
	mxCArena::FreeBlock(m_pBlock);
	m_pBlock = nullptr;
	m_pNodes = nullptr;
	m_pMeshes = nullptr;
	m_pBones = nullptr;
	m_uNodeCount = m_uMeshCount = m_uBoneCount = m_uExtraCount = 0;
}

void mxCModel::Update(bool updateHierarchy, bool updateSkin)
{
	if (updateHierarchy)
	{
		// Until a first animation is set, nodes keep the local matrix LinkHierarchy took from
		// Bind.
		if (m_bAnimated)
			for (uint32_t i = 0; i < m_uNodeCount; ++i)
				m_pNodes[i].Transform.m_Local.Multiply(m_pNodes[i].Adjust, m_pNodes[i].Pose);
		m_Root.UpdateWorld(true);
	}
	if (updateSkin)
		UpdateSkin();
	// Zones come last because the mesh spheres depend on the new world matrices.
	if (m_pWorld)
		PlaceInZones(kMaxZonesUpdated);
}

void mxCModel::UpdateSkin()
{
	if (m_uBoneCount == 0)
		return;
	// Taking the root's placement out leaves bones in model space: with pure translations, a root
	// at x = 10 and a node at x = 12 give 2. A root that cannot be inverted leaves them in world
	// space.
	mxCMatrix inverseRoot;
	if (!inverseRoot.Invert(m_Root.m_World))
		inverseRoot.SetIdentity();
	for (uint32_t i = 0; i < m_uBoneCount; ++i)
	{
		mxCMatrix relative;
		relative.Multiply(m_pNodes[m_pBones[i].uNode].Transform.m_World, inverseRoot);
		m_pBoneMatrices[i].Multiply(m_pBones[i].Offset, relative);
	}
	if (!m_pManager || m_pManager->UsesShaderSkinning())
	{
		// Three columns per bone, so bone 2 fills entries 6 to 8.
		for (uint32_t i = 0; i < m_uBoneCount; ++i)
			for (unsigned row = 0; row < 3; ++row)
				m_pPalette[i * 3 + row] = m_pBoneMatrices[i].GetColumn(row);
		return;
	}
	for (uint32_t i = 0; i < m_uMeshCount; ++i)
	{
		mxCMesh& mesh = m_pMeshes[i];
		if (!mesh.IsSkinned())
			continue;
		if (mxSVertex* out = mesh.LockVertexBuffer())
		{
			// The source is the mesh's own unskinned vertices, so deformation does not build up
			// between updates.
			mxCMesh::Skin(mesh.m_pVertices, mesh.m_uVertexCount, m_pBoneMatrices, m_uBoneCount, out);
			mesh.UnlockVertexBuffer();
		}
	}
}

void mxCModel::LeaveZones()
{
	for (uint32_t i = 0; i < m_uMeshCount; ++i)
	{
		mxCMesh& mesh = m_pMeshes[i];
		for (uint32_t z = 0; z < mesh.m_uZoneCount; ++z)
			mesh.m_apZones[z]->Models.Remove(&mesh);
		mesh.m_uZoneCount = 0;
	}
}

void mxCModel::PlaceInZones(uint32_t maxZones)
{
	if (!m_pWorld)
		return;
	if (maxZones > mxCMesh::kMaxZones)
		maxZones = mxCMesh::kMaxZones;
	// Old entries go first, or a mesh would be listed twice in a zone it stays in.
	LeaveZones();
	for (uint32_t i = 0; i < m_uMeshCount; ++i)
	{
		mxCMesh& mesh = m_pMeshes[i];
		mxCSphere sphere;
		mesh.GetWorldSphere(sphere);
		// Zones are taken in array order, not by distance: with maxZones 4, a mesh touching five
		// gets the first four.
		for (uint32_t z = 0; z < m_pWorld->m_uZoneCount && mesh.m_uZoneCount < maxZones; ++z)
		{
			mxSZone& zone = m_pWorld->m_pZones[z];
			if (!zone.Sphere.Intersects(sphere))
				continue;
			mesh.m_apZones[mesh.m_uZoneCount++] = &zone;
			zone.Models.Add(&mesh);
		}
	}
}

void mxCModel::SetAnimationMatrices(const mxCInterpolator& interpolator)
{
	const mxCAnimation* animation = interpolator.GetAnimation();
	// A mismatch keeps the previous pose.
	if (!animation || animation->m_uObjectCount != m_uNodeCount)
	{
		mxLOGCONTEXT;
		mxLogError("Could not set AnimationMatrices\nModel %s has %d NumObjects\nInterpolator %s has %d NumObjects\n",
		           m_szName, int(m_uNodeCount), animation ? animation->m_szName : "",
		           animation ? int(animation->m_uObjectCount) : 0);
		return;
	}
	// The range includes its last object; nodes outside it keep their earlier pose.
	for (uint32_t i = interpolator.GetFirstObject(); i <= interpolator.GetLastObject(); ++i)
		m_pNodes[i].Pose = interpolator.GetMatrix(i);
	m_bAnimated = true;
}

uint32_t mxCModel::GetHierarchyIDFromName(const char* name) const
{
	// The first exact match wins, and a null name goes straight to the warning.
	for (uint32_t i = 0; name && i < m_uNodeCount; ++i)
		if (std::strcmp(m_pNodes[i].szName, name) == 0)
			return i;
	mxLOGCONTEXT;
	mxLogWarning("Model: %s has no hierarchy named %s\n", m_szName, name ? name : "");
	return kNotFound;
}

void mxCModel::Render(bool cull)
{
	mxCCore* core = mxCCore::GetInstance();
	mxCLight* light = core && core->GetLightManager() ? core->GetLightManager()->GetCurrentLight() : nullptr;
	if (!light || !light->m_bEnabled || light->GetIntensity() == 0)
		return;
	const mxCCamera* camera = core->GetCameraManager() ? core->GetCameraManager()->GetCurrentCamera() : nullptr;
	if (cull && !camera)
		return;
	const mxCD3D* d3d = core->GetD3D();
	// A point or spot light whose sphere is out of view lights nothing visible, so the whole model
	// is skipped.
	if (cull && (light->m_uType == mxCLight::TYPE_POINT || light->m_uType == mxCLight::TYPE_SPOT) &&
	    !mxCSphere(light->GetPosition(), light->m_fRadius).IsInsidePlanes(camera->m_aFrustum, mxCCamera::kCullPlanes))
		return;
	for (uint32_t i = 0; i < m_uMeshCount; ++i)
	{
		mxCMesh& mesh = m_pMeshes[i];
		if (!(mesh.m_uFlags & mxCMesh::kFlagDrawn))
			continue;
		if (cull)
		{
			mxCSphere sphere;
			mesh.GetWorldSphere(sphere);
			if (!sphere.IsInsidePlanes(camera->m_aFrustum, mxCCamera::kCullPlanes))
				continue;
			if (d3d && d3d->IsClippedAway(sphere.m_vCenter, sphere.m_fRadius))
				continue;
		}
		mesh.Render();
	}
}
