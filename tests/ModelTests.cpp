// ModelTests.cpp -- the model format and its writer, the model manager's create, clone and destroy, hierarchy, pose and skin.
#include "engine/mxCAnimationManager.h"
#include "engine/mxCAnimationWriter.h"
#include "engine/mxCFileSystem.h"
#include "engine/mxCInterpolator.h"
#include "engine/mxCModelManager.h"
#include "tests/FormatFixtures.h"
#include "tests/TestSupport.h"

#include <string>
#include <vector>

namespace
{
	using fixture::Get32;
	using fixture::Put32;

	// Compares all 16 elements with an absolute tolerance, not one scaled to the values, so it
	// suits the small translations and rotations used here. A matrix holding very large numbers
	// would need a wider tolerance passed in.
	bool Near(const mxCMatrix& a, const mxCMatrix& b, float tolerance = 1e-5f)
	{
		for (int i = 0; i < 16; ++i)
			if (std::fabs(a.Data()[i] - b.Data()[i]) > tolerance)
				return false;
		return true;
	}

	// Byte positions inside a model file, found by walking its records as the loader does.
	struct SModelLayout
	{
		size_t uNodes = mxCModelManager::kHeaderSize;
		size_t uExtras = 0;
		std::vector<size_t> Meshes;
		size_t uBones = 0;
		// Inside a mesh record.
		static constexpr size_t kV = 296, kF = 300, kNode = 304, kK = 308, kT = 316, kR = 320, kD = 324;
		// The fixed part of a mesh record takes 328 bytes. In a mesh with 4 vertices and 2 faces
		// at m, the faces start at m + 328 + 4 × 88 = m + 680, and the tree at m + 680 + 2 × 24 =
		// m + 728.
		size_t Vertices(const std::vector<uint8_t>&, size_t m) const { return m + 328; }
		size_t Faces(const std::vector<uint8_t>& b, size_t m) const { return Vertices(b, m) + 88 * Get32(b, m + kV); }
		size_t Tree(const std::vector<uint8_t>& b, size_t m) const { return Faces(b, m) + 24 * Get32(b, m + kF); }
		size_t Triangles(const std::vector<uint8_t>& b, size_t m) const { return Tree(b, m) + 44 * Get32(b, m + kD); }
		size_t References(const std::vector<uint8_t>& b, size_t m) const
		{
			return Triangles(b, m) + 36 * Get32(b, m + kT);
		}
		size_t Materials(const std::vector<uint8_t>& b, size_t m) const
		{
			return References(b, m) + 4 * Get32(b, m + kR);
		}
		// The end of one mesh is also the start of the next, or of the bones after the last one. A
		// wrong record size in any helper above would therefore shift everything that follows.
		size_t End(const std::vector<uint8_t>& b, size_t m) const { return Materials(b, m) + 2576 * Get32(b, m + kK); }

		explicit SModelLayout(const std::vector<uint8_t>& b)
		{
			// Bytes 70, 74 and 78 of the header hold the node, extra value and mesh counts. With 2
			// nodes and 3 extra values, the extras start 664 bytes after the nodes and the first
			// mesh 12 bytes after that.
			uExtras = uNodes + 332 * Get32(b, 70);
			size_t at = uExtras + 4 * Get32(b, 74);
			for (uint32_t i = 0; i < Get32(b, 78); ++i)
			{
				// The start is recorded before the walk moves on, so Meshes[i] is the beginning of
				// record i and the offsets such as kV can be added to it directly.
				Meshes.push_back(at);
				at = End(b, at);
			}
			// After the last mesh the walk stands on the first bone. Without meshes that is the
			// position right after the extra values.
			uBones = at;
		}
	};

	class ModelTest : public test::EngineTest
	{
	protected:
		void SetUp() override { m_Models.Init(4); }
		// Many tests leave their models loaded, and this is where the manager is shut down after
		// them. Tests that check destruction call Destroy themselves first.
		void TearDown() override { m_Models.Shutdown(); }

		// Loads from memory, so no file system is needed. Create takes its own copy of the bytes,
		// which lets callers pass the temporary returned by Write. The name still matters: it
		// shows up in the log and error texts that the tests look for.
		mxCModel* Load(const std::vector<uint8_t>& bytes, const char* name = "m.mfm", bool clone = false)
		{
			return m_Models.Create(name, clone, bytes.data(), uint32_t(bytes.size()));
		}
		// A missing file counts as no errors, so a search in the result simply fails to find its
		// text instead of the read failing.
		std::string Errors() const { return test::Exists("mxError.txt") ? test::ReadText("mxError.txt") : ""; }

