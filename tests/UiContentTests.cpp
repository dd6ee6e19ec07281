// UiContentTests.cpp -- the menu and heads-up display pictures in the game folder, and uigen, the tool that paints them.
#include "engine/mxCD3D.h"
#include "engine/mxCImage.h"
#include "engine/mxCTextureManager.h"
#include "platform/GraphicsDevice.h"
#include "tests/EngineGraphicsTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/ProcessTestSupport.h"

#include <SDL2/SDL.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace
{
	namespace fs = std::filesystem;

	const fs::path kTextures = fs::path(FLOEBRAWL_GAME_DIR) / "textures";
	const fs::path kTool = fs::path(FLOEBRAWL_BINARY_DIR) / "tools" / "uigen";
	const fs::path kSources = fs::path(FLOEBRAWL_SOURCE_DIR) / "content" / "ui";

	enum ELayout
	{
		L_ONE,    // one picture
		L_HALVES, // a menu item: normal look above, highlighted below
		L_DOWN,   // cells stacked from the top
		L_ACROSS  // cells side by side from the left
	};

	// Every picture the menus and the heads-up display load: the size of the quad that shows
	// one cell (layout units for the menus, frame units for the frames' parts, pixels for the
	// clock and the countdown), and how its cells are laid out.
	struct SPicture
	{
		const char* m_szName;
		float m_fWidth, m_fHeight;
		ELayout m_eLayout;
		int m_iCells;
	};

	const SPicture kPictures[] = {
	    {"menu/mainmenu", 1280, 1024, L_ONE, 1},
	    {"menu/play", 1280, 1024, L_ONE, 1},
	    {"menu/gamemode", 1280, 1024, L_ONE, 1},
	    {"menu/characterselect", 1280, 1024, L_ONE, 1},
	    {"menu/help", 1280, 1024, L_ONE, 1},
	    {"menu/help2", 1280, 1024, L_ONE, 1},
	    {"menu/credits", 1280, 1024, L_ONE, 1},
	    {"menu/scoreboard", 1280, 1024, L_ONE, 1},
	    {"menu/topscores", 1280, 1024, L_ONE, 1},
	    {"menu/pause", 1280, 1024, L_ONE, 1},
	    {"menu/mainmenu_play", 256, 128, L_HALVES, 2},
	    {"menu/mainmenu_help", 256, 128, L_HALVES, 2},
	    {"menu/mainmenu_credits", 512, 128, L_HALVES, 2},
	    {"menu/mainmenu_exit", 256, 128, L_HALVES, 2},
	    {"menu/play_players2", 512, 128, L_HALVES, 2},
	    {"menu/play_players3", 512, 128, L_HALVES, 2},
	    {"menu/play_players4", 512, 128, L_HALVES, 2},
	    {"menu/gamemode_floebrawl", 512, 128, L_HALVES, 2},
	    {"menu/gamemode_deathmatch", 512, 128, L_HALVES, 2},
	    {"menu/gamemode_elimination", 512, 128, L_HALVES, 2},
	    {"menu/help_advance", 0, 0, L_HALVES, 2},
	    {"menu/topscores_continue", 512, 128, L_HALVES, 2},
	    {"menu/topscores_quit", 256.8f, 128, L_HALVES, 2},
	    {"menu/pause_resume", 512, 128, L_HALVES, 2},
	    {"menu/pause_quit", 256.8f, 128, L_HALVES, 2},
	    {"menu/mode1", 1280, 512, L_ONE, 1},
	    {"menu/mode2", 1280, 512, L_ONE, 1},
	    {"menu/mode3", 1280, 512, L_ONE, 1},
	    {"menu/characterselect_selector_1", 166, 166, L_ONE, 1},
	    {"menu/characterselect_selector_2", 166, 166, L_ONE, 1},
	    {"menu/characterselect_selector_3", 166, 166, L_ONE, 1},
	    {"menu/characterselect_selector_4", 166, 166, L_ONE, 1},
	    {"menu/characterselect_selector_active_1", 166, 166, L_ONE, 1},
	    {"menu/characterselect_selector_active_2", 166, 166, L_ONE, 1},
	    {"menu/characterselect_selector_active_3", 166, 166, L_ONE, 1},
	    {"menu/characterselect_selector_active_4", 166, 166, L_ONE, 1},
	    {"menu/scoreboard_winner", 512, 102.4f, L_DOWN, 5},
	    {"menu/scoreboard_position", 128, 64, L_DOWN, 4},
	    {"menu/scoreboard_playername", 128, 64, L_DOWN, 4},
	    {"menu/topscores_count", 64, 64, L_DOWN, 16},
	    {"hud/frame1", 256, 256, L_ONE, 1},
	    {"hud/frame2", 256, 256, L_ONE, 1},
	    {"hud/frame3", 256, 256, L_ONE, 1},
	    {"hud/frame4", 256, 256, L_ONE, 1},
	    {"hud/P1bar", 156, 37, L_ONE, 1},
	    {"hud/P2bar", 156, 37, L_ONE, 1},
	    {"hud/P3bar", 156, 37, L_ONE, 1},
	    {"hud/P4bar", 156, 37, L_ONE, 1},
	    {"hud/framebackground", 119, 119, L_ONE, 1},
	    {"hud/powerupbar", 116, 24, L_ONE, 1},
	    {"hud/powerup", 120, 120, L_DOWN, 8},
	    {"hud/eggcount", 68, 68, L_DOWN, 13},
	    {"hud/timer", 52, 72, L_ACROSS, 11},
	    {"hud/countdown", 512, 512.0f / 3, L_DOWN, 3},
	};

	// The highlighted look is ringed in the palette's accent colour.
	constexpr uint8_t kAccent[3] = {0xFF, 0xB0, 0x20};
	const uint8_t kPlayerColours[4][3] = {{255, 0, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 0}};

	// A picture as the engine decodes it: rows from the top, B, G, R, A.
	struct SPixels
	{
		uint32_t w = 0, h = 0;
		std::vector<uint8_t> bgra;
		const uint8_t* At(uint32_t x, uint32_t y) const { return &bgra[(size_t(y) * w + x) * 4]; }
	};

	bool Decode(const fs::path& file, SPixels& out)
	{
		const std::vector<uint8_t> bytes = test::ReadBytes(file);
		mxCImage image;
		if (bytes.empty() || !image.Load(bytes.data(), uint32_t(bytes.size())) ||
		    image.GetStorage() != mxCImage::EStorage::BGRA8)
			return false;
		const mxCImage::SLevel& top = image.GetLevel(0, 0);
		out.w = top.uWidth;
		out.h = top.uHeight;
		out.bgra = top.Bytes;
		return out.bgra.size() == size_t(out.w) * out.h * 4;
	}

	SPixels Load(const char* name)
	{
		SPixels p;
		EXPECT_TRUE(Decode(kTextures / (std::string(name) + ".tga"), p)) << name << " does not decode";
		return p;
	}

	// A rectangle of a picture: one cell or one half.
	struct SRect
	{
		uint32_t x0, y0, x1, y1;
	};

	SRect Cell(const SPixels& p, ELayout layout, int cells, int k)
	{
		if (layout == L_ACROSS)
			return {p.w / cells * k, 0, p.w / cells * (k + 1), p.h};
		return {0, p.h / cells * k, p.w, p.h / cells * (k + 1)};
	}

	float Luminance(const uint8_t* bgra)
	{
		return (0.2126f * bgra[2] + 0.7152f * bgra[1] + 0.0722f * bgra[0]) / 255.0f;
	}

	bool Near(const uint8_t* bgra, const uint8_t rgb[3], int tolerance)
	{
		return bgra[3] > 200 && std::abs(bgra[2] - rgb[0]) <= tolerance && std::abs(bgra[1] - rgb[1]) <= tolerance &&
		       std::abs(bgra[0] - rgb[2]) <= tolerance;
	}

	size_t Count(const SPixels& p, const SRect& r, const std::function<bool(const uint8_t*)>& test)
	{
		size_t n = 0;
		for (uint32_t y = r.y0; y < r.y1; ++y)
			for (uint32_t x = r.x0; x < r.x1; ++x)
				n += test(p.At(x, y));
		return n;
	}

	bool Opaque(const uint8_t* px) { return px[3] > 200; }
	bool TextWhite(const uint8_t* px) { return px[3] > 240 && px[0] > 245 && px[1] > 245 && px[2] > 245; }
	bool Dark(const uint8_t* px) { return px[3] > 200 && Luminance(px) < 0.2f; }

	std::vector<uint8_t> CellBytes(const SPixels& p, const SRect& r)
	{
		std::vector<uint8_t> out;
		for (uint32_t y = r.y0; y < r.y1; ++y)
			out.insert(out.end(), p.At(r.x0, y), p.At(r.x0, y) + (r.x1 - r.x0) * 4);
		return out;
	}

	// Runs the tool without a shell; its standard error goes to errPath.
	int RunTool(const std::vector<std::string>& args, const fs::path& errPath)
	{
		std::vector<std::string> all = {kTool.string()};
		all.insert(all.end(), args.begin(), args.end());
		return test::RunWithErrorsTo(all, errPath.string());
	}

	std::vector<std::string> Sources()
	{
		return {(kSources / "palette.txt").string(), (kSources / "menus.txt").string(), (kSources / "hud.txt").string()};
	}
} // namespace

