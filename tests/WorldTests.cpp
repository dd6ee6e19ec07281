// WorldTests.cpp -- the world format and its writer, the world registry, model placement in zones and portal visibility.
#include "engine/mxCModelManager.h"
#include "engine/mxCWorldManager.h"
#include "tests/FormatFixtures.h"
#include "tests/TestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
	using fixture::Put32;

	// A camera at the origin looking along +z with a 90° field of view: near, left, right,
	// top and bottom planes, inward.
	struct SFrustum
	{
		// The first three numbers are a unit normal pointing inward, the fourth the plane's
		// distance along it. A point p is inside when normal · p is at least that distance, so the
		// near plane keeps z ≥ 0.1.
		mxCVector4 aPlanes[5];
		SFrustum()
		{
			// One over the square root of two, which gives the diagonal normals length 1. The left
			// plane then reads x + z ≥ 0, and at depth z the view reaches from -z to z.
			const float s = 0.70710678f;
			aPlanes[0].Set(0, 0, 1, 0.1f);
			aPlanes[1].Set(s, 0, s, 0);
			aPlanes[2].Set(-s, 0, s, 0);
			aPlanes[3].Set(0, -s, s, 0);
			aPlanes[4].Set(0, s, s, 0);
		}
	};

	// A small square facing the camera (−z) centred on (x, y, z).
	void AddPanel(mxCMeshWriter& mesh, float x, float y, float z, float half = 0.5f)
	{
		// The corners run lower left, upper left, upper right, lower right. This order sets the
		// facing, so changing it would turn the panel away from the camera.
		fixture::AddQuad(mesh, {x - half, y - half, z}, {x - half, y + half, z}, {x + half, y + half, z},
		                 {x + half, y - half, z});
	}

	// Zone "near" holds the camera (box around the origin up to z = 10); zone "far" lies
	// behind a 2 × 2 window at z = 10. In "far": "ahead" seen through the window, "aside"
	// inside the frustum but outside the window's view, "hidden" with its drawn flag cleared,
	// and two transparent panels. "far" has a portal back to "near".
	std::vector<uint8_t> TwoRooms()
	{
		// The window reaches 1 to each side at z = 10, so seen from the origin its view reaches 2
		// at z = 20. "ahead" ends at x = 0.5 and fits; "aside" starts at 11.5, outside the
		// window's view but well inside the frustum's 20.
		mxCWorldWriter world;
		const uint32_t nearZone = world.AddZone("near");
		const uint32_t farZone = world.AddZone("far");
		world.SetZoneBounds(nearZone, mxCBox({-5, -5, -5}, {5, 5, 10}));
		world.SetZoneBounds(farZone, mxCBox({-20, -5, 10}, {20, 5, 40}));
		AddPanel(world.AddMesh(nearZone, "floor"), 0, -2, 5);
		AddPanel(world.AddMesh(farZone, "ahead"), 0, 0, 20);
		AddPanel(world.AddMesh(farZone, "aside"), 12, 0, 20);
		mxCMeshWriter& hidden = world.AddMesh(farZone, "hidden");
		// Replaces the whole set of flags, leaving collision alone. The panel stands squarely in
		// the window's view, so only its flags can keep it from being drawn.
		hidden.SetFlags(mxCMesh::kFlagCollision);
		AddPanel(hidden, 0, 0, 21);
		mxCMeshWriter& glassNear = world.AddMesh(farZone, "glass_near");
		// The colour is less than fully opaque, which is what makes the mesh count as transparent.
		glassNear.AddMaterial("glass").uColor = 0x80FFFFFF;
		// The nearer pane is added before the farther one, so a farthest-first list can come only
		// from sorting, not from the order of adding.
		AddPanel(glassNear, 0, 0.2f, 15, 0.2f);
		mxCMeshWriter& glassFar = world.AddMesh(farZone, "glass_far");
		glassFar.AddMaterial("glass").uColor = 0x80FFFFFF;
		AddPanel(glassFar, 0, -0.2f, 30, 0.2f);
		world.AddPortal(nearZone, {{{-1, -1, 10}, {-1, 1, 10}, {1, 1, 10}, {1, -1, 10}}}, farZone);
		// The same window with its corners in the opposite order, which turns the portal's plane
		// round to face -z, out of "far" and into "near".
		world.AddPortal(farZone, {{{1, -1, 10}, {1, 1, 10}, {-1, 1, 10}, {-1, -1, 10}}}, nearZone);
		return world.Write();
	}

	// Keeps the list's order, so comparing the result checks the drawing order as well as the
	// contents.
	std::vector<std::string> Names(const mxCRenderList& list)
	{
		std::vector<std::string> names;
		for (uint32_t i = 0; i < list.GetCount(); ++i)
			names.push_back(list.GetMesh(i)->m_szName);
		return names;
	}

	class WorldTest : public test::EngineTest
	{
	protected:
		void SetUp() override
		{
			m_Worlds.Init(4);
			m_Models.Init(4);
		}
		void TearDown() override
		{
			m_Models.Shutdown();
			m_Worlds.Shutdown();
		}
		// The shared default name matters: while a world of that name is registered, another load
		// returns it without using the new bytes. Refused files are not registered, so tests can
		// try the name again after a failure.
		mxCWorld* Load(const std::vector<uint8_t>& bytes, const char* name = "w.mfw")
		{
			return m_Worlds.Create(name, bytes.data(), uint32_t(bytes.size()));
		}
		// The error file may not exist yet; an empty text then makes a search fail in the ordinary
		// way.
		std::string Errors() const { return test::Exists("mxError.txt") ? test::ReadText("mxError.txt") : ""; }

		mxCWorldManager m_Worlds;
		mxCModelManager m_Models;
		SFrustum        m_Frustum;
	};
}