		mxCModelManager m_Models;
	};
}

TEST_F(ModelTest, WrittenModelReadsBackWithItsNodesMeshesMaterialsAndBones)
{
	// The expected values below come from the shared two-node fixture. Changing that fixture also
	// means revisiting the offsets and counts in the corruption cases further down.
	mxCModelWriter writer = fixture::TwoNodeModel();
	mxCModel* model = Load(writer.Write());
	ASSERT_NE(model, nullptr);
	EXPECT_STREQ(model->GetName(), "m.mfm");
	ASSERT_EQ(model->GetNodeCount(), 2u);
	EXPECT_STREQ(model->m_pNodes[0].szName, "root");
	EXPECT_EQ(model->m_pNodes[0].uParent, mxCModel::kNoParent);
	EXPECT_EQ(model->m_pNodes[1].uParent, 0u);
	EXPECT_EQ(model->m_pNodes[1].auValues[0], 7u);
	EXPECT_EQ(model->m_pNodes[1].auValues[1], 9u);
	// Bind is the arm's placement relative to its parent. Adjust does not come out of the
	// fixture's placement: it starts as identity, so it has no effect until someone sets it.
	EXPECT_TRUE(Near(model->m_pNodes[1].Bind, fixture::Translation(0, 1, 0)));
	EXPECT_TRUE(model->m_pNodes[1].Adjust.IsIdentity());
	ASSERT_EQ(model->m_uExtraCount, 3u);
	EXPECT_EQ(model->m_pExtraValues[2], 13u);

	ASSERT_EQ(model->GetMeshCount(), 2u);
	const mxCMesh& body = *model->GetMesh(0);
	EXPECT_STREQ(body.m_szName, "body");
	EXPECT_EQ(body.m_uVertexCount, 4u);
	EXPECT_EQ(body.m_uFaceCount, 2u);
	EXPECT_EQ(body.m_uTriangleCount, 2u);
	EXPECT_EQ(body.m_uFlags, 3u);
	EXPECT_EQ(body.m_uOwnerType, uint32_t(mxCMesh::kOwnerModel));
	EXPECT_EQ(body.GetModel(), model);
	EXPECT_FALSE(body.m_bTransparent);
	ASSERT_EQ(body.m_uMaterialCount, 1u);
	const mxSMaterial& skin = body.m_pMaterials[0];
	EXPECT_STREQ(skin.aszNames[mxMAT_NAME], "skin");
	EXPECT_STREQ(skin.aszNames[mxMAT_COLORMAP], "skin.dds");
	EXPECT_STREQ(skin.aszNames[mxMAT_NORMALMAP], "skin_n.dds");
	EXPECT_STREQ(skin.aszNames[mxMAT_REFLECTIONMAP], "sky.dds");
	EXPECT_STREQ(skin.aszNames[mxMAT_EFFECT], "cel.fx");
	EXPECT_EQ(skin.uColor, 0xFF808080u);
	EXPECT_FLOAT_EQ(skin.fReflection, 0.25f);
	// A floor facing up: the collision normal points up, every edge plane outwards.
	const mxSCollisionTriangle& t = body.m_pTriangles[0];
	EXPECT_NEAR(t.Plane.y, 1.0f, 1e-6f);
	EXPECT_NEAR(t.Plane.w, 0.0f, 1e-6f);
	// The average of the corners lies strictly inside the triangle. If an edge plane's normal
	// points outwards, the centre's distance along it is less than the plane's w, which makes the
	// difference negative.
	const mxCVector3 centre = (t.avCorner[0] + t.avCorner[1] + t.avCorner[2]) * (1.0f / 3.0f);
	for (const mxCVector4& e : t.aEdge)
		EXPECT_LT(e.DotNormal(centre) - e.w, 0.0f);

	// Materials share out the vertices and indices in file order; transparency comes from
	// the colour's alpha.
	const mxCMesh& arm = *model->GetMesh(1);
	ASSERT_EQ(arm.m_uMaterialCount, 2u);
	EXPECT_TRUE(arm.m_bTransparent);
	EXPECT_TRUE(arm.m_pMaterials[0].bTransparent);
	EXPECT_FALSE(arm.m_pMaterials[1].bTransparent);
	// The first material takes 4 vertices and 2 triangles, so the second begins at vertex 4 and
	// index 2 × 3 = 6. One transparent material is enough to mark the whole mesh, although the
	// second material is opaque.
	EXPECT_EQ(arm.m_pMaterials[1].uFirstVertex, 4u);
	EXPECT_EQ(arm.m_pMaterials[1].uFirstIndex, 6u);
	EXPECT_EQ(arm.m_pMaterials[1].uTriangleCount, 2u);

	ASSERT_EQ(model->GetBoneCount(), 2u);
	EXPECT_EQ(model->m_pBones[1].uNode, 1u);
	// The offset undoes the bind pose: the arm is bound at (0, 1, 0), so its bone carries (0, -1,
	// 0). At rest the two cancel and skinned vertices stay where they were modelled.
	EXPECT_TRUE(Near(model->m_pBones[1].Offset, fixture::Translation(0, -1, 0)));
	EXPECT_NE(test::ReadText("mxLog.txt").find(" Creating model: m.mfm\n"), std::string::npos);
	m_Models.Destroy(model);
	// Destroy takes the pointer by reference and clears it, so the caller's variable cannot be
	// used afterwards by mistake. Other copies of the pointer are not cleared.
	EXPECT_EQ(model, nullptr);
	EXPECT_NE(test::ReadText("mxLog.txt").find(" Destroying model: m.mfm\n"), std::string::npos);
}

