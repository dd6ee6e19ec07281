// mxCWorldManager.cpp -- the registry of worlds and the "MFW" loader.
#include "engine/mxCWorldManager.h"

#include "engine/mxCArena.h"
#include "engine/mxCCore.h"
#include "engine/mxCFileSystem.h"
#include "engine/mxCFormatReader.h"
#include "engine/mxCModelManager.h"
#include "engine/mxLoadBytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
	const mxSRegistryTexts kTexts = {
		"mxCWorldManager",
		".\\mxCWorldManager.cpp",
		" Creating world: %s\n",
		" Destroying world: %s\n",
		"Failed to destroy world: %s\n",
		"Found not destroyed world: %s\n",
		"Failed to create world, no file name specified\n",
		nullptr,
	};

	const mxSFormatOwner kOwner = {".\\mxCWorldManager.cpp", "mxCWorldManager::Load", "world", "MFW"};

// A macro, so that __LINE__ is the line of the check that refused the file.
#define Corrupt(name, why) mxRefuseFormat(kOwner, name, why, __LINE__)
}

// A file system given through SetFileSystem beforehand is kept; the core's is fetched only when
// none is set.
bool mxCWorldManager::Init(uint32_t slotsPerBlock)
{
	if (!m_pFileSystem && mxCCore::GetInstance())
		m_pFileSystem = mxCCore::GetInstance()->GetFileSystem();
	return m_Registry.Init(kTexts, slotsPerBlock);
}

// The registry releases its worlds first; the assignment then puts the callbacks and the file
// system back to null, so a later Init fetches the core's file system anew.
void mxCWorldManager::Shutdown()
{
	m_Registry.Shutdown(Release);
	*this = mxCWorldManager();
}

void mxCWorldManager::Release(mxCWorld& world)
{
	world.Release();
}

// The registry runs the lambda to fill the record of a new world, and a false return reports that
// the world could not be built. Device objects are created only after Load has accepted the whole
// file, so a refused file has none to undo.
mxCWorld* mxCWorldManager::Create(const char* name, const void* data, uint32_t size)
{
	return m_Registry.Create(name, ERegistryRepeat::ReturnLoaded, [&](mxCWorld& world) {
		uint32_t length = 0;
		uint8_t* bytes = mxLoadBytes(m_pFileSystem, name, data, size, &length);
		if (!bytes)
		{
			mxLOGCONTEXT;
			mxLogError("Failed to create world: %s. File not found\n", name);
			return false;
		}
		const bool loaded = Load(name, world, bytes, length);
		// The buffer is freed whether or not loading worked, so Load must leave nothing in the
		// world pointing into it.
		std::free(bytes);
		if (!loaded)
			return false;
		world.m_pManager = this;
		world.m_Transparent.SetGrowStep(mxCWorld::kGrowStep);
		world.m_Opaque.SetGrowStep(mxCWorld::kGrowStep);
		world.m_Models.SetGrowStep(mxCWorld::kGrowStep);
		for (uint32_t z = 0; z < world.m_uZoneCount; ++z)
		{
			mxSZone& zone = world.m_pZones[z];
			zone.Models.SetGrowStep(mxCWorld::kGrowStep);
			for (uint32_t i = 0; i < zone.uMeshCount; ++i)
				zone.pMeshes[i].CreateDeviceObjects();
		}
		return true;
	});
}

void mxCWorldManager::Destroy(mxCWorld*& world)
{
	m_Registry.Destroy(world, Release);
}