TEST_F(WorldTest, WrittenWorldReadsBackAndIsLoadedOnce)
{
	mxCWorld* world = Load(TwoRooms());
	ASSERT_NE(world, nullptr);
	ASSERT_EQ(world->GetZoneCount(), 2u);
	EXPECT_EQ(world->m_uPortalTotal, 2u);
	const mxSZone& nearZone = *world->GetZone(0);
	const mxSZone& farZone = *world->GetZone(1);
	EXPECT_STREQ(nearZone.szName, "near");
	EXPECT_EQ(nearZone.Box.m_vMax.z, 10.0f);
	ASSERT_EQ(nearZone.uPortalCount, 1u);
	EXPECT_EQ(nearZone.pPortals[0].uTarget, 1u);
	// Corner 2 is the third one written, (1, 1, 10).
	EXPECT_EQ(nearZone.pPortals[0].avCorners[2].x, 1.0f);
	EXPECT_NEAR(nearZone.pPortals[0].Plane.z, 1.0f, 1e-6f);  // into the far zone
	EXPECT_NEAR(nearZone.pPortals[0].Plane.w, 10.0f, 1e-5f);
	EXPECT_NEAR(farZone.pPortals[0].Plane.z, -1.0f, 1e-6f);
	// Meshes keep the order in which they were added: ahead, aside, hidden, glass_near, glass_far.
	// The indices below rely on it.
	ASSERT_EQ(farZone.uMeshCount, 5u);
	EXPECT_STREQ(farZone.pMeshes[0].m_szName, "ahead");
	EXPECT_EQ(farZone.pMeshes[0].m_uOwnerType, uint32_t(mxCMesh::kOwnerWorld));
	EXPECT_EQ(farZone.pMeshes[0].GetWorld(), world);
	EXPECT_TRUE(farZone.pMeshes[3].m_bTransparent);
	EXPECT_EQ(farZone.pMeshes[2].m_uFlags, uint32_t(mxCMesh::kFlagCollision));
	// The point lies in the far zone's box only, so the world's box must enclose more than the
	// first zone.
	EXPECT_TRUE(world->m_Box.Contains({0, 0, 35}));

	std::vector<uint8_t> other = TwoRooms();
	EXPECT_EQ(Load(other), world);  // already loaded: the same world, no count
	// Takes the pointer by reference and clears it. One call empties the registry although Load
	// ran twice, since the second load added no count.
	m_Worlds.Destroy(world);
	EXPECT_EQ(world, nullptr);
	EXPECT_EQ(m_Worlds.GetRegistry().GetCount(), 0u);
	const std::string log = test::ReadText("mxLog.txt");
	EXPECT_NE(log.find(" Creating world: w.mfw\n"), std::string::npos);
	EXPECT_NE(log.find(" Destroying world: w.mfw\n"), std::string::npos);
}

