// mxCModelManager.cpp -- the registry of models, the "MFM" loader and clones.
#include "engine/mxCModelManager.h"

#include "engine/mxCArena.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCFileSystem.h"
#include "engine/mxCFormatReader.h"
#include "engine/mxCWorld.h"
#include "engine/mxLoadBytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
	// The registry keeps a pointer to this table, not a copy, so the table must outlive it. The
	// closing null is the already-created text: models are created with MakeNew, which skips the
	// look-up that would log it.
	const mxSRegistryTexts kTexts = {
		"mxCModelManager",
		".\\mxCModelManager.cpp",
		" Creating model: %s\n",
		" Destroying model: %s\n",
		"Failed to destroy model: %s\n",
		"Found not destroyed model: %s\n",
		"Failed to create model, no file name specified\n",
		nullptr,
	};

	const mxSFormatOwner kOwner = {".\\mxCModelManager.cpp", "mxCModelManager::Load", "model", "MFM"};

// A macro rather than a function, so that __LINE__ is the line of the check that refused the file.
#define Corrupt(name, why) mxRefuseFormat(kOwner, name, why, __LINE__)

	// Parents inside the node array and no node its own ancestor, so hanging the nodes
	// from each other always makes a tree under the root.
	bool ScanParents(const uint8_t* nodes, uint32_t count, char* why, size_t whySize)
	{
		// Answered before the calloc below, which may return null for a size of zero and would
		// then be reported as a lack of memory.
		if (count == 0)
			return true;
		// The parent index follows the 256-byte name in a node record. It is copied out with
		// memcpy because nothing aligns the records within the file.
		auto parentOf = [&](uint32_t i) {
			uint32_t parent;
			std::memcpy(&parent, nodes + size_t(i) * mxCModelManager::kNodeSize + 256, 4);
			return parent;
		};
		// Every index is range-checked before any chain is followed, because the climb below uses
		// parents as indices into both the records and the state array.
		for (uint32_t i = 0; i < count; ++i)
		{
			const uint32_t parent = parentOf(i);
			if (parent != mxCModel::kNoParent && parent >= count)
			{
				std::snprintf(why, whySize, "node %u hangs from node %u of %u", i, parent, count);
				return false;
			}
		}
		// 0 not seen, 1 on the chain being followed, 2 known to reach the root.
		uint8_t* state = static_cast<uint8_t*>(std::calloc(count, 1));
		if (!state)
		{
			std::snprintf(why, whySize, "%u nodes do not fit in memory", count);
			return false;
		}
		bool ok = true;
		for (uint32_t i = 0; i < count && ok; ++i)
		{
			// Climbs from node i until it passes a root node or meets a marked one. If node 0
			// hangs from 1 and 1 from 0, the climb marks 0, then 1, and comes back to 0 while its
			// state is still 1: a loop. If node 0 has no parent and 1 hangs from 0, the climb from
			// 1 stops at 0, whose state is already 2.
			uint32_t n = i;
			while (n != mxCModel::kNoParent && state[n] == 0)
			{
				state[n] = 1;
				n = parentOf(n);
			}
			if (n != mxCModel::kNoParent && state[n] == 1)
			{
				std::snprintf(why, whySize, "node %u is its own ancestor", n);
				ok = false;
			}
			// Settles the chain just climbed. Left at 1, its nodes would look like a loop to the
			// next chain that meets them; at 2 they also end that climb early, so the whole scan
			// stays linear in the node count.
			for (n = i; n != mxCModel::kNoParent && state[n] == 1; n = parentOf(n))
				state[n] = 2;
		}
		std::free(state);
		return ok;
	}
}

bool mxCModelManager::Init(uint32_t slotsPerBlock)
{
	// A file system given through SetFileSystem before Init is kept; the core's is only the
	// fallback.
	if (!m_pFileSystem && mxCCore::GetInstance())
		m_pFileSystem = mxCCore::GetInstance()->GetFileSystem();
	return m_Registry.Init(kTexts, slotsPerBlock);
}

