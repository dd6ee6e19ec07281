// TextureManagerTests.cpp -- textures by name through the search paths, the built-ins as fallback, clamping, mipmaps,
// alpha and the texts.
#include "engine/mxCD3D.h"
#include "engine/mxCTextureManager.h"
#include "tests/ScreenTestSupport.h"

#include <stb_image_write.h>

#include <filesystem>
#include <string>

using screentest::Pixels;
using screentest::Solid;
using test::ReadText;
using test::WriteBytes;

namespace
{
	// Writes a 4x4 file of one colour through the encoder that kind picks; a kind other than tga,
	// dds or png ends up as BMP. The path needs a folder part, since its parent is created first.
	void WriteImage(const std::string& path, const char* kind, uint32_t argb)
	{
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		const Pixels px = Solid(4, 4, argb);
		std::string k = kind;
		if (k == "tga")
			WriteBytes(path, screentest::Tga(4, 4, px, false));
		else if (k == "dds")
			WriteBytes(path, screentest::Dds(4, 4, px, false));
		else
		{
			uint8_t rgb[4 * 4 * 3];
			for (int i = 0; i < 16; ++i)
			{
				// Each cast keeps the low 8 bits, so 0xFFFF00FF gives the bytes FF, 00, FF. The
				// alpha byte is dropped, as PNG and BMP are written with three channels.
				rgb[i * 3] = uint8_t(argb >> 16);
				rgb[i * 3 + 1] = uint8_t(argb >> 8);
				rgb[i * 3 + 2] = uint8_t(argb);
			}
			// The 12 is the row stride, 4 pixels of 3 bytes. A failing ASSERT here returns from
			// this helper only; the calling test is marked as failed but runs on.
			if (k == "png")
				ASSERT_TRUE(stbi_write_png(path.c_str(), 4, 4, 3, rgb, 12));
			else
				ASSERT_TRUE(stbi_write_bmp(path.c_str(), 4, 4, 3, rgb));
		}
	}

	// What the device holds for a texture, after any clamping and mipmap building.
	// mxCTexture::GetInfo, in contrast, tells what the source file said.
	struct STexInfo
	{
		gfx::ETextureType type;
		gfx::EFormat format;
		uint32_t width, height, depth, levels;
	};
} // namespace

class TextureManagerTest : public screentest::ScreenTest
{
protected:
	// The screen has to be open before anything is created, because the built-ins cannot be made
	// without a device. The three folders are searched in the order given here.
	void SetUp() override
	{
		ScreenTest::SetUp();
		OpenScreen(64, 64);
		m_pTextures = m_Core.GetTextureManager();
		ASSERT_NE(m_pTextures, nullptr);
		m_pTextures->SetPath("textures/;models/textures/;worlds/textures/");
		m_pDecl = Device()->CreateVertexDecl(gfx::kScreenVertex, 3);
	}

	STexInfo Info(const mxCTexture* t) const
	{
		STexInfo i{};
		Device()->GetTextureInfo(t->GetTexture(), i.type, i.format, i.width, i.height, i.depth, i.levels);
		return i;
	}

	// The texture drawn over the whole screen with the fixed-function stage, read at the centre.
	uint32_t DrawnColour(const mxCTexture* t)
	{
		// Mid grey is close to no colour expected in this file, so a draw that puts nothing on the
		// screen cannot pass for a right one.
		Clear(0xFF808080);
		gfx::Device* d = Device();
		d->SetTexture(0, t->GetTexture());
		d->SetVertexDecl(m_pDecl);
		gfxtest::SScreenVertex v[4];
		// Centred at 32,32 and 64 on each side, the quad covers the whole 64x64 screen, so the
		// centre pixel read back below lies well inside it.
		gfxtest::Quad(v, 32, 32, 64, 64, 0xFFFFFFFF);
		d->DrawPrimitiveUP(gfx::EPrimitive::TriangleStrip, 2, v, sizeof(v[0]));
		// Stage 0 is emptied again because callers destroy the texture soon after reading its
		// colour.
		d->SetTexture(0, nullptr);
		return ReadBack().At(32, 32);
	}

	mxCTextureManager* m_pTextures = nullptr;
	gfx::VertexDecl* m_pDecl = nullptr;
};