TEST_F(WorldTest, FilesThatDoNotAddUpAreRefused)
{
	const std::vector<uint8_t> good = TwoRooms();
	// Offsets are built from the manager's own header sizes: the first zone follows the file
	// header, and its first portal follows the zone header. A change of layout also has to reach
	// the plain numbers in the table.
	const size_t zone0 = mxCWorldManager::kHeaderSize;
	const size_t portal0 = zone0 + mxCWorldManager::kZoneHeaderSize;
	struct SCase
	{
		const char* pszWhat;
		size_t      uOffset;
		uint32_t    uValue;
		const char* pszWhy;
	} const kCases[] = {
		{"portal into a missing zone", portal0 + 64, 2, "Corrupt file: zone \"near\" has a portal leading to zone 2 of 2"},
		{"portal total", 46, 3, "Corrupt file: the header counts 3 portals, the zones hold 2"},
		{"mesh total", 50, 5, "Corrupt file: the header counts 5 meshes, the zones hold 6"},
		{"face total", 62, 1, "Corrupt file: the header counts 1 faces"},
		{"zone count beyond the file", 78, 0x00100000, "Corrupt file: its zones run past the end of the file"},
		{"portal count beyond the file", zone0 + 296, 0x00100000, "portals running past the end of the file"},
		{"mesh count beyond the file", zone0 + 300, 9, "running past the end of the file"},
	};
	for (const SCase& c : kCases)
	{
		SCOPED_TRACE(c.pszWhat);
		// A fresh copy for each case, so that one damaged field at a time is tested. With two
		// zones the valid targets are 0 and 1, which makes 2 the first bad one.
		std::vector<uint8_t> bytes = good;
		Put32(bytes, c.uOffset, c.uValue);
		EXPECT_EQ(Load(bytes), nullptr);
		const std::string errors = Errors();
		EXPECT_NE(errors.find("Failed to create world: w.mfw. Corrupt file: "), std::string::npos);
		EXPECT_NE(errors.find(c.pszWhy), std::string::npos) << errors;
	}
	std::vector<uint8_t> bytes = good;
	// Byte 3 belongs to the identifier and byte 4 to the version; the good bytes are restored in
	// between, so each failure has a single cause.
	bytes[3] = '!';
	EXPECT_EQ(Load(bytes), nullptr);
	bytes = good;
	bytes[4] = 0;
	EXPECT_EQ(Load(bytes), nullptr);
	// The log keeps the lines of earlier failures, so both messages can be looked up after both
	// loads.
	EXPECT_NE(Errors().find("Failed to create world: w.mfw. Wrong identifier\n"), std::string::npos);
	EXPECT_NE(Errors().find("Failed to create world: w.mfw. Wrong version\n"), std::string::npos);
	// Cuts the file at every seventh length from 0 up, always short of the full size. As 7 is odd,
	// the cuts fall at all alignments within four-byte fields.
	for (size_t size = 0; size < good.size(); size += 7)
		ASSERT_EQ(m_Worlds.Create("w.mfw", good.data(), uint32_t(size)), nullptr) << size;
	// No refused load may leave an entry behind, or the name would then answer with a half-built
	// world.
	EXPECT_EQ(m_Worlds.GetRegistry().GetCount(), 0u);
	// Without bytes the manager turns to the file itself, which does not exist.
	EXPECT_EQ(m_Worlds.Create("gone.mfw"), nullptr);
	EXPECT_NE(Errors().find("Failed to create world: gone.mfw. File not found\n"), std::string::npos);
}