void mxCModelManager::Shutdown()
{
	// The models go first, while the manager they point to is still whole. The final assignment
	// then also clears the callbacks, the file system and the constant count, so a later Init
	// starts afresh.
	m_Registry.Shutdown(Release);
	OnLostDevice();
	*this = mxCModelManager();
}

void mxCModelManager::Release(mxCModel& model)
{
	// The world has to let go first: its zones list this model's mesh records, and those are freed
	// with the hierarchy block.
	if (model.m_pWorld)
		model.m_pWorld->RemoveModel(&model);
	model.Release();
}

mxCModel* mxCModelManager::Create(const char* name, bool allowClone, const void* data, uint32_t size)
{
	// Looked up before the registry reserves a slot. The pointer stays good during the build
	// because records never move, even when a new block of slots is added.
	mxCModel* source = allowClone ? m_Registry.Find(name) : nullptr;
	auto build = [&](mxCModel& model) {
		// The slot is zero-filled memory on which no constructor has run, so the root transform
		// gets its proper initial state here.
		model.m_Root = mxCTransform();
		model.m_pManager = this;
		if (source)
			return Clone(model, *source);
		uint32_t length = 0;
		uint8_t* bytes = mxLoadBytes(m_pFileSystem, name, data, size, &length);
		if (!bytes)
		{
			mxLOGCONTEXT;
			mxLogError("Failed to create model: %s. File not found\n", name);
			return false;
		}
		const bool loaded = Load(name, model, bytes, length);
		// Load copies what it keeps into blocks of its own, so the file bytes can go whether it
		// succeeded or not.
		std::free(bytes);
		if (!loaded)
			return false;
		mxSModelShared& shared = *model.m_pShared;
		// Device objects are made on the shared records before these are copied below, so the
		// model's own records, and later those of its clones, refer to the same objects.
		for (uint32_t i = 0; i < shared.uMeshCount; ++i)
			shared.pMeshes[i].CreateDeviceObjects();
		shared.bDeviceObjects = true;
		// The model's own records start as copies of the loaded ones.
		for (uint32_t i = 0; i < model.m_uMeshCount; ++i)
		{
			model.m_pMeshes[i] = shared.pMeshes[i];
			model.m_pMeshes[i].m_pOwner = &model;
		}
		model.LinkHierarchy();
		return true;
	};
	return m_Registry.Create(name, ERegistryRepeat::MakeNew, build, source ? " Cloning model: %s\n" : nullptr);
}

bool mxCModelManager::Clone(mxCModel& model, const mxCModel& source)
{
	model.m_Box = source.m_Box;
	model.m_Sphere = source.m_Sphere;
	model.m_uNodeCount = source.m_uNodeCount;
	model.m_uExtraCount = source.m_uExtraCount;
	model.m_uBoneCount = source.m_uBoneCount;
	model.m_uMeshCount = source.m_uMeshCount;
	model.m_bClone = true;
	// AllocateHierarchy sizes its block from the counts, so they must be set first. On failure no
	// count of the shared data has been taken yet, and the registry can simply abandon the slot.
	if (!model.AllocateHierarchy())
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create model: %s. Out of memory\n", source.m_szName);
		return false;
	}
	for (uint32_t i = 0; i < model.m_uNodeCount; ++i)
	{
		mxSModelNode& node = model.m_pNodes[i];
		const mxSModelNode& from = source.m_pNodes[i];
		std::memcpy(node.szName, from.szName, sizeof(node.szName));
		node.uParent = from.uParent;
		node.auValues[0] = from.auValues[0];
		node.auValues[1] = from.auValues[1];
		node.Bind = from.Bind;
		// The clone starts in the bind pose, even if the source is in the middle of an animation.
		node.Pose = from.Bind;
	}
	if (model.m_uExtraCount)
		std::memcpy(model.m_pExtraValues, source.m_pExtraValues, sizeof(uint32_t) * model.m_uExtraCount);
	for (uint32_t i = 0; i < model.m_uMeshCount; ++i)
	{
		// The whole record is copied, so the fields that tie it to the source must be replaced:
		// the owner, and the zone count, since the zones list the source's mesh and not this one.
		model.m_pMeshes[i] = source.m_pMeshes[i];
		model.m_pMeshes[i].m_pOwner = &model;
		model.m_pMeshes[i].m_uZoneCount = 0;
	}
	for (uint32_t i = 0; i < model.m_uBoneCount; ++i)
		model.m_pBones[i] = source.m_pBones[i];
	// The count is raised only after the last step that can fail, so a failed clone never leaves a
	// holder behind.
	model.m_pShared = source.m_pShared;
	++model.m_pShared->uRefCount;
	model.LinkHierarchy();
	return true;
}