TEST_F(ModelTest, VertexColourAlphaMakesAMaterialTransparent)
{
	mxCModelWriter writer;
	writer.AddNode("n");
	mxCMeshWriter& mesh = writer.AddMesh("m", 0);
	mesh.AddMaterial("plain");
	// The top byte of the vertex colour is its alpha, here 0x10, or 16 of 255. The material sets
	// no colour of its own, so the transparency found below has to come from the vertices.
	fixture::AddFloor(mesh, 1.0f, 0.0f, 0.0f, 0.0f, 0x10FFFFFF);
	mxCModel* model = Load(writer.Write());
	ASSERT_NE(model, nullptr);
	EXPECT_TRUE(model->GetMesh(0)->m_pMaterials[0].bTransparent);
	EXPECT_TRUE(model->GetMesh(0)->m_bTransparent);
}

TEST_F(ModelTest, NodesHangFromTheRootAndFollowIt)
{
	mxCModel* model = Load(fixture::TwoNodeModel().Write());
	ASSERT_NE(model, nullptr);
	// Node 0 has no parent in the file, yet its transform hangs from the model's root. Moving that
	// root therefore carries the whole hierarchy along.
	EXPECT_EQ(model->m_pNodes[0].Transform.GetParent(), &model->GetRoot());
	EXPECT_EQ(model->m_pNodes[1].Transform.GetParent(), &model->m_pNodes[0].Transform);
	// The root's 5 along x combines with the arm's own 1 along y, which gives (5, 1, 0). The local
	// matrix alone changes nothing in the world matrices until Update runs.
	model->GetRoot().m_Local.Translation(5, 0, 0);
	model->Update(true, false);
	EXPECT_TRUE(Near(model->m_pNodes[1].Transform.m_World, fixture::Translation(5, 1, 0)));
}

TEST_F(ModelTest, IdentifierAndVersionAreChecked)
{
	// Each case changes one byte of a good file. The last one touches just the second byte of the
	// version, which would slip past a loader that compared the low byte alone.
	struct SCase
	{
		const char* pszWhat;
		size_t      uOffset;
		uint8_t     uValue;
		const char* pszMessage;
	} const kCases[] = {
		{"no zero after MFM", 3, 'X', "Failed to create model: m.mfm. Wrong identifier\n"},
		{"another format", 2, 'A', "Failed to create model: m.mfm. Wrong identifier\n"},
		{"version 2", 4, 2, "Failed to create model: m.mfm. Wrong version\n"},
		{"version 1 in the high byte", 5, 1, "Failed to create model: m.mfm. Wrong version\n"},
	};
	const std::vector<uint8_t> good = fixture::TwoNodeModel().Write();
	for (const SCase& c : kCases)
	{
		SCOPED_TRACE(c.pszWhat);
		std::vector<uint8_t> bytes = good;
		bytes[c.uOffset] = c.uValue;
		EXPECT_EQ(Load(bytes), nullptr);
		EXPECT_NE(Errors().find(c.pszMessage), std::string::npos);
	}
	// A refused model must not stay registered, or repeated failures would use up the manager's
	// room.
	EXPECT_EQ(m_Models.GetRegistry().GetCount(), 0u);
}