TEST_F(WorldTest, PortalsShowOnlyWhatTheWindowFrames)
{
	mxCWorld* world = Load(TwoRooms());
	ASSERT_NE(world, nullptr);
	const mxCVector3 camera(0, 0, 0);
	// The first argument turns portals on. The walk starts in the zone whose box holds the camera
	// and goes on through each portal, narrowing the view to the opening.
	world->PrepareRender(true, camera, m_Frustum.aPlanes);
	ASSERT_EQ(world->GetCameraZoneCount(), 1u);
	EXPECT_EQ(world->GetCameraZone(0), 0u);
	EXPECT_EQ(world->GetVisitedCount(), 2u);
	EXPECT_EQ(Names(world->GetOpaqueList()), (std::vector<std::string>{"floor", "ahead"}));
	// Farthest first.
	EXPECT_EQ(Names(world->GetTransparentList()), (std::vector<std::string>{"glass_far", "glass_near"}));
	// This is the number of corners left after clipping to the view. The window reaches 1 where
	// the frustum reaches 10, so all four remain.
	EXPECT_EQ(world->GetZone(0)->pPortals[0].uCornerCount, 4u);
	// The portal back from "far" faces away from a camera in "near": never entered, so
	// "near" is not visited twice and the walk ends.
	EXPECT_EQ(world->GetZone(1)->pPortals[0].uCornerCount, 0u);

	// Without portals every zone in the frustum is taken whole.
	world->PrepareRender(false, camera, m_Frustum.aPlanes);
	// With portals off no camera zone is looked for, and "aside" appears because only the frustum
	// decides now.
	EXPECT_EQ(world->GetCameraZoneCount(), 0u);
	EXPECT_EQ(world->GetVisitedCount(), 2u);
	EXPECT_EQ(Names(world->GetOpaqueList()), (std::vector<std::string>{"floor", "ahead", "aside"}));

	// A camera in no zone box: the same, portals or not.
	world->PrepareRender(true, mxCVector3(0, 0, -50), m_Frustum.aPlanes);
	// Only the camera position moved; the planes are still those of the origin, so the lists match
	// the run without portals.
	EXPECT_EQ(world->GetCameraZoneCount(), 0u);
	EXPECT_EQ(Names(world->GetOpaqueList()), (std::vector<std::string>{"floor", "ahead", "aside"}));
}

TEST_F(WorldTest, PortalLoopsInABrokenWorldEnd)
{
	// Two zones whose portals both face the camera's way: each leads to the other.
	mxCWorldWriter writer;
	const uint32_t a = writer.AddZone("a");
	const uint32_t b = writer.AddZone("b");
	// Both boxes hold the origin, so the camera stands in both zones at once and the walk has two
	// starting points as well as the loops.
	writer.SetZoneBounds(a, mxCBox({-5, -5, -5}, {5, 5, 10}));
	writer.SetZoneBounds(b, mxCBox({-5, -5, -5}, {5, 5, 10}));
	const mxCWorldWriter::Corners window = {{{-1, -1, 5}, {-1, 1, 5}, {1, 1, 5}, {1, -1, 5}}};
	writer.AddPortal(a, window, b);
	writer.AddPortal(b, window, a);
	writer.AddPortal(b, window, b);  // and one into itself
	AddPanel(writer.AddMesh(b, "panel"), 0, 0, 8);
	mxCWorld* world = Load(writer.Write());
	ASSERT_NE(world, nullptr);
	world->PrepareRender(true, mxCVector3(0, 0, 0), m_Frustum.aPlanes);
	// Zone b can be reached from the camera, from a and from itself, yet it is counted once, and
	// its panel is listed once.
	EXPECT_EQ(world->GetVisitedCount(), 2u);
	EXPECT_EQ(Names(world->GetOpaqueList()), (std::vector<std::string>{"panel"}));
}