TEST_F(TextureManagerTest, FirstCreateMakesTheFiveBuiltinsInOrder)
{
	// Asking for one built-in makes all five, which is why the count below is 5 after a single
	// Create.
	mxCTexture* white = m_pTextures->Create("mx_embedded_white");
	ASSERT_NE(white, nullptr);
	EXPECT_EQ(white->m_iRefCount, 2); // the manager's own reference and ours
	EXPECT_EQ(m_pTextures->GetCount(), 5u);
	// The names are searched for as one unbroken string, so both their order and the absence of
	// other log lines between them are checked.
	const std::string log = ReadText("mxLog.txt");
	EXPECT_NE(log.find(" Creating texture: mx_embedded_black\n Creating texture: mx_embedded_cubeblack\n"
	                   " Creating texture: mx_embedded_darkgrey\n Creating texture: mx_embedded_lightblue\n"
	                   " Creating texture: mx_embedded_white\n"),
	          std::string::npos)
	    << log;

	struct SCase
	{
		const char* name;
		uint32_t colour;
	};
	const SCase cases[] = {
	    {"mx_embedded_black", 0xFF000000},
	    {"mx_embedded_darkgrey", 0xFF1F1F1F},
	    {"mx_embedded_lightblue", 0xFF7F7FFF},
	    {"mx_embedded_white", 0xFFFFFFFF},
	};
	for (const SCase& c : cases)
	{
		// The built-in exists by now, so this only adds a reference, and the Destroy at the end of
		// the loop gives it back. The manager's own reference keeps the texture alive.
		mxCTexture* t = m_pTextures->Create(c.name);
		ASSERT_NE(t, nullptr) << c.name;
		STexInfo i = Info(t);
		EXPECT_EQ(i.width, 2u) << c.name;
		EXPECT_FALSE(t->HasAlpha()) << c.name;
		EXPECT_TRUE(screentest::Near(DrawnColour(t), c.colour, 1)) << c.name << std::hex << " " << DrawnColour(t);
		m_pTextures->Destroy(t);
	}
	mxCTexture* cube = m_pTextures->Create("mx_embedded_cubeblack", mxCTextureManager::TYPE_CUBE);
	STexInfo i = Info(cube);
	EXPECT_EQ(i.type, gfx::ETextureType::Cube);
	EXPECT_EQ(i.width, 4u);
	// A full chain from 4x4 has the sizes 4, 2 and 1, so three levels.
	EXPECT_EQ(i.levels, 3u);
	EXPECT_EQ(cube->GetInfo().eFormat, uint32_t(IMAGE_FORMAT_DXT1));
	m_pTextures->Destroy(cube);
	m_pTextures->Destroy(white);
	EXPECT_FALSE(test::Exists("mxError.txt"));
}

// The search tries every extension in one folder before it moves on to the next folder. Each file
// in a case has its own colour, so the colour drawn tells which file was loaded.
TEST_F(TextureManagerTest, SearchGoesPathByPathThenExtensionByExtension)
{
	struct SFile
	{
		const char* path;
		const char* kind;
		uint32_t colour;
	};
	struct SCase
	{
		const char* what;
		std::vector<SFile> files;
		uint32_t expected;
	};
	const SCase cases[] = {
	    {"dds before tga",
	     {{"textures/hud/timer.tga", "tga", 0xFFFF0000}, {"textures/hud/timer.dds", "dds", 0xFF00FF00}},
	     0xFF00FF00},
	    {"tga before png",
	     {{"textures/hud/timer.png", "png", 0xFF0000FF}, {"textures/hud/timer.tga", "tga", 0xFFFF0000}},
	     0xFFFF0000},
	    {"png before bmp",
	     {{"textures/hud/timer.bmp", "bmp", 0xFFFFFF00}, {"textures/hud/timer.png", "png", 0xFF0000FF}},
	     0xFF0000FF},
	    {"bmp alone", {{"textures/hud/timer.bmp", "bmp", 0xFFFFFF00}}, 0xFFFFFF00},
	    {"first path wins over a better extension",
	     {{"models/textures/hud/timer.dds", "dds", 0xFF00FF00}, {"textures/hud/timer.bmp", "bmp", 0xFFFF00FF}},
	     0xFFFF00FF},
	    {"third path", {{"worlds/textures/hud/timer.png", "png", 0xFF00FFFF}}, 0xFF00FFFF},
	};
	for (const SCase& c : cases)
	{
		// Files of the case before must go: the timer.dds of the first case would otherwise win
		// over the timer.tga that the second one expects.
		std::filesystem::remove_all("textures");
		std::filesystem::remove_all("models");
		std::filesystem::remove_all("worlds");
		for (const SFile& f : c.files)
			WriteImage(f.path, f.kind, f.colour);
		// The extension is cut from the name and does not steer the search: the first case asks
		// for .tga and gets the .dds. Both spellings therefore reach one record, with two
		// references.
		mxCTexture* a = m_pTextures->Create("hud/timer.tga");
		mxCTexture* b = m_pTextures->Create("hud/timer");
		ASSERT_NE(a, nullptr) << c.what;
		EXPECT_EQ(a, b) << c.what;
		EXPECT_EQ(a->m_iRefCount, 2) << c.what;
		EXPECT_STREQ(a->GetName(), "hud/timer");
		EXPECT_TRUE(screentest::Near(DrawnColour(a), c.expected, 2)) << c.what << std::hex << " " << DrawnColour(a);
		// Destroy takes the pointer by reference and sets it to null. The copy in b stays usable
		// because it holds the second reference.
		m_pTextures->Destroy(a);
		EXPECT_EQ(a, nullptr);
		EXPECT_EQ(b->m_iRefCount, 1);
		// This was the last reference, so the name leaves the registry. The next case then has to
		// load from disk and cannot be handed this texture again.
		m_pTextures->Destroy(b);
		EXPECT_EQ(m_pTextures->GetRegistry().Find("hud/timer"), nullptr) << c.what;
	}
	EXPECT_NE(ReadText("mxLog.txt").find(" Destroying texture: hud/timer\n"), std::string::npos);
	EXPECT_FALSE(test::Exists("mxError.txt"));
}