// Each case in its own directory: the tool's cases write files.
class UiContentTest : public test::EngineTest
{
};

// Every picture is there, and its pixels hold whole cells of the quad's shape, painted at
// least as large as the quad is laid out, so nothing is blown up on a large screen.
TEST_F(UiContentTest, EveryPictureIsMadeInWholeCellsOfItsQuadsShape)
{
	for (const SPicture& pic : kPictures)
	{
		SCOPED_TRACE(pic.m_szName);
		SPixels p = Load(pic.m_szName);
		if (p.bgra.empty())
			continue;
		const bool across = pic.m_eLayout == L_ACROSS;
		EXPECT_EQ((across ? p.w : p.h) % uint32_t(pic.m_iCells), 0u) << p.w << " x " << p.h;
		if (pic.m_fWidth == 0)
			continue; // shown nowhere
		const float cellW = across ? float(p.w) / pic.m_iCells : float(p.w);
		const float cellH = across ? float(p.h) : float(p.h) / pic.m_iCells;
		EXPECT_GE(cellW, pic.m_fWidth);
		EXPECT_GE(cellH, std::floor(pic.m_fHeight));
		EXPECT_NEAR(cellW / cellH, pic.m_fWidth / pic.m_fHeight, 0.02f * pic.m_fWidth / pic.m_fHeight);
	}
}