TEST_F(ModelTest, EveryTruncationIsRefusedAndFreesTheSlot)
{
	const std::vector<uint8_t> good = fixture::TwoNodeModel().Write();
	// Cutting at every length from 0 to one byte short of the whole file puts the end inside each
	// kind of record and on each boundary between them, so every read in the loader has to check
	// what is left.
	for (size_t size = 0; size < good.size(); ++size)
	{
		std::vector<uint8_t> cut(good.begin(), good.begin() + size);
		cut.push_back(0);  // Create copies size bytes only: the loader never sees the extra one
		mxCModel* model = m_Models.Create("m.mfm", false, cut.data(), uint32_t(size));
		ASSERT_EQ(model, nullptr) << size;
	}
	EXPECT_EQ(m_Models.GetRegistry().GetCount(), 0u);
	EXPECT_NE(Errors().find("Failed to create model: m.mfm. Corrupt file: "), std::string::npos);
	// The complete file still loads after all those failures, which shows that they left the
	// manager usable.
	ASSERT_NE(Load(good), nullptr);
}

TEST_F(ModelTest, CountsAndIndicesThatDoNotAddUpAreRefused)
{
	const std::vector<uint8_t> good = fixture::TwoNodeModel().Write();
	// The offsets are worked out once from the good bytes and stay valid for every case, since
	// each case patches a fresh copy.
	const SModelLayout at(good);
	const size_t body = at.Meshes[0], arm = at.Meshes[1];
	// Each case overwrites one 32-bit value. Some counts are large enough to overflow: 0x40000000
	// faces of 24 bytes come to 0 in 32-bit arithmetic, so the size check has to be done without
	// wrapping. In the two material cases the reported 1 is the excess: 5 vertices against the
	// mesh's 4, and 2 + 3 triangles against 4.
	struct SCase
	{
		const char* pszWhat;
		size_t      uOffset;
		uint32_t    uValue;
		const char* pszWhy;
	} const kCases[] = {
		{"node count beyond the file", 70, 0x10000000, "its nodes run past"},
		{"mesh count beyond the file", 78, 3, "is cut short"},
		{"mesh count far beyond the file", 78, 0x01000000, "its meshes run past"},
		{"bone count beyond the file", 82, 3, "its bones run past"},
		{"vertex total", 50, 13, "the header counts 13 vertices"},
		{"material total", 46, 2, "the header counts 2 materials"},
		{"tree node total", 66, 0, "the header counts 0 tree nodes"},
		{"parent outside the nodes", at.uNodes + 332 + 256, 2, "node 1 hangs from node 2 of 2"},
		{"node its own parent", at.uNodes + 332 + 256, 1, "node 1 is its own ancestor"},
		{"parents in a loop", at.uNodes + 256, 1, "its own ancestor"},
		{"mesh on a missing node", body + SModelLayout::kNode, 2, "hangs from node 2 of 2"},
		{"vertex count huge", body + SModelLayout::kV, 0xFFFFFFFF, "vertices running past"},
		{"face count huge", body + SModelLayout::kF, 0x40000000, "faces running past"},
		{"face using a missing vertex", at.Faces(good, body) + 8, 4, "face using vertex 4 of 4"},
		{"tree child outside the tree", at.Tree(good, body) + 36, 5, "leading to node 5"},
		{"tree axis", at.Tree(good, body) + 40, 3, "split axis 3"},
		{"tree references past the end", at.Tree(good, body) + 32, 3, "references run past"},
		{"reference to a missing triangle", at.References(good, body), 2, "collision triangle 2 of 2"},
		{"material vertices beyond the mesh", at.Materials(good, body) + 2568, 5, "materials drawing 1 vertices"},
		{"material triangles beyond the mesh", at.Materials(good, arm) + 2576 + 2572, 3, "or 1 triangles"},
		{"bone on a missing node", at.uBones + 68 + 64, 2, "bone 1 follows node 2 of 2"},
	};
	for (const SCase& c : kCases)
	{
		SCOPED_TRACE(c.pszWhat);
		std::vector<uint8_t> bytes = good;
		Put32(bytes, c.uOffset, c.uValue);
		EXPECT_EQ(Load(bytes), nullptr);
		const std::string errors = Errors();
		EXPECT_NE(errors.find("Failed to create model: m.mfm. Corrupt file: "), std::string::npos);
		// The reason is checked as well as the refusal, because a damaged value could otherwise be
		// rejected by some other check and hide that its own is gone.
		EXPECT_NE(errors.find(c.pszWhy), std::string::npos) << errors;
	}
	EXPECT_EQ(m_Models.GetRegistry().GetCount(), 0u);
}