TEST_F(TextureManagerTest, MissingOrBrokenTexturesBecomeTheBlackBuiltin)
{
	mxCTexture* black = m_pTextures->Create(""); // also makes the built-ins
	ASSERT_NE(black, nullptr);
	EXPECT_STREQ(black->GetName(), "mx_embedded_black");
	EXPECT_EQ(black->m_iRefCount, 2);

	// The fallback is a counted reference to the black built-in, not a new record under the
	// missing name. Its count goes from 2 to 3 here and to 4 with the broken file, and each one
	// has to be destroyed.
	mxCTexture* missing = m_pTextures->Create("nothere.tga");
	EXPECT_EQ(missing, black);
	EXPECT_EQ(black->m_iRefCount, 3);
	EXPECT_EQ(m_pTextures->GetRegistry().Find("nothere"), nullptr);

	const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
	mxCTexture* broken = m_pTextures->Create("junk.png", 0, junk, sizeof(junk));
	EXPECT_EQ(broken, black);
	EXPECT_EQ(black->m_iRefCount, 4);

	// A cube asked of a flat picture cannot be made either.
	mxCTexture* notCube = m_pTextures->Create("flat", mxCTextureManager::TYPE_CUBE, nullptr, 0);
	EXPECT_EQ(notCube, black);

	const std::string errors = ReadText("mxError.txt");
	EXPECT_NE(errors.find("mxCTextureManager::Create Line:"), std::string::npos);
	// A name searched on disk is reported without its extension and with the reason; one created
	// from bytes in memory, such as junk.png, is reported as it was passed.
	EXPECT_NE(errors.find(" - Failed to create texture: nothere. File not found\n"), std::string::npos) << errors;
	EXPECT_NE(errors.find(" - Failed to create texture: junk.png\n"), std::string::npos) << errors;
	EXPECT_NE(errors.find(" - Failed to create texture: flat. File not found\n"), std::string::npos) << errors;
	// Four references were handed out, so four are returned, though all four pointers are the
	// same. The manager's own reference remains, and with it all five built-ins.
	for (mxCTexture* t : {black, missing, broken, notCube})
		m_pTextures->Destroy(t);
	EXPECT_EQ(m_pTextures->GetCount(), 5u);
}