// The engine's texture manager finds every picture by the name the game asks for, through
// its search paths, with no fallback and nothing logged.
class UiTextureLoadTest : public gfxtest::EngineGraphicsTest
{
};

TEST_F(UiTextureLoadTest, TheTextureManagerLoadsEveryPictureByItsName)
{
	MakeWindow(64, 64);
	ASSERT_TRUE(m_Core.GetD3D()->CreateDevice(0, 0));
	fs::create_directory_symlink(kTextures, "textures");
	mxCTextureManager* textures = m_Core.GetTextureManager();
	textures->SetPath("textures/;models/textures/;worlds/textures/");
	for (const SPicture& pic : kPictures)
	{
		// The menus ask with the extension, the selectors without: both find the file.
		const std::string asked = std::string(pic.m_szName) + (std::string(pic.m_szName).find("selector") == std::string::npos ? ".tga" : "");
		mxCTexture* t = textures->Create(asked.c_str());
		ASSERT_NE(t, nullptr) << asked;
		EXPECT_STREQ(t->GetName(), pic.m_szName);
		EXPECT_TRUE(t->HasAlpha()) << asked;
		EXPECT_GT(t->GetInfo().uWidth, 2u) << asked; // not the 2 x 2 fallback
		textures->Destroy(t);
	}
	EXPECT_FALSE(test::Exists("mxError.txt")) << test::ReadText("mxError.txt");
}

// Normal above, highlighted below: the highlighted half is brighter and ringed in the
// accent colour, and in both the white letters have their dark outline all round.
TEST_F(UiContentTest, MenuItemsHaveANormalAndABrighterAccentRingedHalf)
{
	for (const SPicture& pic : kPictures)
	{
		if (pic.m_eLayout != L_HALVES || pic.m_fWidth == 0)
			continue;
		SCOPED_TRACE(pic.m_szName);
		SPixels p = Load(pic.m_szName);
		if (p.bgra.empty())
			continue;
		const SRect normal = Cell(p, L_HALVES, 2, 0), high = Cell(p, L_HALVES, 2, 1);
		auto accent = [](const uint8_t* px) { return Near(px, kAccent, 24); };
		EXPECT_EQ(Count(p, normal, accent), 0u);
		EXPECT_GT(Count(p, high, accent), size_t(p.w) * 2); // a ring, not a speck
		auto mean = [&](const SRect& r) {
			double sum = 0;
			size_t n = 0;
			for (uint32_t y = r.y0; y < r.y1; ++y)
				for (uint32_t x = r.x0; x < r.x1; ++x)
					if (Opaque(p.At(x, y)) && !accent(p.At(x, y)))
						sum += Luminance(p.At(x, y)), ++n;
			return n ? sum / n : 0.0;
		};
		EXPECT_GT(mean(high), mean(normal) + 0.05);
		for (const SRect& half : {normal, high})
			EXPECT_GT(Count(p, half, TextWhite), size_t(p.w)) << "no letters in a half";
	}
}