TEST_F(ModelTest, ClonesShareMeshDataButMoveOnTheirOwn)
{
	const std::vector<uint8_t> bytes = fixture::TwoNodeModel().Write();
	// Both calls ask for cloning. The first finds nothing to clone and loads the data; the second,
	// under the same name, shares it.
	mxCModel* first = Load(bytes, "m.mfm", true);
	mxCModel* second = Load(bytes, "m.mfm", true);
	ASSERT_NE(first, nullptr);
	ASSERT_NE(second, nullptr);
	EXPECT_NE(first, second);
	EXPECT_TRUE(second->m_bClone);
	// Comparing the pointers proves that the vertices are shared, not merely equal. The mesh
	// object itself is separate, as each one has to point back to its own model.
	EXPECT_EQ(second->GetMesh(0)->m_pVertices, first->GetMesh(0)->m_pVertices);
	EXPECT_EQ(second->GetMesh(0)->GetModel(), second);
	EXPECT_STREQ(second->m_pNodes[1].szName, "arm");
	EXPECT_EQ(second->m_pExtraValues[1], 12u);
	EXPECT_NE(test::ReadText("mxLog.txt").find(" Cloning model: m.mfm\n"), std::string::npos);

	second->GetRoot().m_Local.Translation(3, 0, 0);
	second->Update(true, true);
	EXPECT_TRUE(Near(second->m_pNodes[1].Transform.m_World, fixture::Translation(3, 1, 0)));
	// The first model must still stand at its bind pose. If the node transforms were shared too,
	// moving the second model would have dragged it along.
	EXPECT_TRUE(Near(first->m_pNodes[1].Transform.m_World, fixture::Translation(0, 1, 0)));

	// The mesh data lives until the last model drawing from it is gone, whichever goes first.
	m_Models.Destroy(first);
	// Destroying the model that loaded the data comes first on purpose: the clone then holds the
	// last use, and its vertices and collision triangles must still be readable.
	EXPECT_EQ(second->GetMesh(0)->m_pVertices[0].vPosition.x, -1.0f);
	EXPECT_NEAR(second->GetMesh(0)->m_pTriangles[0].Plane.y, 1.0f, 1e-6f);
	m_Models.Destroy(second);
	EXPECT_EQ(m_Models.GetRegistry().GetCount(), 0u);
}

TEST_F(ModelTest, WithoutCloningEveryCreateLoadsItsOwnCopy)
{
	const std::vector<uint8_t> bytes = fixture::TwoNodeModel().Write();
	mxCModel* first = Load(bytes);
	mxCModel* second = Load(bytes);
	ASSERT_NE(second, nullptr);
	EXPECT_FALSE(second->m_bClone);
	// The names are equal, so only the clone argument keeps the two apart. Code that wants to edit
	// one model's vertices without touching another needs this form.
	EXPECT_NE(second->GetMesh(0)->m_pVertices, first->GetMesh(0)->m_pVertices);
	EXPECT_EQ(m_Models.GetRegistry().GetCount(), 2u);
}

TEST_F(ModelTest, MissingFilesAndNamesAreReported)
{
	mxCFileSystem files;
	files.Init();
	// The file system has to be initialised and handed over before Create is called with a name
	// alone, since that form reads the model from disk.
	m_Models.SetFileSystem(&files);
	EXPECT_EQ(m_Models.Create("missing.mfm"), nullptr);
	EXPECT_EQ(m_Models.Create(""), nullptr);
	// Both failures are recorded in the same file, so one read after the two calls covers them.
	const std::string errors = Errors();
	EXPECT_NE(errors.find("Failed to create model: missing.mfm. File not found\n"), std::string::npos);
	EXPECT_NE(errors.find("Failed to create model, no file name specified\n"), std::string::npos);

	ASSERT_TRUE(fixture::TwoNodeModel().WriteFile("on_disk.mfm"));
	mxCModel* model = m_Models.Create("on_disk.mfm");
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(model->GetMeshCount(), 2u);
	m_Models.Destroy(model);
	files.Shutdown();
}