TEST_F(WorldTest, ClippingWithAPlaneOnTheNegativeSideMakesNoBrokenCorners)
{
	const mxCVector3 square[4] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
	mxCVector3 out[8];
	// x ≥ -0.5 written with a negative distance.
	const uint32_t n = mxCWorld::ClipPolygon(square, 4, mxCVector4(1, 0, 0, -0.5f), out, 8);
	// The two corners at x = -1 are cut off and the two at x = 1 stay. The top and bottom edges
	// each cross the plane a quarter of the way along, at -1 + 0.25 · 2 = -0.5, giving two new
	// corners and four in all.
	ASSERT_EQ(n, 4u);
	for (uint32_t i = 0; i < n; ++i)
	{
		EXPECT_TRUE(std::isfinite(out[i].x) && std::isfinite(out[i].y));
		EXPECT_GE(out[i].x, -0.5f - 1e-6f);
	}
	// A plane through two corners keeps the square as it is, with no corner added.
	EXPECT_EQ(mxCWorld::ClipPolygon(square, 4, mxCVector4(1, 0, 0, -1.0f), out, 8), 4u);
	// The whole square lies outside x ≥ 2, so nothing is left.
	EXPECT_EQ(mxCWorld::ClipPolygon(square, 4, mxCVector4(1, 0, 0, 2.0f), out, 8), 0u);
}

TEST_F(WorldTest, ModelMeshesArePlacedInAtMostEightZonesThenSixteen)
{
	mxCWorldWriter writer;
	// Twenty identical boxes round the origin, so a mesh there touches every zone and only the
	// limit decides how many it is placed in.
	for (int i = 0; i < 20; ++i)
	{
		const uint32_t z = writer.AddZone("z" + std::to_string(i));
		writer.SetZoneBounds(z, mxCBox({-1, -1, -1}, {1, 1, 1}));
	}
	mxCWorld* world = Load(writer.Write());
	ASSERT_NE(world, nullptr);
	const std::vector<uint8_t> modelBytes = fixture::TwoNodeModel().Write();
	mxCModel* model = m_Models.Create("m.mfm", false, modelBytes.data(), uint32_t(modelBytes.size()));
	ASSERT_NE(model, nullptr);
	world->AddModel(model);
	mxCMesh* mesh = model->GetMesh(0);
	EXPECT_EQ(model->GetWorld(), world);
	EXPECT_EQ(world->GetModelList().GetCount(), 2u);
	// The first eight zones in index order are taken, 0 to 7.
	ASSERT_EQ(mesh->m_uZoneCount, 8u);
	EXPECT_EQ(mesh->m_apZones[7], world->GetZone(7));
	EXPECT_TRUE(world->GetZone(7)->Models.Contains(mesh));
	EXPECT_FALSE(world->GetZone(8)->Models.Contains(mesh));
	// The second argument raises the limit from 8 to 16 zones; the later calls pass false.
	model->Update(true, true);
	EXPECT_EQ(mesh->m_uZoneCount, 16u);
	EXPECT_TRUE(world->GetZone(15)->Models.Contains(mesh));
	// Moved away: out of every zone.
	model->GetRoot().m_Local.Translation(100, 0, 0);
	// Changing the root's matrix does not move the mesh between zones until Update runs. At x =
	// 100 it misses every box, which ends at 1.
	model->Update(true, false);
	EXPECT_EQ(mesh->m_uZoneCount, 0u);
	EXPECT_EQ(world->GetZone(0)->Models.GetCount(), 0u);
	model->GetRoot().m_Local.SetIdentity();
	// Puts the mesh back into zones first, so that RemoveModel has something to take out.
	model->Update(true, false);
	world->RemoveModel(model);
	EXPECT_EQ(model->GetWorld(), nullptr);
	EXPECT_EQ(mesh->m_uZoneCount, 0u);
	EXPECT_EQ(world->GetZone(0)->Models.GetCount(), 0u);
	EXPECT_EQ(world->GetModelList().GetCount(), 0u);
	m_Models.Destroy(model);
}