// White letters read on any ground only with their dark outline: every white letter pixel
// of the pictures with words has a dark pixel close by.
TEST_F(UiContentTest, WhiteTextIsOutlinedInDarkEverywhere)
{
	const char* const kWithText[] = {"menu/mainmenu_play", "menu/gamemode_elimination", "menu/scoreboard_winner",
	                                 "menu/scoreboard_playername", "menu/topscores_count", "hud/P3bar",
	                                 "hud/eggcount", "hud/timer", "hud/countdown"};
	for (const char* name : kWithText)
	{
		SCOPED_TRACE(name);
		SPixels p = Load(name);
		if (p.bgra.empty())
			continue;
		// Dark pixels spread by a box of +-r: a stroke's middle lies at most half a stroke
		// plus the outline from it.
		const int r = int(p.w >= 512 ? 20 : 12);
		std::vector<uint8_t> dark(size_t(p.w) * p.h), rows(size_t(p.w) * p.h);
		for (uint32_t y = 0; y < p.h; ++y)
			for (uint32_t x = 0; x < p.w; ++x)
				dark[size_t(y) * p.w + x] = Dark(p.At(x, y));
		for (uint32_t y = 0; y < p.h; ++y)
			for (uint32_t x = 0; x < p.w; ++x)
			{
				uint8_t any = 0;
				for (int d = -r; d <= r && !any; ++d)
				{
					const int xx = int(x) + d;
					any = xx >= 0 && xx < int(p.w) && dark[size_t(y) * p.w + xx];
				}
				rows[size_t(y) * p.w + x] = any;
			}
		size_t white = 0, lonely = 0;
		for (uint32_t y = 0; y < p.h; ++y)
			for (uint32_t x = 0; x < p.w; ++x)
			{
				if (!TextWhite(p.At(x, y)))
					continue;
				++white;
				bool near = false;
				for (int d = -r; d <= r && !near; ++d)
				{
					const int yy = int(y) + d;
					near = yy >= 0 && yy < int(p.h) && rows[size_t(yy) * p.w + x];
				}
				lonely += !near;
			}
		EXPECT_GT(white, 0u);
		EXPECT_EQ(lonely, 0u) << "of " << white << " white pixels";
	}
}

// Cells the game picks by number each show something of their own; the cells that stand
// for nothing (no powerup, the digit picture's spare cells) are empty.
TEST_F(UiContentTest, NumberedCellsDifferAndTheCellsForNothingAreEmpty)
{
	struct SCase
	{
		const char* m_szName;
		int m_iFirstShown, m_iLastShown; // the other cells must be fully transparent
	};
	const SCase kCases[] = {
	    {"hud/eggcount", 0, 12},           {"hud/timer", 0, 10},
	    {"hud/countdown", 0, 2},           {"hud/powerup", 1, 3},
	    {"menu/topscores_count", 0, 9},
	    {"menu/scoreboard_position", 0, 3}, {"menu/scoreboard_playername", 0, 3},
	};
	for (const SCase& c : kCases)
	{
		SCOPED_TRACE(c.m_szName);
		const SPicture* pic = nullptr;
		for (const SPicture& p : kPictures)
			if (std::string(p.m_szName) == c.m_szName)
				pic = &p;
		ASSERT_NE(pic, nullptr);
		SPixels p = Load(c.m_szName);
		if (p.bgra.empty())
			continue;
		std::vector<std::vector<uint8_t>> shown;
		for (int k = 0; k < pic->m_iCells; ++k)
		{
			const SRect r = Cell(p, pic->m_eLayout, pic->m_iCells, k);
			const size_t opaque = Count(p, r, Opaque);
			if (k < c.m_iFirstShown || k > c.m_iLastShown)
			{
				EXPECT_EQ(Count(p, r, [](const uint8_t* px) { return px[3] != 0; }), 0u) << "cell " << k;
				continue;
			}
			EXPECT_GT(opaque, size_t((r.x1 - r.x0) * (r.y1 - r.y0) / 20)) << "cell " << k << " is nearly empty";
			std::vector<uint8_t> bytes = CellBytes(p, r);
			for (size_t j = 0; j < shown.size(); ++j)
				EXPECT_NE(bytes, shown[j]) << "cells " << j + c.m_iFirstShown << " and " << k << " are the same";
			shown.push_back(std::move(bytes));
		}
	}
}