void mxCModelManager::Destroy(mxCModel*& model)
{
	// The record has no reference count, so one call always ends the model. Mesh data shared with
	// clones stays until the last holder gives back its count.
	m_Registry.Destroy(model, Release);
}

bool mxCModelManager::Load(const char* name, mxCModel& model, const uint8_t* bytes, uint32_t size)
{
	mxCFormatReader reader(bytes, size);
	mxCBox box;
	mxCSphere sphere;
	if (!mxReadFormatHead(kOwner, name, bytes, size, reader, box, sphere))
		return false;
	uint32_t header[6];  // materials, vertices, faces, triangles, references, tree nodes
	for (uint32_t& h : header)
		h = reader.U32();
	const uint32_t nodeCount = reader.U32();
	const uint32_t extraCount = reader.U32();
	const uint32_t meshCount = reader.U32();
	const uint32_t boneCount = reader.U32();
	if (!reader.Ok())
		return Corrupt(name, "the header is cut short");

	// First pass: every record is checked and counted; nothing is kept.
	char why[320];
	const size_t start = reader.GetPosition();
	const uint8_t* nodes = reader.GetCurrent();
	if (!reader.Skip(nodeCount, kNodeSize))
		return Corrupt(name, "its nodes run past the end of the file");
	if (!ScanParents(nodes, nodeCount, why, sizeof(why)))
		return Corrupt(name, why);
	if (!reader.Skip(extraCount, 4))
		return Corrupt(name, "its extra values run past the end of the file");
	// Mesh records vary in length, so this tests only their minimum size and does not advance the
	// reader. It bounds meshCount before memory is reserved for it; Scan then checks each mesh in
	// full.
	if (!reader.Has(meshCount, mxCMesh::kRecordSize))
		return Corrupt(name, "its meshes run past the end of the file");
	mxCArena shared;
	// Reservations only add up sizes. The Carve calls in the second pass must ask for the same
	// pieces, as Scan and Read must for the data within each mesh.
	shared.Reserve(1, sizeof(mxSModelShared));
	shared.Reserve(meshCount, sizeof(mxCMesh));
	mxSMeshTotals totals;
	for (uint32_t m = 0; m < meshCount; ++m)
		if (!mxCMesh::Scan(reader, nodeCount, totals, shared, why, sizeof(why)))
			return Corrupt(name, why);
	const uint8_t* bones = reader.GetCurrent();
	if (!reader.Skip(boneCount, kBoneSize))
		return Corrupt(name, "its bones run past the end of the file");
	// The node index sits behind the 64 bytes of the offset matrix. It is checked here because the
	// skin uses it to pick a node.
	for (uint32_t b = 0; b < boneCount; ++b)
	{
		uint32_t node;
		std::memcpy(&node, bones + size_t(b) * kBoneSize + 64, 4);
		if (node >= nodeCount)
		{
			std::snprintf(why, sizeof(why), "bone %u follows node %u of %u", b, node, nodeCount);
			return Corrupt(name, why);
		}
	}
	const uint64_t sums[6] = {totals.uMaterials, totals.uVertices,   totals.uFaces,
	                          totals.uTriangles, totals.uReferences, totals.uTreeNodes};
	static const char* const kTotalNames[6] = {"materials", "vertices", "faces", "collision triangles",
	                                           "triangle references", "tree nodes"};
	for (int i = 0; i < 6; ++i)
		if (header[i] != sums[i])
		{
			std::snprintf(why, sizeof(why), "the header counts %u %s, the meshes hold %llu", header[i], kTotalNames[i],
			              static_cast<unsigned long long>(sums[i]));
			return Corrupt(name, why);
		}

	model.m_Box = box;
	model.m_Sphere = sphere;
	model.m_uNodeCount = nodeCount;
	model.m_uExtraCount = extraCount;
	model.m_uMeshCount = meshCount;
	model.m_uBoneCount = boneCount;
	// If either allocation fails, only the arena can hold memory: the hierarchy is tried last, and
	// only when the arena succeeded.
	if (!shared.Allocate() || !model.AllocateHierarchy())
	{
		shared.Free();
		mxLOGCONTEXT;
		mxLogError("Failed to create model: %s. Out of memory\n", name);
		return false;
	}

	// Second pass over the checked bytes.
	mxCFormatReader body(bytes + start, size - start);
	// No read is checked from here on, since the first pass proved the lengths. The fields must be
	// read in the order mxCModelWriter::Write puts them.
	for (uint32_t i = 0; i < nodeCount; ++i)
	{
		mxSModelNode& node = model.m_pNodes[i];
		body.Name(node.szName);
		node.uParent = body.U32();
		node.auValues[0] = body.U32();
		node.auValues[1] = body.U32();
		body.Matrix(node.Bind);
		node.Pose = node.Bind;
	}
	for (uint32_t i = 0; i < extraCount; ++i)
		model.m_pExtraValues[i] = body.U32();
	auto* data = shared.Carve<mxSModelShared>(1);
	data->uRefCount = 1;
	data->uMeshCount = meshCount;
	data->pMeshes = shared.Carve<mxCMesh>(meshCount);
	for (uint32_t m = 0; m < meshCount; ++m)
	{
		// The loaded records belong to the load, not to this model (clones may outlive it).
		data->pMeshes[m].Read(body, shared, mxCMesh::kOwnerModel, nullptr);
	}
	for (uint32_t b = 0; b < boneCount; ++b)
	{
		body.Matrix(model.m_pBones[b].Offset);
		model.m_pBones[b].uNode = body.U32();
	}
	// The arena gives up the block without freeing it; from here on it is reached through
	// m_pShared and lives by uRefCount.
	shared.Release();
	model.m_pShared = data;
	return true;
}

void mxCModelManager::OnResetDevice()
{
	mxCCore* core = mxCCore::GetInstance();
	mxCD3D* d3d = core ? core->GetD3D() : nullptr;
	gfx::Device* device = d3d ? d3d->GetDevice() : nullptr;
	// Without a device the constant count keeps the value set by hand. With one, a count of 256
	// leaves skinning to the effect, while 255 or fewer puts it on the CPU.
	if (!device)
		return;
	// Asked of the device itself: what it reports now (after a reset, or a test lowering
	// its limits) decides who skins.
	m_uVertexShaderConstants = device->GetCaps().vertexShaderConstants;
	if (!m_pVertexDecl)
		m_pVertexDecl = device->CreateVertexDecl(gfx::kModelVertex, 9);
}

void mxCModelManager::OnLostDevice()
{
	mxCCore* core = mxCCore::GetInstance();
	gfx::Device* device = core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
	if (device && m_pVertexDecl)
		device->ReleaseVertexDecl(m_pVertexDecl);
	// Cleared even when the device is already gone, so that the next OnResetDevice makes a new
	// declaration instead of keeping a dead pointer.
	m_pVertexDecl = nullptr;
}