TEST_F(ModelTest, NamesAreCutToTheirFieldAndLookedUpExactly)
{
	mxCModelWriter writer;
	writer.AddNode(std::string(300, 'n'));
	writer.AddNode("Hand");
	std::vector<uint8_t> bytes = writer.Write();
	// A name field with no terminator at all.
	std::memset(bytes.data() + mxCModelManager::kHeaderSize, 'x', 256);
	mxCModel* model = Load(bytes);
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(std::string(model->m_pNodes[0].szName), std::string(255, 'x'));
	EXPECT_EQ(model->GetHierarchyIDFromName("Hand"), 1u);
	// The lookup is case-sensitive and reports a miss with kNotFound and a warning. Callers must
	// test for that value before using the result as an index.
	EXPECT_EQ(model->GetHierarchyIDFromName("hand"), mxCModel::kNotFound);
	EXPECT_NE(test::ReadText("mxWarning.txt").find("Model: m.mfm has no hierarchy named hand\n"), std::string::npos);
}

TEST_F(ModelTest, AnimationPoseDrivesTheHierarchy)
{
	mxCModel* model = Load(fixture::TwoNodeModel().Write());
	ASSERT_NE(model, nullptr);
	mxCAnimationManager animations;
	animations.Init(4);
	mxCAnimationWriter clip(2);
	clip.AddObject("root");
	const uint32_t arm = clip.AddObject("arm");
	mxCMatrix turned;
	turned.RotationY(90.0f);
	// PostMultiply applies the move after the rotation, so the arm turns in place and then rises
	// by 2. In the other order the rotation would act on the translation as well.
	turned.Translation(0, 2, 0, mxECombine::PostMultiply);
	// The same matrix in every frame makes the expected pose independent of the player's current
	// time.
	clip.SetAllFrames(arm, turned);
	const std::vector<uint8_t> clipBytes = clip.Write();
	mxCAnimation* animation = animations.Create("a.mfa", clipBytes.data(), uint32_t(clipBytes.size()));
	ASSERT_NE(animation, nullptr);
	mxCInterpolator player;
	ASSERT_TRUE(player.Init(animation, 0, 99));

	model->m_pNodes[1].Adjust.Scaling(2, 2, 2);
	model->GetRoot().m_Local.Translation(0, 0, 4);
	// This sets the pose only. World and bone matrices are checked after the Update that follows.
	model->SetAnimationMatrices(player);
	EXPECT_TRUE(model->m_bAnimated);
	model->Update(true, true);
	// Products apply from left to right: the adjustment first, then the animated pose, then the
	// parent's world matrix. The scale therefore acts in the arm's own space and does not stretch
	// the pose's translation.
	const mxCMatrix expected = model->m_pNodes[1].Adjust * turned * model->m_pNodes[0].Transform.m_World;
	EXPECT_TRUE(Near(model->m_pNodes[1].Transform.m_World, expected));
	// Bone matrices are relative to the model's root: the root's own move drops out.
	EXPECT_TRUE(Near(model->m_pBoneMatrices[1], model->m_pBones[1].Offset * model->m_pNodes[1].Adjust * turned));

	// An animation for another skeleton leaves the pose alone.
	mxCAnimationWriter other(1);
	other.AddObject("only");
	const std::vector<uint8_t> otherBytes = other.Write();
	mxCAnimation* wrong = animations.Create("b.mfa", otherBytes.data(), uint32_t(otherBytes.size()));
	mxCInterpolator wrongPlayer;
	ASSERT_TRUE(wrongPlayer.Init(wrong, 0, 0));
	// A copy, not a reference: the check afterwards has to compare against the pose as it was
	// before the refused call.
	const mxCMatrix before = model->m_pNodes[0].Pose;
	// The clip has 1 object and the model 2 nodes. The counts must match before any pose is
	// written, or some nodes would be left with the old pose and others with the new.
	model->SetAnimationMatrices(wrongPlayer);
	EXPECT_TRUE(model->m_pNodes[0].Pose == before);
	EXPECT_NE(Errors().find("Could not set AnimationMatrices\nModel m.mfm has 2 NumObjects\nInterpolator b.mfa has 1 "
	                        "NumObjects\n"),
	          std::string::npos);
	// The players go first, then the animations they were initialised with, and the manager last,
	// so nothing is torn down while something set up from it is still in place.
	wrongPlayer.Shutdown();
	player.Shutdown();
	animations.Destroy(wrong);
	animations.Destroy(animation);
	animations.Shutdown();
}