TEST_F(TextureManagerTest, SizesAreClampedBetweenTwoAndTheDeviceMaximum)
{
	gfx::Caps limit{};
	limit.maxTextureWidth = 32;
	limit.maxTextureHeight = 16;
	Device()->LimitCaps(limit);
	struct SCase
	{
		uint32_t w, h, ew, eh;
	};
	// Each side is clamped on its own, without keeping the proportions: 64x4 becomes 32x4, and
	// 128x64 meets both limits to become 32x16.
	const SCase cases[] = {{128, 64, 32, 16}, {1, 1, 2, 2}, {8, 8, 8, 8}, {64, 4, 32, 4}};
	for (const SCase& c : cases)
	{
		const std::string name = "t" + std::to_string(c.w) + "x" + std::to_string(c.h);
		const auto file = screentest::Tga(c.w, c.h, Solid(c.w, c.h, 0xFF00FF00), false);
		mxCTexture* t = m_pTextures->Create(name.c_str(), 0, file.data(), uint32_t(file.size()));
		ASSERT_NE(t, nullptr);
		// A failed load would give the black built-in, which is not null either. Only the name
		// proves that the texture is the one asked for.
		ASSERT_STREQ(t->GetName(), name.c_str());
		STexInfo i = Info(t);
		EXPECT_EQ(i.width, c.ew) << name;
		EXPECT_EQ(i.height, c.eh) << name;
		EXPECT_EQ(t->GetInfo().uWidth, c.w) << name; // what the file said
		EXPECT_TRUE(screentest::Near(DrawnColour(t), 0xFF00FF00, 2)) << name;
		m_pTextures->Destroy(t);
	}
	// A compressed chain that holds the allowed size gives up its larger levels.
	const auto dxt = screentest::DdsBlocks(0x31545844, 64, 64, 7, {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
	mxCTexture* t = m_pTextures->Create("dxt", 0, dxt.data(), uint32_t(dxt.size()));
	STexInfo i = Info(t);
	// The separate limits hold for compressed files too: the square 64x64 source ends as 32x16.
	EXPECT_EQ(i.width, 32u);
	EXPECT_EQ(i.height, 16u);
	EXPECT_TRUE(screentest::Near(DrawnColour(t), 0xFFFF0000, 4)) << std::hex << DrawnColour(t);
	m_pTextures->Destroy(t);
}

TEST_F(TextureManagerTest, MipmapsSwitchDecidesLevelsAndFilter)
{
	const auto file = screentest::Tga(16, 16, Solid(16, 16, 0xFFFFFFFF), false);
	mxCTexture* on = m_pTextures->Create("on", 0, file.data(), uint32_t(file.size()));
	EXPECT_TRUE(m_pTextures->GetMipmaps());
	EXPECT_EQ(on->GetFilter(), mxCTexture::kFilterAnisotropic);
	// From 16x16 the chain is 16, 8, 4, 2 and 1, hence five levels.
	EXPECT_EQ(Info(on).levels, 5u);

	// The switch is read when a texture is created, so it must be set before Create. The same
	// bytes now give a single level and the point filter.
	m_pTextures->SetMipmaps(false);
	mxCTexture* off = m_pTextures->Create("off", 0, file.data(), uint32_t(file.size()));
	EXPECT_EQ(off->GetFilter(), mxCTexture::kFilterPoint);
	EXPECT_EQ(Info(off).levels, 1u);
	// The switch does not touch what exists.
	EXPECT_EQ(on->GetFilter(), mxCTexture::kFilterAnisotropic);

	// A single-level DXT file with mipmaps on still gets its whole chain.
	m_pTextures->SetMipmaps(true);
	const auto dxt = screentest::DdsBlocks(0x31545844, 16, 16, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
	mxCTexture* chain = m_pTextures->Create("chain", 0, dxt.data(), uint32_t(dxt.size()));
	EXPECT_EQ(Info(chain).levels, 5u);
	for (mxCTexture* t : {on, off, chain})
		m_pTextures->Destroy(t);
}

TEST_F(TextureManagerTest, AlphaComesFromThirtyTwoBitAndDxt5SourcesOnly)
{
	// All four uncompressed cases use these half-transparent pixels. The answer must therefore
	// come from the source format: the variants without an alpha channel report none.
	const Pixels px = Solid(4, 4, 0x80FF0000);
	struct SCase
	{
		const char* name;
		std::vector<uint8_t> file;
		bool alpha;
	};
	const std::vector<uint8_t> dxt5Block = {0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
	const SCase cases[] = {
	    {"a8r8g8b8", screentest::Dds(4, 4, px, true), true},
	    {"x8r8g8b8", screentest::Dds(4, 4, px, false), false},
	    {"dxt5", screentest::DdsBlocks(0x35545844, 4, 4, 1, dxt5Block), true},
	    {"dxt1", screentest::DdsBlocks(0x31545844, 4, 4, 1, {0, 0xF8, 0, 0xF8, 0, 0, 0, 0}), false},
	    {"tga32", screentest::Tga(4, 4, px, true), true},
	    {"tga24", screentest::Tga(4, 4, px, false), false},
	};
	for (const SCase& c : cases)
	{
		mxCTexture* t = m_pTextures->Create(c.name, 0, c.file.data(), uint32_t(c.file.size()));
		ASSERT_NE(t, nullptr);
		// Rules out the black fallback, which has no alpha and would let the cases that expect
		// false pass after a failed load.
		EXPECT_STREQ(t->GetName(), c.name);
		EXPECT_EQ(t->HasAlpha(), c.alpha) << c.name;
		m_pTextures->Destroy(t);
	}
}

TEST_F(TextureManagerTest, SetPathKeepsThirtyTwoPathsWithoutTrailingSlashes)
{
	std::string list;
	// Makes 33 entries, p0 to p32, one more than the 32 paths that SetPath keeps.
	for (int i = 0; i < 33; ++i)
		list += "p" + std::to_string(i) + "/;";
	// SetPath takes a printf-style format, so a list built at run time goes in as an argument and
	// not as the format itself.
	m_pTextures->SetPath("%s", list.c_str());
	// The formatted list is at most 255 characters: it ends inside the 33 entries.
	EXPECT_LT(m_pTextures->GetPathCount(), 33u);

	// A new call replaces the old list. Entries are split at semicolons, the last needs none after
	// it, and just one trailing slash is removed: "b/" becomes "b", while "c//" becomes "c/".
	m_pTextures->SetPath("a;b/;c//;%s", "d");
	ASSERT_EQ(m_pTextures->GetPathCount(), 4u);
	EXPECT_STREQ(m_pTextures->GetPath(0), "a");
	EXPECT_STREQ(m_pTextures->GetPath(1), "b");
	EXPECT_STREQ(m_pTextures->GetPath(2), "c/");
	EXPECT_STREQ(m_pTextures->GetPath(3), "d");

	std::string many;
	// The names run from A0 to Z0 and on from A1 to G1. Entry 31 is F1, the last one kept; G1, the
	// 33rd, is dropped with an error.
	for (int i = 0; i < 33; ++i)
		many += std::string(1, char('A' + i % 26)) + std::to_string(i / 26) + ";";
	m_pTextures->SetPath("%s", many.c_str());
	EXPECT_EQ(m_pTextures->GetPathCount(), 32u);
	EXPECT_STREQ(m_pTextures->GetPath(31), "F1");
	const std::string errors = ReadText("mxError.txt");
	EXPECT_NE(errors.find("mxCTextureManager::SetPath Line:"), std::string::npos) << errors;
	EXPECT_NE(errors.find(" - To many texture paths, maximum is 32\n"), std::string::npos) << errors;
}

TEST_F(TextureManagerTest, ShutdownDestroysBuiltinsFirstAndReportsLeftOvers)
{
	const auto file = screentest::Tga(2, 2, Solid(2, 2, 0xFFFFFFFF), false);
	mxCTexture* kept = m_pTextures->Create("kept", 0, file.data(), uint32_t(file.size()));
	// Without any data this finds the existing record by name, which raises its count to the 2
	// reported at shutdown.
	m_pTextures->Create("kept");
	// Destroying the black built-in's own reference too must not hurt the shutdown.
	mxCTexture* black = m_pTextures->Create("mx_embedded_black");
	// Destroy clears the pointer it is given, so a second copy is needed to release the manager's
	// reference as well: 2, then 1, then gone.
	mxCTexture* again = black;
	m_pTextures->Destroy(black);
	m_pTextures->Destroy(again);
	EXPECT_EQ(m_pTextures->GetRegistry().Find("mx_embedded_black"), nullptr);
	// Made after the black built-in is gone. Shutdown must not mistake it for that built-in: the
	// errors below expect it to be still there with count 1.
	mxCTexture* reuse = m_pTextures->Create("reuse", 0, file.data(), uint32_t(file.size()));
	ASSERT_NE(reuse, nullptr);
	(void)kept;

	m_pTextures->Shutdown();
	const std::string log = ReadText("mxLog.txt");
	const size_t down = log.find("Shutting down mxCTextureManager\n");
	ASSERT_NE(down, std::string::npos);
	// Built-ins go in the reverse of their creation order. The black one is not in the list
	// because the test has already destroyed it, and the search starts at the shutdown line to
	// skip earlier messages.
	EXPECT_NE(log.find(" Destroying texture: mx_embedded_white\n Destroying texture: mx_embedded_lightblue\n"
	                   " Destroying texture: mx_embedded_darkgrey\n Destroying texture: mx_embedded_cubeblack\n",
	                   down),
	          std::string::npos)
	    << log;
	const std::string errors = ReadText("mxError.txt");
	EXPECT_NE(errors.find("mxCTextureManager::Shutdown Line:"), std::string::npos);
	EXPECT_NE(errors.find(" - Found not destroyed texture: kept, reference count: 2\n"), std::string::npos) << errors;
	EXPECT_NE(errors.find(" - Found not destroyed texture: reuse, reference count: 1\n"), std::string::npos) << errors;
	EXPECT_EQ(errors.find("mx_embedded"), std::string::npos) << errors;
}

// Does not open a screen as TextureManagerTest does, so the manager runs here without a device.
class TextureManagerNoDeviceTest : public gfxtest::EngineGraphicsTest
{
};

TEST_F(TextureManagerNoDeviceTest, BuiltinsThatCannotBeMadeEndTheProgram)
{
	mxCTextureManager* textures = m_Core.GetTextureManager();
	ASSERT_NE(textures, nullptr);
	EXPECT_FALSE(m_Core.GetQuit());
	// The first Create, whatever its name, has to make the built-ins. When the black one fails
	// there is no fallback left to return, so the result is null and the core is told to quit.
	EXPECT_EQ(textures->Create("anything"), nullptr);
	EXPECT_TRUE(m_Core.GetQuit());
	EXPECT_EQ(textures->GetCount(), 0u);
	const std::string errors = ReadText("mxError.txt");
	EXPECT_NE(errors.find(" - Failed to create texture: mx_embedded_black\n"), std::string::npos) << errors;
	// The core starts the manager between the shader and light managers.
	const std::string log = ReadText("mxLog.txt");
	// The positions of the lines in the log stand for the order in which the managers were
	// started.
	const size_t shaders = log.find("Initializing mxCShaderManager\n");
	const size_t textureInit = log.find("Initializing mxCTextureManager\n");
	const size_t lights = log.find("Initializing mxCLightManager\n");
	ASSERT_NE(textureInit, std::string::npos);
	EXPECT_LT(shaders, textureInit);
	EXPECT_LT(textureInit, lights);
}

// Names whose files hold the same bytes share one device texture; each name is still its
// own record, and the texture lives until the last of them is destroyed.
TEST_F(TextureManagerTest, IdenticalFilesUnderTwoNamesShareOneDeviceTexture)
{
	WriteImage("textures/bjorn_normal.tga", "tga", 0xFF7F7FFF);
	WriteImage("textures/daisy_normal.tga", "tga", 0xFF7F7FFF);
	WriteImage("textures/daisy_flat.tga", "tga", 0xFF7F7FFF);
	WriteImage("textures/daisy_diffuse.tga", "tga", 0xFFFF0000);
	mxCTexture* bjorn = m_pTextures->Create("bjorn_normal");
	mxCTexture* daisy = m_pTextures->Create("daisy_normal.tga");
	mxCTexture* diffuse = m_pTextures->Create("daisy_diffuse");
	// Sharing happens below the records: the two pointers and names differ, while the device
	// texture under them is the same.
	ASSERT_NE(bjorn, daisy);
	EXPECT_STREQ(daisy->GetName(), "daisy_normal");
	EXPECT_EQ(bjorn->GetTexture(), daisy->GetTexture());
	EXPECT_NE(diffuse->GetTexture(), bjorn->GetTexture());
	EXPECT_EQ(daisy->HasAlpha(), bjorn->HasAlpha());
	EXPECT_EQ(daisy->GetInfo().uWidth, 4u);
	// Mipmaps off makes another texture of the same bytes: one level, not the shared chain.
	m_pTextures->SetMipmaps(false);
	// The bytes equal those of bjorn_normal, yet sharing would be wrong: that texture has a full
	// chain and this one must have a single level. The mipmap setting therefore counts as well as
	// the content.
	mxCTexture* flat = m_pTextures->Create("daisy_flat");
	m_pTextures->SetMipmaps(true);
	EXPECT_NE(flat->GetTexture(), bjorn->GetTexture());
	EXPECT_EQ(Info(flat).levels, 1u);

	m_pTextures->Destroy(bjorn);
	// Drawing after the first owner is gone shows that the shared device texture is still alive
	// for the second.
	EXPECT_EQ(DrawnColour(daisy), 0xFF7F7FFFu);
	const uint32_t live = m_pTextures->GetCount();
	m_pTextures->Destroy(daisy);
	// The count is of records, not of device textures, so destroying one name lowers it by exactly
	// one.
	EXPECT_EQ(m_pTextures->GetCount(), live - 1);
	for (mxCTexture* t : {diffuse, flat})
		m_pTextures->Destroy(t);
}