// Works in two passes over the same records: the first checks and reserves memory, the second
// carves and fills it without checking again. A change to the record layout has to be made in both
// passes, in the size constants and in mxCWorldWriter::Write.
bool mxCWorldManager::Load(const char* name, mxCWorld& world, const uint8_t* bytes, uint32_t size)
{
	mxCFormatReader reader(bytes, size);
	mxCBox box;
	mxCSphere sphere;
	if (!mxReadFormatHead(kOwner, name, bytes, size, reader, box, sphere))
		return false;
	uint32_t header[8];  // portals, meshes, materials, vertices, faces, triangles, references, tree nodes
	for (uint32_t& h : header)
		h = reader.U32();
	const uint32_t zoneCount = reader.U32();
	if (!reader.Ok())
		return Corrupt(name, "the header is cut short");
	// Bounds the count before it sizes anything: each zone needs at least 304 bytes, being a
	// 256-byte name, 40 bytes of bounds and two 4-byte counts, so two zones need 608.
	if (!reader.Has(zoneCount, kZoneHeaderSize))
		return Corrupt(name, "its zones run past the end of the file");

	// First pass: every record is checked and counted; nothing is kept.
	const size_t start = reader.GetPosition();
	mxCArena arena;
	arena.Reserve(zoneCount, sizeof(mxSZone));
	// These three reservations match the visited list, the camera zone list and the path marks
	// carved below, one entry per zone.
	arena.Reserve(zoneCount, sizeof(uint32_t));
	arena.Reserve(zoneCount, sizeof(uint32_t));
	arena.Reserve(zoneCount, sizeof(uint8_t));
	mxSMeshTotals totals;
	// Summed in 64 bits so that totals cannot wrap round and match a 32-bit header count by
	// accident.
	uint64_t portals = 0, meshes = 0;
	char why[320];
	for (uint32_t z = 0; z < zoneCount; ++z)
	{
		char zoneName[256];
		reader.Name(zoneName);
		// Steps over the box (six floats) and the sphere (four floats), which the second pass
		// reads.
		reader.Skip(1, 40);
		const uint32_t portalCount = reader.U32();
		const uint32_t meshCount = reader.U32();
		if (!reader.Ok())
		{
			std::snprintf(why, sizeof(why), "zone %u is cut short", z);
			return Corrupt(name, why);
		}
		// Taken before the skip, which proves that the whole portal array is present; the targets
		// are then read back from here.
		const uint8_t* portal = reader.GetCurrent();
		if (!reader.Skip(portalCount, kPortalSize))
		{
			std::snprintf(why, sizeof(why), "zone \"%.64s\" has %u portals running past the end of the file", zoneName,
			              portalCount);
			return Corrupt(name, why);
		}
		for (uint32_t p = 0; p < portalCount; ++p)
		{
			uint32_t target;
			// The target follows four corners (48 bytes) and the plane (16), so portal 2 has it at
			// 2 × 68 + 64 = 200. It is copied because the file gives no alignment: the zones start
			// at byte 82.
			std::memcpy(&target, portal + size_t(p) * kPortalSize + 64, 4);
			// Visit uses the target as an index into the zones and path marks without testing it,
			// so a bad one has to be refused here.
			if (target >= zoneCount)
			{
				std::snprintf(why, sizeof(why), "zone \"%.64s\" has a portal leading to zone %u of %u", zoneName, target,
				              zoneCount);
				return Corrupt(name, why);
			}
		}
		arena.Reserve(portalCount, sizeof(mxSPortal));
		arena.Reserve(meshCount, sizeof(mxCMesh));
		for (uint32_t m = 0; m < meshCount; ++m)
			if (!mxCMesh::Scan(reader, mxCMesh::kNoNodeCheck, totals, arena, why, sizeof(why)))
				return Corrupt(name, why);
		portals += portalCount;
		meshes += meshCount;
	}
	const uint64_t sums[8] = {portals,          meshes,           totals.uMaterials,  totals.uVertices,
	                          totals.uFaces,    totals.uTriangles, totals.uReferences, totals.uTreeNodes};
	static const char* const kTotalNames[8] = {"portals", "meshes", "materials", "vertices",
	                                           "faces", "collision triangles", "triangle references", "tree nodes"};
	// The header order and the order of sums must agree. The portal total matters beyond this
	// check, since PrepareRender walks portals only when it is above zero.
	for (int i = 0; i < 8; ++i)
		if (header[i] != sums[i])
		{
			std::snprintf(why, sizeof(why), "the header counts %u %s, the zones hold %llu", header[i], kTotalNames[i],
			              static_cast<unsigned long long>(sums[i]));
			return Corrupt(name, why);
		}
	// The world record has not been touched yet, so failing here leaves nothing in it to clean up.
	if (!arena.Allocate())
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create world: %s. Out of memory\n", name);
		return false;
	}

	// Second pass over the checked bytes.
	mxCFormatReader body(bytes + start, size - start);
	world.m_Box = box;
	world.m_Sphere = sphere;
	world.m_uPortalTotal = header[0];
	world.m_uMeshTotal = header[1];
	world.m_uZoneCount = zoneCount;
	world.m_pZones = arena.Carve<mxSZone>(zoneCount);
	world.m_pVisited = arena.Carve<uint32_t>(zoneCount);
	world.m_pCameraZones = arena.Carve<uint32_t>(zoneCount);
	world.m_pOnPath = arena.Carve<uint8_t>(zoneCount);
	for (uint32_t z = 0; z < zoneCount; ++z)
	{
		mxSZone& zone = world.m_pZones[z];
		body.Name(zone.szName);
		body.Box(zone.Box);
		body.Sphere(zone.Sphere);
		zone.uPortalCount = body.U32();
		zone.uMeshCount = body.U32();
		zone.pPortals = arena.Carve<mxSPortal>(zone.uPortalCount);
		zone.pMeshes = arena.Carve<mxCMesh>(zone.uMeshCount);
		for (uint32_t p = 0; p < zone.uPortalCount; ++p)
		{
			mxSPortal& portal = zone.pPortals[p];
			for (mxCVector3& c : portal.avCorners)
				body.Vector3(c);
			portal.Plane.x = body.F32();
			portal.Plane.y = body.F32();
			portal.Plane.z = body.F32();
			portal.Plane.w = body.F32();
			// The corner count and view planes are not in the file; Visit fills them before it
			// uses them.
			portal.uTarget = body.U32();
		}
		for (uint32_t m = 0; m < zone.uMeshCount; ++m)
			zone.pMeshes[m].Read(body, arena, mxCMesh::kOwnerWorld, &world);
	}
	// Hands the block over to the world, whose Release frees it.
	world.m_pBlock = arena.Release();
	return true;
}

// Returns null while there is no core or no model manager.
gfx::VertexDecl* mxCWorldManager::GetVertexDecl() const
{
	mxCCore* core = mxCCore::GetInstance();
	return core && core->GetModelManager() ? core->GetModelManager()->GetVertexDecl() : nullptr;
}