TEST_F(WorldTest, ModelsAndWorldsMayGoInEitherOrder)
{
	mxCWorld* world = Load(TwoRooms());
	const std::vector<uint8_t> bytes = fixture::TwoNodeModel().Write();
	mxCModel* first = m_Models.Create("m.mfm", false, bytes.data(), uint32_t(bytes.size()));
	// Unlike worlds, the same name gives a second, separate model: destroying the first below
	// leaves this one usable.
	mxCModel* second = m_Models.Create("m.mfm", false, bytes.data(), uint32_t(bytes.size()));
	first->GetRoot().m_Local.Translation(0, 0, 5);
	// Updates the model before it joins the world, so that it is placed by its new position at z =
	// 5, in front of the camera.
	first->Update(true, false);
	world->AddModel(first);
	world->AddModel(second);
	// Fills the render lists, so destroying a model has to clean those as well as the model list.
	world->PrepareRender(false, mxCVector3(0, 0, 0), m_Frustum.aPlanes);
	EXPECT_GT(world->GetOpaqueList().GetCount() + world->GetTransparentList().GetCount(), 3u);
	// A model destroyed while placed leaves every list of the world.
	m_Models.Destroy(first);
	// The world's own meshes have no model, so whatever remains must be one of those or belong to
	// the second model.
	for (const mxCRenderList* list : {&world->GetOpaqueList(), &world->GetTransparentList(), &world->GetModelList()})
		for (uint32_t i = 0; i < list->GetCount(); ++i)
			EXPECT_EQ(list->GetMesh(i)->GetModel() == nullptr || list->GetMesh(i)->GetModel() == second, true);
	// Each model brought two meshes; the two left are those of the second.
	EXPECT_EQ(world->GetModelList().GetCount(), 2u);
	// A world destroyed under a model leaves the model without a world.
	m_Worlds.Destroy(world);
	EXPECT_EQ(second->GetWorld(), nullptr);
	EXPECT_EQ(second->GetMesh(0)->m_uZoneCount, 0u);
	// A model without a world must still be able to update.
	second->Update(true, true);
}

TEST(RenderList, RemoveFillsHolesFromTheEndAndAddIgnoresRepeats)
{
	mxCMesh meshes[5] = {};
	mxCRenderList list = {};
	// Five meshes with a step of 2 make the list grow more than once while it is being filled.
	list.SetGrowStep(2);
	for (mxCMesh& m : meshes)
		ASSERT_TRUE(list.Add(&m));
	// A repeat reports success but leaves the count at 5.
	EXPECT_TRUE(list.Add(&meshes[1]));
	EXPECT_EQ(list.GetCount(), 5u);
	// Removal moves the last entry into the hole, so order is not kept. From 0 1 2 3 4, removing 1
	// gives 0 4 2 3, removing 4 gives 0 3 2, and removing 3 gives 0 2.
	list.Remove(&meshes[1]);
	EXPECT_EQ(list.GetCount(), 4u);
	EXPECT_EQ(list.GetMesh(1), &meshes[4]);
	list.Remove(&meshes[4]);
	list.Remove(&meshes[3]);
	EXPECT_EQ(list.GetCount(), 2u);
	EXPECT_EQ(list.GetMesh(0), &meshes[0]);
	EXPECT_EQ(list.GetMesh(1), &meshes[2]);
	list.Clear();
	EXPECT_EQ(list.GetCount(), 0u);
	list.Free();
}