// The scoreboard shows winner cell 0 for any single leader (its row in the sorted results)
// and cell 4 for a tie: the four winner cells must say the same, and the tie something else.
TEST_F(UiContentTest, TheWinnerBannerNamesNoPlayerAndTheTieDiffers)
{
	SPixels p = Load("menu/scoreboard_winner");
	if (p.bgra.empty())
		return;
	const std::vector<uint8_t> first = CellBytes(p, Cell(p, L_DOWN, 5, 0));
	for (int k = 1; k < 4; ++k)
		EXPECT_TRUE(CellBytes(p, Cell(p, L_DOWN, 5, k)) == first) << "cell " << k;
	EXPECT_FALSE(CellBytes(p, Cell(p, L_DOWN, 5, 4)) == first);
	EXPECT_GT(Count(p, Cell(p, L_DOWN, 5, 4), TextWhite), size_t(p.w));
}

// Each player's pictures are in the player's colour and carry the player's number, so that
// players who cannot tell red from green still tell their bars and selectors apart.
TEST_F(UiContentTest, PlayerPicturesShowTheirColourAndDifferBeyondIt)
{
	for (const char* family : {"hud/P%dbar", "menu/characterselect_selector_%d", "menu/characterselect_selector_active_%d"})
	{
		std::vector<std::vector<uint8_t>> whites;
		for (int n = 1; n <= 4; ++n)
		{
			char name[96];
			std::snprintf(name, sizeof(name), family, n);
			SCOPED_TRACE(name);
			SPixels p = Load(name);
			if (p.bgra.empty())
				continue;
			const SRect all{0, 0, p.w, p.h};
			const size_t coloured = Count(p, all, [&](const uint8_t* px) { return Near(px, kPlayerColours[n - 1], 40); });
			EXPECT_GT(coloured, size_t(p.w) * p.h / 10);
			// What is left once colour is taken away: the light parts (letters, badge) as a mask.
			std::vector<uint8_t> white;
			for (uint32_t y = 0; y < p.h; ++y)
				for (uint32_t x = 0; x < p.w; ++x)
					white.push_back(TextWhite(p.At(x, y)));
			whites.push_back(std::move(white));
		}
		for (size_t a = 0; a < whites.size(); ++a)
			for (size_t b = a + 1; b < whites.size(); ++b)
			{
				size_t differ = 0, total = 0;
				for (size_t i = 0; i < whites[a].size() && i < whites[b].size(); ++i)
					differ += whites[a][i] != whites[b][i], total += whites[a][i] || whites[b][i];
				EXPECT_GT(differ, total / 10) << family << ": players " << a + 1 << " and " << b + 1
				                              << " differ only in colour";
			}
	}
}

// The backdrops of the screens shown over a round let the round show through; the others
// cover the screen.
TEST_F(UiContentTest, OnlyTheScreensOverARoundAreSeeThrough)
{
	for (const char* name : {"menu/mainmenu", "menu/play", "menu/gamemode", "menu/characterselect", "menu/help",
	                         "menu/help2", "menu/credits", "menu/scoreboard", "menu/topscores", "menu/pause"})
	{
		SCOPED_TRACE(name);
		SPixels p = Load(name);
		if (p.bgra.empty())
			continue;
		const bool overRound = std::string(name) == "menu/scoreboard" || std::string(name) == "menu/topscores" ||
		                       std::string(name) == "menu/pause";
		const size_t opaque = Count(p, {0, 0, p.w, p.h}, [](const uint8_t* px) { return px[3] == 255; });
		if (overRound)
			EXPECT_LT(opaque, size_t(p.w) * p.h / 2);
		else
			EXPECT_EQ(opaque, size_t(p.w) * p.h);
	}
}

