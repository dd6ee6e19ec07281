// mxCModel.h -- a loaded model: its node hierarchy, meshes, bones, pose and skin, and its place in a world.
//
// The record is the model manager's registry slot. A model owns its hierarchy block
// (nodes, extra values, bones, bone matrices, blend palette, mesh records); the mesh data
// itself (vertices, faces, materials, collision data and device objects) belongs to the
// load and is shared by counting between the loaded model and all its clones, so a clone
// can never outlive what it draws from.
#pragma once

#include "engine/mxCBox.h"
#include "engine/mxCMatrix.h"
#include "engine/mxCSphere.h"
#include "engine/mxCTransform.h"

#include <cstdint>

class mxCInterpolator;
class mxCMesh;
class mxCModelManager;
class mxCWorld;

struct mxSModelNode
{
	char         szName[256];
	mxCTransform Transform;  // others (a carried egg) may hang from it
	mxCMatrix    Pose;       // the animated local matrix; the bind matrix until animated
	mxCMatrix    Bind;       // from the file
	mxCMatrix    Adjust;     // identity at load; multiplied in front of the pose
	uint32_t     uParent;    // node index, or kNoParent: hangs from the model's root
	uint32_t     auValues[2];
};

struct mxSBone
{
	mxCMatrix Offset;  // model space into the bone's space in the bind pose
	uint32_t  uNode;
};

// The mesh data of one load: the loaded model and each of its clones hold one count.
struct mxSModelShared
{
	uint32_t uRefCount;
	uint32_t uMeshCount;
	mxCMesh* pMeshes;  // the records as loaded; holders copy them
	bool     bDeviceObjects;
};

class mxCModel
{
public:
	static constexpr uint32_t kNoParent = 0xFFFFFFFFu;
	static constexpr uint32_t kNotFound = 0xFFFFFFFFu;
	static constexpr uint32_t kMaxZonesPlaced = 8;   // AddModel
	static constexpr uint32_t kMaxZonesUpdated = 16; // every Update

	// Animated: every node's local := adjust × pose, then the world matrices; the skin
	// (bone matrices, palette or CPU-skinned vertices); then the zones of the model's world
	// its meshes overlap.
	void Update(bool updateHierarchy, bool updateSkin);
	// Takes the interpolator's matrices for its object range as the pose (from the next
	// Update with the hierarchy). Refused with a message for an animation of another skeleton.
	void SetAnimationMatrices(const mxCInterpolator& interpolator);
	// Node index of the exactly matching name, or kNotFound (with a warning).
	uint32_t GetHierarchyIDFromName(const char* name) const;
	// Draws every drawn mesh for the current light; with cull, only what the camera can see.
	void Render(bool cull);

	mxSModelNode* GetNode(uint32_t i) { return i < m_uNodeCount ? &m_pNodes[i] : nullptr; }
	mxCMesh* GetMesh(uint32_t i);
	mxCTransform& GetRoot() { return m_Root; }
	uint32_t GetNodeCount() const { return m_uNodeCount; }
	uint32_t GetMeshCount() const { return m_uMeshCount; }
	uint32_t GetBoneCount() const { return m_uBoneCount; }
	mxCWorld* GetWorld() const { return m_pWorld; }
	const char* GetName() const { return m_szName; }

	// Meshes into the zones of the model's world they overlap, at most maxZones each.
	void PlaceInZones(uint32_t maxZones);
	// Each mesh out of every zone it is listed in.
	void LeaveZones();

	// --- the manager's side --------------------------------------------------------------
	// One zeroed block for the hierarchy and the mesh records; false without memory.
	bool AllocateHierarchy();
	// local := bind for every node, each hung from its parent or the root, world matrices
	// and one skin update.
	void LinkHierarchy();
	// Detaches every node and the root from everything, frees the hierarchy block and gives
	// back this model's count of the mesh data.
	void Release();

	char             m_szName[256];
	mxSModelNode*    m_pNodes;
	uint32_t*        m_pExtraValues;
	mxSBone*         m_pBones;
	mxCMatrix*       m_pBoneMatrices;
	mxCVector4*      m_pPalette;  // three rows per bone: the transposed upper 4×3 of its matrix
	mxCMesh*         m_pMeshes;
	void*            m_pBlock;
	mxSModelShared*  m_pShared;
	mxCModelManager* m_pManager;
	mxCWorld*        m_pWorld;
	mxCBox           m_Box;
	mxCSphere        m_Sphere;
	mxCTransform     m_Root;
	uint32_t         m_uNodeCount, m_uExtraCount, m_uBoneCount, m_uMeshCount;
	bool             m_bAnimated;
	bool             m_bClone;

private:
	void UpdateSkin();
};