TEST_F(ModelTest, ThePaletteIsTheTransposedBoneMatrixWhenTheEffectSkins)
{
	// The constant count is set before the model is created. 256 is on the side where the effect
	// does the skinning, as the device test at the end shows with 255 and 256.
	m_Models.SetVertexShaderConstants(256);
	mxCModel* model = Load(fixture::TwoNodeModel().Write());
	ASSERT_NE(model, nullptr);
	// A rotation combined with a translation makes the matrix differ from its transpose, so a
	// palette copied without transposing would fail.
	model->m_pNodes[1].Transform.m_Local.RotationZ(30.0f);
	model->m_pNodes[1].Transform.m_Local.Translation(1, 2, 3, mxECombine::PostMultiply);
	model->Update(false, false);
	// World matrices are brought up to date from the root by hand here, before the Update whose
	// bone matrices and palette are checked.
	model->GetRoot().UpdateWorld(true);
	model->Update(false, true);
	const mxCMatrix& bone = model->m_pBoneMatrices[1];
	// Each bone takes three palette rows, so bone 1 starts at row 3. The translation moves to the
	// end of each row: m[3][0] lands in palette row 3, column 3. The matrix's last column is not
	// stored.
	for (unsigned row = 0; row < 3; ++row)
		for (unsigned column = 0; column < 4; ++column)
			EXPECT_EQ(model->m_pPalette[3 + row][column], bone.m[column][row]);
}

TEST(ModelSkin, VerticesBlendByTheirWeightsAndStopAtTheFirstZero)
{
	mxCMatrix bones[2];
	bones[0] = fixture::Translation(2, 0, 0);
	bones[1].RotationZ(90.0f);
	// Zeroing the array matters: the weights and bone indices that are not set below stay 0, which
	// ends the blend and selects bone 0.
	mxSVertex in[3] = {};
	in[0].vPosition.Set(1, 0, 0);
	in[0].vNormal.Set(1, 0, 0);
	in[0].afWeights[0] = 0.5f;
	in[0].afWeights[1] = 0.5f;
	in[0].auBones[1] = 1;
	in[1] = in[0];
	in[1].afWeights[0] = 1.0f;
	in[1].afWeights[1] = 0.0f;
	in[1].afWeights[2] = 1.0f;  // after the first zero: not used
	in[1].auBones[2] = 1;
	in[2] = in[0];
	in[2].auBones[1] = 200;  // a bone that is not there is left out
	mxSVertex out[3];
	mxCMesh::Skin(in, 3, bones, 2, out);
	// 0.5 × (1 + 2, 0) + 0.5 × rotated (0, 1)
	EXPECT_NEAR(out[0].vPosition.x, 1.5f, 1e-5f);
	EXPECT_NEAR(out[0].vPosition.y, 0.5f, 1e-5f);
	// Directions ignore the translation and are not renormalised.
	EXPECT_NEAR(out[0].vNormal.x, 0.5f, 1e-5f);
	EXPECT_NEAR(out[0].vNormal.y, 0.5f, 1e-5f);
	EXPECT_NEAR(out[1].vPosition.x, 3.0f, 1e-5f);
	// Bone 0 alone moves (1, 0) to (3, 0). Had the weight after the zero been used, bone 1 would
	// have added (0, 1) and y would be 1.
	EXPECT_NEAR(out[1].vPosition.y, 0.0f, 1e-5f);
	// Bone 0 contributes 0.5 × 3 = 1.5. The share of the absent bone is dropped and the remaining
	// weight is not scaled back up to 1, so such a vertex is pulled towards the origin.
	EXPECT_NEAR(out[2].vPosition.x, 1.5f, 1e-5f);
	EXPECT_NEAR(out[2].vPosition.y, 0.0f, 1e-5f);
}

namespace
{
	// Holds the number of the callback that ran last. Plain function pointers carry no state, so
	// the result has to be passed through a global.
	int g_iDrawnBy = 0;
	void DrawOverride(mxCMesh*) { g_iDrawnBy = 1; }
	void DrawOwn(mxCMesh*) { g_iDrawnBy = 2; }
	void DrawDefault(mxCMesh*) { g_iDrawnBy = 3; }
}