// The build's pictures are what the tool makes from the sources now, byte for byte (a
// backdrop, an item, a picture of cells and a text-heavy page, to keep the run short).
TEST_F(UiContentTest, TheToolMakesTheSameBytesEveryRun)
{
	const std::vector<std::string> names = {"menu/help", "menu/pause_quit", "hud/eggcount", "hud/P2bar",
	                                        "menu/characterselect_selector_active_3"};
	std::string list;
	for (const std::string& n : names)
		list += (list.empty() ? "" : ",") + n;
	std::vector<std::string> args = {"--only", list, "out"};
	for (const std::string& s : Sources())
		args.push_back(s);
	ASSERT_EQ(RunTool(args, "err.txt"), 0) << test::ReadText("err.txt");
	for (const std::string& n : names)
	{
		const std::vector<uint8_t> made = test::ReadBytes("out/" + n + ".tga");
		EXPECT_FALSE(made.empty()) << n;
		EXPECT_TRUE(made == test::ReadBytes(kTextures / (n + ".tga"))) << n << " differs from the build's";
	}
	size_t files = 0;
	for (auto it = fs::recursive_directory_iterator("out"); it != fs::recursive_directory_iterator(); ++it)
		files += it->is_regular_file();
	EXPECT_EQ(files, names.size());
}

// A mistake in a description names its file and line, and the tool writes nothing.
TEST_F(UiContentTest, ABadDescriptionIsReportedWithItsLineAndWritesNothing)
{
	struct SCase
	{
		const char* m_szSource;
		const char* m_szMessage;
	};
	const SCase kCases[] = {
	    {"face Comfortaa\npicture a 8 8 1\n  blob 1 2 3\nend\n", "x.txt:3: a: unknown command \"blob\""},
	    {"face Comfortaa\npicture a 8 8 1\n  rect 0 0 4 4 1 pink\nend\n", "x.txt:3: a: \"pink\" is not a colour"},
	    {"face Comfortaa\npicture a 8 8 1\n  rect 0 0 4\nend\n", "x.txt:3: a: \"rect\" needs"},
	    {"face Comfortaa\npicture a 8 8 1\n  text 4 4 9000 center #FFFFFF \"big\"\nend\n", "larger than"},
	    {"face Comfortaa\npicture a 8 8 1\n  cells 3 down\n  cell 3 egg 4 4 4\nend\n", "x.txt:4: \"3\" is not a cell"},
	    {"face Comfortaa\npicture a 8 8 1\n  egg 4 4 4\n", "x.txt:3: picture a has no \"end\""},
	    {"face Comfortaa\npicture ../a 8 8 1\nend\n", "x.txt:2: picture name ../a must stay inside"},
	    {"face Comfortaa\npicture a 9000 8 1\nend\n", "x.txt:2: picture a is 9000 x 8 pixels"},
	    {"face Comfortaa\npicture a 8 8 1\nend\npicture a 8 8 1\nend\n", "x.txt:4: picture a is described twice"},
	    {"face Comfortaa\npicture a 8 8 1000\n  cells 4000 down\nend\n", "x.txt:3: picture a is 8000 x 32000000 pixels"},
	    {"face Comfortaa\ncolour c #12345\n", "x.txt:2: \"#12345\" is not #RRGGBB"},
	    {"face Comfortaa\npicture a 8 8 1\n  use nothing\nend\n", "x.txt:3: group nothing is not described"},
	    {"face Comfortaa\npicture a 8 8 1\n  text 1 1 4 center #FFFFFF \"open\nend\n", "x.txt:3: a quote is not closed"},
	    {"face NoSuchFaceAnywhere\npicture a 8 8 1\nend\n", "NoSuchFaceAnywhere"},
	};
	for (const SCase& c : kCases)
	{
		SCOPED_TRACE(c.m_szSource);
		test::WriteText("x.txt", c.m_szSource);
		fs::remove_all("out");
		EXPECT_EQ(RunTool({"out", "x.txt"}, "err.txt"), 1);
		EXPECT_NE(test::ReadText("err.txt").find(c.m_szMessage), std::string::npos) << test::ReadText("err.txt");
		EXPECT_FALSE(fs::exists("out/a.tga"));
	}
}
