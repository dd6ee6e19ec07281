// ModelContentTests.cpp -- the game's 3D content as built: every named file loads, skeletons, skins, the floor's reach, pictures that tile, colours as lit, repeatable builds.
#include "engine/mxCAnimation.h"
#include "engine/mxCAnimationManager.h"
#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCollisionQuery.h"
#include "engine/mxCD3D.h"
#include "engine/mxCFileSystem.h"
#include "engine/mxCImage.h"
#include "engine/mxCInterpolator.h"
#include "engine/mxCLight.h"
#include "engine/mxCLightManager.h"
#include "engine/mxCMatrix.h"
#include "engine/mxCMesh.h"
#include "engine/mxCModel.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCWorld.h"
#include "engine/mxCTextureManager.h"
#include "engine/mxCWorldManager.h"
#include "platform/GraphicsDevice.h"
#include "tests/EngineGraphicsTestSupport.h"
#include "tests/TestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	const fs::path kGameData = fs::path(FLOEBRAWL_GAME_DIR) / "data";
	const std::string kMeshgen = std::string(FLOEBRAWL_BINARY_DIR) + "/tools/meshgen";
	const std::string kSources = std::string(FLOEBRAWL_SOURCE_DIR) + "/content/models";

	const char* const kGlobalAnimations[] = {"idle", "walk", "kick", "idle_egg", "walk_egg", "air", "loss"};
	const char* const kProps[] = {"models/egg.mfm", "models/nest.mfm", "models/fish.mfm", "models/skydome.mfm",
	                              "models/water.mfm"};
	const char* const kFishAnimations[] = {"animations/fish_swim.mfa", "animations/fish_sprattel_negativ.mfa",
	                                       "animations/fish_sprattel_positiv.mfa"};

	struct SCharacter
	{
		std::string sName, sSource;
	};

	// The characters as the game reads them from data/players.xml.
	std::vector<SCharacter> Characters(std::string* baseDirectory = nullptr)
	{
		const std::string xml = test::ReadText(kGameData / "players.xml");
		std::smatch m;
		if (baseDirectory && std::regex_search(xml, m, std::regex("basedirectory=\"([^\"]*)\"")))
			*baseDirectory = m[1];
		std::vector<SCharacter> out;
		const std::regex entry("<player name=\"([^\"]*)\" source=\"([^\"]*)\"");
		for (auto it = std::sregex_iterator(xml.begin(), xml.end(), entry); it != std::sregex_iterator(); ++it)
			out.push_back({(*it)[1], (*it)[2]});
		return out;
	}

	// A picture as the engine decodes it, R, G, B per texel, rows top-down.
	struct SPicture
	{
		uint32_t             uWidth = 0, uHeight = 0;
		std::vector<uint8_t> Rgb;
		const uint8_t* At(uint32_t x, uint32_t y) const { return &Rgb[(size_t(y) * uWidth + x) * 3]; }
	};

	bool LoadPicture(mxCFileSystem& fs, const std::string& name, SPicture& out)
	{
		uint32_t size = 0;
		uint8_t* data = fs.FileLoad(name.c_str(), &size);
		if (!data)
			return false;
		mxCImage image;
		const bool ok = image.Load(data, size);
		std::free(data);
		if (!ok || image.GetStorage() != mxCImage::EStorage::BGRA8)
			return false;
		const mxCImage::SLevel& level = image.GetLevel(0, 0);
		out.uWidth = level.uWidth;
		out.uHeight = level.uHeight;
		out.Rgb.clear();
		for (size_t i = 0; i + 3 < level.Bytes.size(); i += 4)
			out.Rgb.insert(out.Rgb.end(), {level.Bytes[i + 2], level.Bytes[i + 1], level.Bytes[i]});
		return true;
	}

	// The largest colour step between neighbouring columns inside the picture, and the step
	// across its seam (last column back to the first), the sum over rows of the largest
	// channel difference.
	void ColumnSteps(const SPicture& p, float& inside, float& seam)
	{
		auto step = [&](uint32_t a, uint32_t b) {
			float sum = 0;
			for (uint32_t y = 0; y < p.uHeight; ++y)
			{
				int d = 0;
				for (int c = 0; c < 3; ++c)
					d = std::max(d, std::abs(int(p.At(a, y)[c]) - int(p.At(b, y)[c])));
				sum += float(d);
			}
			return sum / float(p.uHeight);
		};
		inside = 0;
		for (uint32_t x = 0; x + 1 < p.uWidth; ++x)
			inside = std::max(inside, step(x, x + 1));
		seam = step(p.uWidth - 1, 0);
	}

	SPicture Transposed(const SPicture& p)
	{
		SPicture t;
		t.uWidth = p.uHeight;
		t.uHeight = p.uWidth;
		t.Rgb.resize(p.Rgb.size());
		for (uint32_t y = 0; y < p.uHeight; ++y)
			for (uint32_t x = 0; x < p.uWidth; ++x)
				std::memcpy(&t.Rgb[(size_t(x) * t.uWidth + y) * 3], p.At(x, y), 3);
		return t;
	}

	// CIE L*a*b* of an sRGB colour (D65), for distances that follow what the eye sees.
	std::array<double, 3> Lab(const uint8_t* rgb)
	{
		double c[3];
		for (int i = 0; i < 3; ++i)
		{
			const double v = rgb[i] / 255.0;
			c[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
		}
		const double x = (0.4124 * c[0] + 0.3576 * c[1] + 0.1805 * c[2]) / 0.95047;
		const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
		const double z = (0.0193 * c[0] + 0.1192 * c[1] + 0.9505 * c[2]) / 1.08883;
		auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
		return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
	}

	double ColourDistance(const uint8_t* a, const uint8_t* b)
	{
		const std::array<double, 3> p = Lab(a), q = Lab(b);
		return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
	}

	// The median of each channel over a rectangle of RGB or RGBA texels.
	std::array<uint8_t, 3> Median(const uint8_t* pixels, uint32_t stride, uint32_t channels, uint32_t x0, uint32_t y0,
	                              uint32_t x1, uint32_t y1)
	{
		std::array<uint8_t, 3> out{};
		for (uint32_t c = 0; c < 3; ++c)
		{
			std::vector<uint8_t> v;
			for (uint32_t y = y0; y < y1; ++y)
				for (uint32_t x = x0; x < x1; ++x)
					v.push_back(pixels[(size_t(y) * stride + x) * channels + c]);
			std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
			out[c] = v[v.size() / 2];
		}
		return out;
	}

	// The engine's content managers over the installed game's data folder, as the game sees it.
	class ModelContentTest : public test::EngineTest
	{
	protected:
		void SetUp() override
		{
			fs::create_directory_symlink(kGameData, "data");
			m_Fs.Init();
			m_Models.Init(16);
			m_Models.SetFileSystem(&m_Fs);
			m_Animations.Init(16);
			m_Animations.SetFileSystem(&m_Fs);
			m_Worlds.Init(4);
			m_Worlds.SetFileSystem(&m_Fs);
		}
		void TearDown() override
		{
			m_Worlds.Shutdown();
			m_Animations.Shutdown();
			m_Models.Shutdown();
			m_Fs.Shutdown();
		}
		static std::string Errors() { return test::Exists("mxError.txt") ? test::ReadText("mxError.txt") : ""; }

		// A material's texture name resolved the way the texture manager does: without its
		// three-letter extension, over the search paths, .dds then .tga, .png, .bmp.
		bool TextureExists(const std::string& name, const std::vector<std::string>& paths)
		{
			if (name.empty())
				return true;
			std::string base = name;
			if (base.size() >= 4 && base[base.size() - 4] == '.')
				base.resize(base.size() - 4);
			for (const std::string& p : paths)
				for (const char* ext : {".dds", ".tga", ".png", ".bmp"})
					if (m_Fs.FileExists((p + "/" + base + ext).c_str()))
						return true;
			return false;
		}
		void ExpectTexturesFound(mxCModel* model, const std::vector<std::string>& paths)
		{
			for (uint32_t i = 0; i < model->GetMeshCount(); ++i)
			{
				const mxCMesh* mesh = model->GetMesh(i);
				for (uint32_t k = 0; k < mesh->m_uMaterialCount; ++k)
					for (int slot : {mxMAT_COLORMAP, mxMAT_NORMALMAP, mxMAT_SPECULARMAP})
						EXPECT_TRUE(TextureExists(mesh->m_pMaterials[k].aszNames[slot], paths))
						    << model->GetName() << ": " << mesh->m_pMaterials[k].aszNames[slot];
			}
		}

		mxCFileSystem       m_Fs;
		mxCModelManager     m_Models;
		mxCAnimationManager m_Animations;
		mxCWorldManager     m_Worlds;
	};

	const std::vector<std::string> kGamePaths = {"textures", "models/textures", "worlds/textures"};

	TEST_F(ModelContentTest, EveryFileTheGameNamesLoadsWithoutAnError)
	{
		std::string base;
		const std::vector<SCharacter> characters = Characters(&base);
		ASSERT_EQ(characters.size(), 8u) << "the character select shows eight";
		EXPECT_EQ(base, "players/");
		for (const char* name : kGlobalAnimations)
		{
			mxCAnimation* a = m_Animations.Create((base + "global/" + name + ".mfa").c_str());
			EXPECT_NE(a, nullptr) << name;
		}
		for (const SCharacter& c : characters)
		{
			const std::string dir = base + c.sSource + "/";
			mxCModel* model = m_Models.Create((dir + "model.mfm").c_str());
			ASSERT_NE(model, nullptr) << c.sName;
			ExpectTexturesFound(model, {dir + "textures"});
			EXPECT_NE(m_Animations.Create((dir + "victory.mfa").c_str()), nullptr) << c.sName;
			// Portraits are asked for by a "./" path, which only a plain file answers.
			EXPECT_TRUE(m_Fs.FileExists(("./" + dir + "portrait.tga").c_str())) << c.sName;
		}
		for (const char* name : kProps)
		{
			mxCModel* model = m_Models.Create(name);
			ASSERT_NE(model, nullptr) << name;
			ExpectTexturesFound(model, kGamePaths);
		}
		for (const char* name : kFishAnimations)
			EXPECT_NE(m_Animations.Create(name), nullptr) << name;
		EXPECT_NE(m_Worlds.Create("worlds/world.mfw"), nullptr);
		EXPECT_NE(m_Worlds.Create("worlds/world_collision.mfw"), nullptr);
		for (int n = 1; n <= 4; ++n)
			for (const char* kind : {"diffuse", "specular"})
				EXPECT_TRUE(TextureExists("Pickup_rock" + std::to_string(n) + "_" + kind + ".dds", kGamePaths));
		EXPECT_TRUE(TextureExists("playermarker.tga", kGamePaths));
		for (const char* numbered : {"playermarker1.tga", "playermarker2.tga", "playermarker3.tga", "playermarker4.tga"})
			EXPECT_TRUE(TextureExists(numbered, kGamePaths)) << numbered;
		EXPECT_EQ(Errors(), "");
		// The models come out of the archives (deflated members), not from loose files.
		EXPECT_TRUE(fs::exists(kGameData / "floe.zip"));
		EXPECT_TRUE(fs::exists(kGameData / "players.zip"));
		EXPECT_FALSE(fs::exists(kGameData / "models" / "egg.mfm"));
		EXPECT_FALSE(fs::exists(kGameData / "players" / "global" / "idle.mfa"));
	}

	TEST_F(ModelContentTest, PenguinsShareOneSkeletonWithTheNodesTheGameLooksUp)
	{
		std::string base;
		uint32_t nodes = 0;
		for (const SCharacter& c : Characters(&base))
		{
			mxCModel* model = m_Models.Create((base + c.sSource + "/model.mfm").c_str());
			ASSERT_NE(model, nullptr);
			for (const char* node : {"R_Hand", "R_LegNub", "L_LegNub"})
				EXPECT_NE(model->GetHierarchyIDFromName(node), mxCModel::kNotFound) << c.sName << " " << node;
			if (nodes == 0)
				nodes = model->GetNodeCount();
			EXPECT_EQ(model->GetNodeCount(), nodes) << c.sName;

			// One smooth skinned body: enough triangles, full vertex frames, weights summing to 1.
			ASSERT_EQ(model->GetMeshCount(), 1u);
			const mxCMesh* mesh = model->GetMesh(0);
			EXPECT_GE(mesh->m_uFaceCount, 1500u) << c.sName;
			EXPECT_TRUE(mesh->IsSkinned());
			for (uint32_t v = 0; v < mesh->m_uVertexCount; ++v)
			{
				const mxSVertex& x = mesh->m_pVertices[v];
				const float sum = x.afWeights[0] + x.afWeights[1] + x.afWeights[2] + x.afWeights[3];
				ASSERT_NEAR(sum, 1.0f, 1e-5f) << c.sName << " vertex " << v;
				ASSERT_GT(x.afWeights[0], 0.0f);
				for (int k = 0; k < 4; ++k)
					ASSERT_LT(x.auBones[k], model->GetBoneCount());
				ASSERT_NEAR(x.vNormal.Length(), 1.0f, 1e-3f);
				ASSERT_NEAR(x.vTangent.Length(), 1.0f, 1e-3f);
				ASSERT_NEAR(x.vNormal.Dot(x.vTangent), 0.0f, 1e-3f);
			}
			// Colour, normal and specular maps; the game swaps slots 0 and 6 for the stone skin.
			const mxSMaterial& m = mesh->m_pMaterials[0];
			EXPECT_STRNE(m.aszNames[mxMAT_COLORMAP], "");
			EXPECT_STRNE(m.aszNames[mxMAT_NORMALMAP], "");
			EXPECT_STRNE(m.aszNames[mxMAT_SPECULARMAP], "");
		}
		// Every animation a penguin plays drives exactly its nodes, by name and in order.
		mxCModel* pip = m_Models.Create((base + Characters()[0].sSource + "/model.mfm").c_str());
		std::vector<std::string> files;
		for (const char* name : kGlobalAnimations)
			files.push_back(base + "global/" + name + ".mfa");
		for (const SCharacter& c : Characters())
			files.push_back(base + c.sSource + "/victory.mfa");
		for (const std::string& file : files)
		{
			mxCAnimation* a = m_Animations.Create(file.c_str());
			ASSERT_NE(a, nullptr) << file;
			ASSERT_EQ(a->GetObjectCount(), pip->GetNodeCount()) << file;
			for (uint32_t o = 0; o < a->GetObjectCount(); ++o)
				EXPECT_STREQ(a->GetTrackName(o), pip->GetNode(o)->szName) << file;
		}
		EXPECT_EQ(Errors(), "");
	}

	TEST_F(ModelContentTest, AnimationsRunAtTwentyFourFramesAndLoopsCloseOnTheirFirstFrame)
	{
		struct SCase
		{
			const char* name;
			float       seconds;
			bool        loops;
		};
		const SCase cases[] = {{"idle", 2.0f, true},     {"walk", 0.5f, true}, {"kick", 0.5f, false},
		                       {"idle_egg", 2.0f, true}, {"walk_egg", 0.5f, true}, {"air", 0.5f, true},
		                       {"loss", 2.5f, true}};
		for (const SCase& c : cases)
		{
			mxCAnimation* a = m_Animations.Create((std::string("players/global/") + c.name + ".mfa").c_str());
			ASSERT_NE(a, nullptr) << c.name;
			EXPECT_EQ(a->GetFrameCount(), uint32_t(std::lround(c.seconds * 24)) + 1) << c.name;
			EXPECT_NEAR(a->GetDuration(), c.seconds, 1e-4f) << c.name;
			// A loop's last frame is its first (the interpolator blends the last towards frame 0);
			// the kick ends where it began, so the idle can take over.
			for (uint32_t o = 0; o < a->GetObjectCount(); ++o)
				for (int e = 0; e < 16; ++e)
					ASSERT_NEAR(a->GetFrame(o, 0).Data()[e], a->GetFrame(o, a->GetFrameCount() - 1).Data()[e], 1e-4f)
					    << c.name << " object " << o;
		}
	}

	TEST_F(ModelContentTest, CarriedEggStandsUprightInFrontOfTheRightFlipper)
	{
		mxCModel* pip = m_Models.Create(("players/" + Characters()[0].sSource + "/model.mfm").c_str());
		ASSERT_NE(pip, nullptr);
		const uint32_t hand = pip->GetHierarchyIDFromName("R_Hand");
		for (const char* name : {"players/global/idle_egg.mfa", "players/global/walk_egg.mfa"})
		{
			mxCAnimation* anim = m_Animations.Create(name);
			ASSERT_NE(anim, nullptr);
			mxCInterpolator play;
			ASSERT_TRUE(play.Init(anim, 0, anim->GetObjectCount() - 1));
			for (float t : {0.0f, 0.1f, 0.3f, 0.45f})
			{
				play.SetTime(t, true, false);
				pip->SetAnimationMatrices(play);
				pip->Update(true, false);
				// How the game hangs the egg from the hand: Rz(200), then Rx(−20), each pre-multiplied.
				mxCMatrix egg = mxCMatrix::Identity();
				egg.RotationZ(200, mxECombine::PreMultiply);
				egg.RotationX(-20, mxECombine::PreMultiply);
				egg.PostMultiply(pip->GetNode(hand)->Transform.m_World);
				const mxCVector3 up = egg.GetRow(1), at = egg.GetTranslation();
				EXPECT_GT(up.y / up.Length(), std::cos(35.0f * 0.017453292f)) << name << " at " << t;
				EXPECT_GT(at.z, 0.25f) << "in front of the belly";
				EXPECT_LT(at.x, 0.0f) << "on the penguin's right";
				EXPECT_GT(at.y, 0.3f);
			}
			play.Shutdown();
		}
	}

	TEST_F(ModelContentTest, NestBonesStackTwelveEggsBottomLayerFirst)
	{
		mxCModel* nest = m_Models.Create("models/nest.mfm");
		ASSERT_NE(nest, nullptr);
		ASSERT_GE(nest->GetBoneCount(), 12u);
		std::vector<mxCVector3> at;
		for (uint32_t i = 0; i < 12; ++i)
			at.push_back(nest->GetNode(nest->m_pBones[i].uNode)->Transform.m_World.GetTranslation());
		for (uint32_t i = 0; i < 12; ++i)
		{
			EXPECT_LT(std::hypot(at[i].x, at[i].z), 0.9f) << "egg " << i + 1 << " lies inside the nest";
			EXPECT_GT(at[i].y, 0.0f);
			if (i > 0)
			{
				EXPECT_GE(at[i].y, at[i - 1].y - 0.05f) << "eggs fill the pile from the bottom";
			}
			for (uint32_t j = 0; j < i; ++j)
			{
				const mxCVector3 d(at[i].x - at[j].x, at[i].y - at[j].y, at[i].z - at[j].z);
				EXPECT_GT(d.Length(), 0.2f) << "eggs " << j + 1 << " and " << i + 1 << " overlap";
			}
		}
	}

	TEST_F(ModelContentTest, PropsHaveTheMeshesAndMaterialsTheGameUses)
	{
		mxCModel* sky = m_Models.Create("models/skydome.mfm");
		ASSERT_NE(sky, nullptr);
		EXPECT_EQ(sky->GetMeshCount(), 2u) << "the sky with its clouds (scrolled) and the horizon band";
		mxCModel* water = m_Models.Create("models/water.mfm");
		ASSERT_NE(water, nullptr);
		EXPECT_STRNE(water->GetMesh(0)->m_pMaterials[0].aszNames[mxMAT_NORMALMAP], "");
		mxCModel* fish = m_Models.Create("models/fish.mfm");
		ASSERT_NE(fish, nullptr);
		for (const char* name : kFishAnimations)
		{
			mxCAnimation* a = m_Animations.Create(name);
			ASSERT_NE(a, nullptr);
			EXPECT_EQ(a->GetObjectCount(), fish->GetNodeCount()) << name;
		}
		mxCModel* egg = m_Models.Create("models/egg.mfm");
		ASSERT_NE(egg, nullptr);
		// A loose egg lies on its side with its centre 0.25 above the ice.
		EXPECT_NEAR(egg->GetMesh(0)->m_Box.m_vMax.x, 0.25f, 0.01f);
		EXPECT_EQ(Errors(), "");
	}

	// The sky scrolls along u and the water repeats its normal map fifty times in two
	// layers: a seam would sweep across the sky or tile the sea with lines.
	TEST_F(ModelContentTest, SkyAndWaterPicturesRepeatWithoutASeam)
	{
		// The pictures the game scrolls: the colour map of the dome's first material and the
		// normal map of the water's.
		mxCModel* dome = m_Models.Create("models/skydome.mfm");
		mxCModel* sea = m_Models.Create("models/water.mfm");
		ASSERT_TRUE(dome && sea);
		const std::string skyName = dome->GetMesh(0)->m_pMaterials[0].aszNames[mxMAT_COLORMAP];
		const std::string waterName = sea->GetMesh(0)->m_pMaterials[0].aszNames[mxMAT_NORMALMAP];
		SPicture sky, water;
		ASSERT_TRUE(LoadPicture(m_Fs, "models/textures/" + skyName, sky)) << skyName;
		ASSERT_TRUE(LoadPicture(m_Fs, "models/textures/" + waterName, water)) << waterName;
		float inside = 0, seam = 0;
		ColumnSteps(sky, inside, seam);
		EXPECT_LE(seam, inside + 0.5f) << "the sky's last column does not lead back into its first";
		// Overhead at the top of the picture, the horizon at the bottom.
		const uint8_t zenith[3] = {0x3E, 0x8E, 0xDB}, horizon[3] = {0x9B, 0xD2, 0xFF};
		const std::array<uint8_t, 3> top = Median(sky.Rgb.data(), sky.uWidth, 3, 0, 0, sky.uWidth, 1);
		const std::array<uint8_t, 3> bottom = Median(sky.Rgb.data(), sky.uWidth, 3, 0, sky.uHeight - 1, sky.uWidth, sky.uHeight);
		EXPECT_LT(ColourDistance(top.data(), zenith), 6.0);
		EXPECT_LT(ColourDistance(bottom.data(), horizon), 6.0);
		// Clouds: somewhere between the two the picture is much lighter than the air around it.
		uint32_t cloudy = 0;
		for (uint32_t y = sky.uHeight / 4; y < sky.uHeight * 3 / 4; ++y)
		{
			const uint8_t air = Median(sky.Rgb.data(), sky.uWidth, 3, 0, y, sky.uWidth, y + 1)[0];
			for (uint32_t x = 0; x < sky.uWidth; ++x)
				cloudy += sky.At(x, y)[0] > air + 40;
		}
		EXPECT_GT(cloudy, sky.uWidth * sky.uHeight / 40) << "no clouds";

		for (const SPicture& p : {water, Transposed(water)})
		{
			ColumnSteps(p, inside, seam);
			EXPECT_LE(seam, inside + 0.5f) << "the water's normal map has a seam";
		}
		uint32_t bad = 0;
		for (uint32_t y = 0; y < water.uHeight; ++y)
			for (uint32_t x = 0; x < water.uWidth; ++x)
			{
				double n[3], l = 0;
				for (int c = 0; c < 3; ++c)
				{
					n[c] = water.At(x, y)[c] / 127.5 - 1.0;
					l += n[c] * n[c];
				}
				bad += std::fabs(std::sqrt(l) - 1.0) > 0.02 || n[2] <= 0.0;
			}
		EXPECT_EQ(bad, 0u) << "texels of the water's normal map that are no unit normal facing out of the surface";
	}

	// From above every character reads by its back: that colour must not be taken for a
	// player's marker colour, for the ice it walks on, or for another character.
	TEST_F(ModelContentTest, CharacterBacksStayClearOfPlayerColoursTheIceAndEachOther)
	{
		const uint8_t players[4][3] = {{0xFF, 0, 0}, {0, 0, 0xFF}, {0xFF, 0xFF, 0}, {0, 0xFF, 0}};
		const uint8_t ice[3] = {0xC6, 0xE7, 0xFF};  // the floe as the lit game shows it
		std::string base;
		std::vector<std::pair<std::string, std::array<uint8_t, 3>>> backs;
		for (const SCharacter& c : Characters(&base))
		{
			SPicture atlas;
			ASSERT_TRUE(LoadPicture(m_Fs, base + c.sSource + "/textures/" + c.sSource + "_diffuse.tga", atlas)) << c.sName;
			// The back lies along u = 0 of the body's part of the atlas, the middle of it here.
			backs.push_back({c.sName, Median(atlas.Rgb.data(), atlas.uWidth, 3, 0, atlas.uHeight * 3 / 16, atlas.uWidth / 32,
			                                 atlas.uHeight * 6 / 16)});
		}
		ASSERT_EQ(backs.size(), 8u);
		for (size_t i = 0; i < backs.size(); ++i)
		{
			const uint8_t* back = backs[i].second.data();
			for (const auto& player : players)
				EXPECT_GE(ColourDistance(back, player), 60.0) << backs[i].first << " leans to a player colour";
			EXPECT_GE(ColourDistance(back, ice), 25.0) << backs[i].first << " melts into the ice";
			for (size_t j = i + 1; j < backs.size(); ++j)
				EXPECT_GE(ColourDistance(back, backs[j].second.data()), 18.0) << backs[i].first << " and " << backs[j].first;
		}
	}

	// Every face of the content must be drawn from where its vertex normals point (outside
	// for a penguin or an egg, inside for the sky dome), or the device culls it there and
	// the back of the far side shows through. The device draws what runs clockwise on the
	// screen; the cameras mirror x, so that is the side the engine's face normal of the
	// corners in file order, (p1 − p2) × (p0 − p1), points to.
	TEST_F(ModelContentTest, FacesAreDrawnFromWhereTheirNormalsPoint)
	{
		auto check = [](const mxCMesh& mesh, const std::string& what) {
			uint32_t wrong = 0;
			for (uint32_t f = 0; f < mesh.m_uFaceCount; ++f)
			{
				const mxSVertex* v[3];
				for (int k = 0; k < 3; ++k)
					v[k] = &mesh.m_pVertices[mesh.m_pFaces[f].auIndex[k]];
				const mxCVector3 n = mxCross(v[1]->vPosition - v[2]->vPosition, v[0]->vPosition - v[1]->vPosition);
				const mxCVector3 normals = v[0]->vNormal + v[1]->vNormal + v[2]->vNormal;
				// Slivers far below a pixel have no side worth the name (rounding decides it).
				wrong += n.Length() > 1e-6f && n.Dot(normals) < 0.0f;
			}
			EXPECT_EQ(wrong, 0u) << what << ": " << wrong << " of " << mesh.m_uFaceCount << " faces turned away";
		};
		std::string base;
		std::vector<std::string> models;
		for (const SCharacter& c : Characters(&base))
			models.push_back(base + c.sSource + "/model.mfm");
		for (const char* name : kProps)
			models.push_back(name);
		for (const std::string& name : models)
		{
			mxCModel* model = m_Models.Create(name.c_str());
			ASSERT_NE(model, nullptr) << name;
			for (uint32_t m = 0; m < model->GetMeshCount(); ++m)
				check(*model->GetMesh(m), name + " " + model->GetMesh(m)->m_szName);
		}
		for (const char* name : {"worlds/world.mfw", "worlds/world_collision.mfw"})
		{
			mxCWorld* world = m_Worlds.Create(name);
			ASSERT_NE(world, nullptr) << name;
			for (uint32_t z = 0; z < world->GetZoneCount(); ++z)
				for (uint32_t m = 0; m < world->GetZone(z)->uMeshCount; ++m)
					check(world->GetZone(z)->pMeshes[m], std::string(name) + " " + world->GetZone(z)->pMeshes[m].m_szName);
		}
	}

	TEST_F(ModelContentTest, CollisionFloorReachesPastTheRespawnCircleAndStopsBeforeFifteenAndAHalf)
	{
		mxCWorld* floor = m_Worlds.Create("worlds/world_collision.mfw");
		ASSERT_NE(floor, nullptr);
		// The players' own query: straight down from y = 1, world meshes, split tree.
		auto hits = [&](float radius, float degrees) {
			const float a = degrees * 0.017453292f;
			mxCCollisionQuery q;
			q.m_uFlags = mxCCollisionQuery::kTestWorld;
			const mxSSegment s{{radius * std::sin(a), 1.0f, radius * std::cos(a)},
			                   {radius * std::sin(a), -100.0f, radius * std::cos(a)}};
			const bool hit = SegmentQuery(q, s, floor, true);
			EXPECT_TRUE(!hit || std::fabs(q.m_vHitPoint.y) < 1e-5f) << "the floor lies at y = 0";
			return hit;
		};
		for (int d = 0; d < 360; d += 2)
		{
			EXPECT_TRUE(hits(0.0f + d * 0.03f, float(d))) << "inside at " << d;
			EXPECT_TRUE(hits(12.6f, float(d))) << "at 12.6 units, " << d << " degrees";
			EXPECT_FALSE(hits(15.5f, float(d))) << "at 15.5 units, " << d << " degrees";
		}
		// The drawn world holds decoration but nothing that collides; the decoration keeps
		// clear of every start and respawn point, so no penguin appears inside a snow drift.
		const float kRespawnAngles[] = {0, 45, 90, 120, 135, 225, 240, 270, 315};
		mxCWorld* world = m_Worlds.Create("worlds/world.mfw");
		ASSERT_NE(world, nullptr);
		EXPECT_GE(world->GetZoneCount(), 4u);
		float lowest = 0;
		for (uint32_t z = 0; z < world->GetZoneCount(); ++z)
			for (uint32_t m = 0; m < world->GetZone(z)->uMeshCount; ++m)
			{
				const mxCMesh& mesh = world->GetZone(z)->pMeshes[m];
				EXPECT_EQ(mesh.m_uFlags & mxCMesh::kFlagCollision, 0u);
				if (std::string(world->GetZone(z)->szName) == "sea_bed")
				{
					// Under the water and the lip's foot everywhere, from under the floe to far out.
					float reach = 0;
					for (uint32_t v = 0; v < mesh.m_uVertexCount; ++v)
					{
						const mxCVector3& p = mesh.m_pVertices[v].vPosition;
						ASSERT_LT(p.y, -3.0f) << "sea bed above the lip's foot";
						reach = std::max(reach, std::hypot(p.x, p.z));
					}
					EXPECT_GT(reach, 300.0f);
					continue;
				}
				// Materials after the floor (0) and the lip (1) are snow drifts and ice blocks.
				const uint32_t firstDecoration =
				    mesh.m_uMaterialCount > 2 ? mesh.m_pMaterials[2].uFirstVertex : mesh.m_uVertexCount;
				// The floor (material 0) is flat at y = 0; the lip (material 1) goes under the water.
				for (uint32_t v = 0; v < mesh.m_pMaterials[0].uVertexCount; ++v)
					ASSERT_EQ(mesh.m_pVertices[v].vPosition.y, 0.0f) << mesh.m_szName;
				for (uint32_t v = 0; v < mesh.m_uVertexCount; ++v)
					lowest = std::min(lowest, mesh.m_pVertices[v].vPosition.y);
				for (uint32_t v = firstDecoration; v < mesh.m_uVertexCount; ++v)
					for (float a : kRespawnAngles)
					{
						const mxCVector3& p = mesh.m_pVertices[v].vPosition;
						const float dx = p.x - 12.5f * std::sin(a * 0.017453292f), dz = p.z - 12.5f * std::cos(a * 0.017453292f);
						ASSERT_GT(std::hypot(dx, dz), 0.6f) << mesh.m_szName << " near the respawn point at " << a;
					}
			}
		EXPECT_LT(lowest, -2.25f) << "the lip reaches below the water line";
	}

	// The floe drawn by the real device as a round lights it: the ambient light at 0x3F and
	// the sun at 0x90 from (-8, 64, 16), through the engine's own light passes (the same
	// shading terms the game's effect adds up in one pass), seen from the game camera's angle.
	class LitFloeTest : public gfxtest::EngineGraphicsTest
	{
	protected:
		void SetUp() override
		{
			fs::create_directory_symlink(kGameData, "data");
			EngineGraphicsTest::SetUp();
			MakeWindow(160, 120);
			m_Core.SetVSync(false);
			ASSERT_TRUE(m_Core.GetD3D()->CreateDevice(0, 0));
		}
	};

	TEST_F(LitFloeTest, IceShowsInThePaletteOfTheDirectionNote)
	{
		m_Core.GetTextureManager()->SetPath("textures/;models/textures/;worlds/textures/");
		mxCWorld* world = m_Core.GetWorldManager()->Create("worlds/world.mfw");
		ASSERT_NE(world, nullptr);
		mxCLightManager* lights = m_Core.GetLightManager();
		mxCLight* ambient = lights->Create("ambient", mxCLight::TYPE_AMBIENT, 0x3FFFFFFF, 1.0f, 90.0f);
		mxCLight* sun = lights->Create("sun", mxCLight::TYPE_DIRECTIONAL, 0x90FFFFFF, 1.0f, 90.0f);
		ASSERT_TRUE(ambient && sun);
		mxCVector3 d(8.0f, -64.0f, -16.0f);
		d = d * (1.0f / d.Length());
		const mxCVector3 right = mxCross(mxCVector3(0, 1, 0), d);
		mxCMatrix& m = sun->m_Transform.m_Local;
		m.SetRow(0, right);
		m.SetRow(1, mxCross(d, right));
		m.SetRow(2, d);
		m.Orthonormalize();
		sun->UpdateTransform();
		ambient->UpdateTransform();

		mxCCamera* camera =
		    m_Core.GetCameraManager()->Create("game", 0, 0, 160, 120, 73.74f, 160.0f / 120.0f, 0.1f, 512.0f,
		                                      mxCCamera::PROJECTION_PERSPECTIVE);
		ASSERT_NE(camera, nullptr);
		// High over the floe's near side, pitched down as in a round, the centre in view.
		camera->m_Transform.m_Local.RotationXYZTranslation(62.5f, 0.0f, 0.0f, {0.0f, 30.0f, -15.6f});
		camera->Update();
		camera->UpdateFrustum();
		m_Core.GetCameraManager()->SetCurrentCamera(camera);
		ASSERT_TRUE(camera->BeginRender(gfx::ClearTarget | gfx::ClearZBuffer));
		world->PrepareRender(false);
		for (mxCLight* light : {ambient, sun})
		{
			lights->SetCurrentLight(light);
			for (const mxCRenderList* list : {&world->GetOpaqueList(), &world->GetTransparentList()})
				for (uint32_t i = 0; i < list->GetCount(); ++i)
					list->GetMesh(i)->Render();
		}
		lights->SetCurrentLight(nullptr);
		gfx::Device* device = m_Core.GetD3D()->GetDevice();
		std::vector<uint8_t> rgba;
		uint32_t w = 0, h = 0;
		ASSERT_TRUE(device->ReadPixels(device->GetBackBuffer(), rgba, w, h));
		camera->EndRender();
		ASSERT_EQ(w, 160u);
		ASSERT_EQ(h, 120u);

		// Ice from #A9D6F5 to #DDEFFF, a little room for the sun's sheen and the grain.
		const std::array<uint8_t, 3> ice = Median(rgba.data(), w, 4, 50, 35, 110, 85);
		char seen[16];
		std::snprintf(seen, sizeof seen, "#%02X%02X%02X", ice[0], ice[1], ice[2]);
		EXPECT_GE(ice[0], 0xA9 - 10) << seen;
		EXPECT_LE(ice[0], 0xDD + 10) << seen;
		EXPECT_GE(ice[1], 0xD6 - 10) << seen;
		EXPECT_LE(ice[1], 0xEF + 10) << seen;
		EXPECT_GE(ice[2], 0xF5 - 10) << seen;
		m_Core.GetCameraManager()->Destroy(camera);
		lights->Destroy(sun);
		lights->Destroy(ambient);
		m_Core.GetWorldManager()->Destroy(world);
	}

	// A mistake in a source stops the build with the file and line, instead of making
	// content that is quietly wrong.
	TEST(ModelContentBuild, BadSourceLinesFailWithTheirPlace)
	{
		struct SCase
		{
			const char* file;
			const char* text;
			const char* expected;
		};
		const SCase cases[] = {
		    {"characters.txt", "character x\n\tname X\n\taccessory cape 111111 222222\n\tdance d.pose\n",
		     "characters.txt:3: unknown accessory cape"},
		    {"characters.txt", "character x\n\tname X\n\tback 12345\n", "characters.txt:3: expected a colour RRGGBB"},
		    {"skeleton.txt", "node Root - 0 0 0\nnode Arm Shoulder 1 0 0\n", "skeleton.txt:2: parent Shoulder"},
		};
		for (const SCase& c : cases)
		{
			test::ScopedTempDir dir;
			fs::copy_file(kSources + "/skeleton.txt", "skeleton.txt");
			fs::copy_file(kSources + "/characters.txt", "characters.txt");
			test::WriteText(c.file, c.text);
			const std::string cmd = kMeshgen + " players . players.xml 2> errors.txt";
			EXPECT_NE(std::system(cmd.c_str()), 0) << c.file;
			EXPECT_NE(test::ReadText("errors.txt").find(c.expected), std::string::npos) << test::ReadText("errors.txt");
		}
	}

	// Content is made at build time: the same sources must give the same bytes every time.
	TEST(ModelContentBuild, ToolWritesTheSameBytesTwice)
	{
		test::ScopedTempDir dir;
		for (const char* run : {"a", "b"})
		{
			const std::string r = run;
			const std::string cmd = kMeshgen + " character " + kSources + " duchess " + r + "/archive " + r + "/plain && " +
			                        kMeshgen + " pack " + r + "/players.zip " + r + "/archive && " + kMeshgen + " props " +
			                        kSources + " " + r + "/floe && " + kMeshgen + " world " + kSources + " " + r + "/floe";
			ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
		}
		for (const char* made : {"floe/models/skydome.mfm", "floe/models/textures/sky_diffuse.tga",
		                         "floe/models/textures/water_normal.tga", "floe/worlds/world.mfw",
		                         "floe/worlds/textures/sea_bed_diffuse.tga", "floe/worlds/textures/floe_ice_diffuse.tga"})
			EXPECT_TRUE(fs::exists(fs::path("a") / made)) << made;
		size_t files = 0;
		for (const auto& e : fs::recursive_directory_iterator("a"))
		{
			if (!e.is_regular_file())
				continue;
			const fs::path other = fs::path("b") / fs::relative(e.path(), "a");
			ASSERT_TRUE(fs::exists(other)) << other;
			EXPECT_EQ(test::ReadBytes(e.path()), test::ReadBytes(other)) << e.path();
			++files;
		}
		EXPECT_GT(files, 7u) << "a character's model, victory animation, three textures, portrait and archive, then the props and the world";
	}
}