// The manager's override wins over the mesh's own callback, which wins over the manager's default.
// Each row removes the strongest one left, so the next in line has to take over.
TEST_F(ModelTest, TheDispatcherTakesTheFirstCallbackInstalled)
{
	mxCModel* model = Load(fixture::TwoNodeModel().Write());
	ASSERT_NE(model, nullptr);
	mxCMesh* mesh = model->GetMesh(0);
	struct SCase
	{
		mxFRenderCallback pfnOverride, pfnOwn, pfnDefault;
		int               iWant;
	} const kCases[] = {
		{DrawOverride, DrawOwn, DrawDefault, 1},
		{nullptr, DrawOwn, DrawDefault, 2},
		{nullptr, nullptr, DrawDefault, 3},
		{nullptr, nullptr, nullptr, 0},  // the engine's own, which draws nothing without a device
	};
	for (const SCase& c : kCases)
	{
		// Cleared before each case, since otherwise the last row, where none of these callbacks
		// runs, would still see the 3 from the row before.
		g_iDrawnBy = 0;
		m_Models.SetOverrideRenderCallback(c.pfnOverride);
		m_Models.SetDefaultRenderCallback(c.pfnDefault);
		mesh->m_pfnRenderCallback = c.pfnOwn;
		mesh->Render();
		EXPECT_EQ(g_iDrawnBy, c.iWant);
	}
}

#include "engine/mxCD3D.h"
#include "tests/EngineGraphicsTestSupport.h"

namespace
{
	class MeshDeviceTest : public gfxtest::EngineGraphicsTest
	{
	};

	// One bone per node of the two-node model; every vertex of "body" follows the arm fully.
	std::vector<uint8_t> ArmSkinnedModel()
	{
		mxCModelWriter writer = fixture::TwoNodeModel();
		// The loop needs a reference: the weights must reach the writer's own vertices, not
		// copies. Bone 1 belongs to node 1, the arm.
		for (mxSVertex& v : writer.GetMesh(0).GetVertices())
		{
			v.afWeights[0] = 1.0f;
			v.auBones[0] = 1;
		}
		return writer.Write();
	}
}

TEST_F(MeshDeviceTest, FewVertexShaderConstantsSkinOnTheCpuIntoTheVertexBuffer)
{
	MakeWindow(64, 64);
	ASSERT_TRUE(m_Core.GetD3D()->CreateDevice(0, 0));
	// The two values sit on either side of the limit: with 255 constants the CPU skins into the
	// vertex buffer, with 256 the buffer keeps the bind pose.
	for (uint32_t constants : {255u, 256u})
	{
		SCOPED_TRACE(constants);
		mxCModelManager models;
		models.Init(4);
		// Run before the model is created, so that the device objects the manager holds, such as
		// the vertex declaration, are there when the mesh makes its buffers.
		models.OnResetDevice();
		ASSERT_NE(models.GetVertexDecl(), nullptr);
		models.SetVertexShaderConstants(constants);
		const std::vector<uint8_t> bytes = ArmSkinnedModel();
		mxCModel* model = models.Create("skin.mfm", false, bytes.data(), uint32_t(bytes.size()));
		ASSERT_NE(model, nullptr);
		mxCMesh* mesh = model->GetMesh(0);
		ASSERT_NE(mesh->m_pVertexBuffer, nullptr);
		ASSERT_NE(mesh->m_pIndexBuffer, nullptr);
		ASSERT_NE(mesh->m_pMaterials[0].pEffect, nullptr);  // "cel.fx" is missing: the default effect
		model->m_pNodes[1].Transform.m_Local = fixture::Translation(0, 3, 0);
		model->Update(true, true);
		mxSVertex* vertices = mesh->LockVertexBuffer();
		ASSERT_NE(vertices, nullptr);
		// Read while the buffer is locked, because the pointer is valid only until the unlock. The
		// bone's offset of -1 and the arm's new height of 3 give 2, added to a floor vertex at
		// height 0.
		const float y = vertices[0].vPosition.y;
		mesh->UnlockVertexBuffer();
		// The arm moved two units up from its bind pose.
		EXPECT_FLOAT_EQ(y, constants > 255 ? 0.0f : 2.0f);
		EXPECT_EQ(mesh->m_pVertices[0].vPosition.y, 0.0f);  // the bind-pose data stays as loaded
		// The model goes before the manager lets go of its device objects, and Shutdown comes
		// last. Each pass of the loop starts with a new manager, so nothing carries over from the
		// other constant count.
		models.Destroy(model);
		models.OnLostDevice();
		models.Shutdown();
	}
}
