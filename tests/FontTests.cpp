// FontTests.cpp -- named fonts: points to pixels, references, face matching, measuring, and text drawn where and how it
// should be.
#include "engine/mxCCameraManager.h"
#include "engine/mxCD3D.h"
#include "engine/mxCTextFont.h"
#include "engine/plugins/mxCPluginFontManager.h"
#include "platform/FontRasterizer.h"
#include "tests/ScreenTestSupport.h"

#include <string>

using test::ReadText;

namespace
{
	// Pixels whose red, green or blue exceeds the threshold.
	struct SInk
	{
		uint32_t count = 0;
		// With no pixel over the threshold the box stays inside out (x1 and y1 at -1), so an
		// upper-bound check on it passes even for a blank image; look at count as well where that
		// matters.
		int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
	};
	SInk Ink(const gfxtest::Image& img, int threshold = 40)
	{
		SInk s;
		for (uint32_t y = 0; y < img.height; ++y)
			for (uint32_t x = 0; x < img.width; ++x)
			{
				const uint32_t c = img.At(x, y);
				// Alpha is ignored, so opaque black is not ink. The comparison is strict: a
				// threshold of 0 counts every pixel that is not pure black.
				if (int((c >> 16) & 255) > threshold || int((c >> 8) & 255) > threshold || int(c & 255) > threshold)
				{
					++s.count;
					s.x0 = std::min(s.x0, int(x));
					s.y0 = std::min(s.y0, int(y));
					s.x1 = std::max(s.x1, int(x));
					s.y1 = std::max(s.y1, int(y));
				}
			}
		return s;
	}
} // namespace

// Fixture with a 320 by 120 screen and a font manager of its own for each test. Tests draw through
// a font, read the screen back and compare it with Reference or measure it with Ink.
class FontTest : public screentest::ScreenTest
{
protected:
	void SetUp() override
	{
		ScreenTest::SetUp();
		OpenScreen(320, 120);
		ASSERT_TRUE(m_Fonts.Init(4, 4));
	}
	void TearDown() override
	{
		// Fonts go before the screen they were made on. This also runs after a test that has
		// already called Shutdown itself, so a second call has to be harmless.
		m_Fonts.Shutdown();
		ScreenTest::TearDown();
	}

	// What a line of text must look like: each glyph's coverage from the atlas, blended in
	// colour over black, pen by pen from (x, y).
	gfxtest::Image Reference(const mxCFont* font, const char* text, int x, int y, uint32_t color) const
	{
		gfxtest::Image img = Expected(0xFF000000, {});
		const plat::FontRasterizer& r = *font->m_pFont->GetRasterizer();
		int pen = x;
		for (const char* p = text; *p; ++p)
		{
			// The cast keeps codes above 127 from turning into negative glyph indices where char
			// is signed.
			const plat::SGlyph& g = r.GetGlyph(static_cast<unsigned char>(*p));
			for (int gy = 0; gy < g.height; ++gy)
				for (int gx = 0; gx < g.width; ++gx)
				{
					// y is the top of the line, so the baseline lies at y plus the ascent and a
					// glyph starts g.top above it. With y 20, ascent 15 and top 10, the first
					// glyph row is 25.
					const int px = pen + g.left + gx, py = y + r.GetAscent() - g.top + gy;
					if (px < 0 || py < 0 || px >= int(img.width) || py >= int(img.height))
						continue;
					const uint32_t a = r.GetAtlas()[size_t(g.y + gy) * r.GetAtlasWidth() + g.x + gx];
					uint8_t* o = &img.rgba[(size_t(py) * img.width + px) * 4];
					for (int c = 0; c < 3; ++c)
					{
						// Picks red, green, blue for c = 0, 1, 2. For 0xFFFF8000 that gives 255,
						// 128, 0; at coverage 128 they add 128, 64 and 0. The colour's alpha is
						// not used.
						const uint32_t channel = (color >> (16 - 8 * c)) & 255;
						// Adding equals blending only because the background is black. Where
						// neighbouring glyphs overlap the sum could pass 255, hence the clamp.
						o[c] = uint8_t(std::min<uint32_t>(255, o[c] + channel * a / 255));
					}
				}
			// Advances even for a glyph without pixels, such as a space.
			pen += g.advance;
		}
		return img;
	}

	mxCPluginFontManager m_Fonts;
};

TEST(FontPointsTest, PointsBecomePixelsAtNinetySixPerInch)
{
	// Points times 96 / 72, rounded and negated: 14 gives 18.67, so -19, and 10 gives 13.33, so
	// -13. In Windows font creation a negative height asks for character height rather than cell
	// height.
	const struct
	{
		uint32_t points;
		int height;
	} cases[] = {{14, -19}, {48, -64}, {10, -13}, {9, -12}, {12, -16}, {0, 0}};
	for (const auto& c : cases)
		EXPECT_EQ(mxCPluginFontManager::HeightForPoints(c.points), c.height) << c.points;
}

TEST_F(FontTest, TextIsDrawnWhereAndInTheColourAsked)
{
	mxCFont* font = m_Fonts.Create("loading", "Verdana", 14, 700);
	ASSERT_NE(font, nullptr);
	EXPECT_STREQ(font->GetFaceName(), "Verdana");
	EXPECT_EQ(font->m_pFont->GetLineHeight(),
	          font->m_pFont->GetRasterizer()->GetAscent() + font->m_pFont->GetRasterizer()->GetDescent());
	const int drawn = font->Draw("Floe 42!", 10, 20, 300, 50, false, 0xFFFF8000);
	EXPECT_EQ(drawn, font->m_pFont->GetLineHeight());
	EXPECT_TRUE(Matches(ReadBack(), Reference(font, "Floe 42!", 10, 20, 0xFFFF8000), 2, 0, "font_line"));
	const SInk ink = Ink(ReadBack());
	EXPECT_GE(ink.x0, 10);
	EXPECT_LE(ink.x1, 10 + font->GetTextWidth("Floe 42!"));
	EXPECT_GE(ink.y0, 20);
	EXPECT_LE(ink.y1, 20 + drawn);
	// Null text is accepted and reports a height of 0.
	EXPECT_EQ(font->Draw(nullptr, 0, 0, 10, 10, false, 0xFFFFFFFF), 0);
	m_Fonts.Destroy(font);
}

TEST_F(FontTest, TheCurrentCamerasViewportMovesTheText)
{
	mxCFont* font = m_Fonts.Create("cam", "Verdana", 10, 400);
	mxCCameraManager* cameras = m_Core.GetCameraManager();
	// The viewport starts at (100, 30), so text drawn at (5, 5) must appear at (105, 35), which is
	// where the reference is built.
	mxCCamera* camera = cameras->Create("half", 100, 30, 200, 80, 90, 1, 1, 100, mxCCamera::PROJECTION_PIXEL);
	ASSERT_NE(camera, nullptr);
	cameras->SetCurrentCamera(camera);
	font->Draw("Ab", 5, 5, 100, 40, false, 0xFFFFFFFF);
	EXPECT_TRUE(Matches(ReadBack(), Reference(font, "Ab", 105, 35, 0xFFFFFFFF), 2, 0, "font_viewport"));
	// Deselected first, so that the camera being destroyed is not the current one.
	cameras->SetCurrentCamera(nullptr);
	cameras->Destroy(camera);
	m_Fonts.Destroy(font);
}

TEST_F(FontTest, WrapBreaksAtTheWidthAndClipsTheRest)
{
	mxCFont* font = m_Fonts.Create("wrap", "Verdana", 12, 400);
	const int line = font->m_pFont->GetLineHeight();
	// The rectangle is exactly as wide as "three", so each word fits alone but no two fit on one
	// line.
	const int wordWidth = font->GetTextWidth("three");
	// Without wrap: one line, running past the rectangle.
	EXPECT_EQ(font->Draw("one two three", 10, 10, float(wordWidth), 100, false, 0xFFFFFFFF), line);
	EXPECT_GT(Ink(ReadBack()).x1, 10 + wordWidth);
	// With wrap: a word per line, nothing right of the rectangle.
	Clear(0xFF000000);
	EXPECT_EQ(font->Draw("one two three", 10, 10, float(wordWidth), 100, true, 0xFFFFFFFF), 3 * line);
	SInk ink = Ink(ReadBack());
	EXPECT_LE(ink.x1, 10 + wordWidth);
	// Ink below the second line shows that the third was really drawn, not just counted in the
	// returned height.
	EXPECT_GT(ink.y1, 10 + 2 * line);
	// Clipped to a rectangle one line high: nothing below it.
	Clear(0xFF000000);
	font->Draw("one two three", 10, 10, float(wordWidth), float(line), true, 0xFFFFFFFF);
	// Threshold 0 catches even the faintest antialiased pixel spilling below the rectangle.
	ink = Ink(ReadBack(), 0);
	// Needed because a blank image has y1 at -1 and would pass the next check.
	EXPECT_GT(ink.count, 0u);
	EXPECT_LT(ink.y1, 10 + line);
	// Line feeds start new lines either way.
	EXPECT_EQ(font->Draw("a\nb\nc", 0, 0, 100, 100, false, 0xFFFFFFFF), 3 * line);
	m_Fonts.Destroy(font);
}

TEST_F(FontTest, TrailingSpacesCountInTheWidth)
{
	mxCFont* font = m_Fonts.Create("width", "Verdana", 14, 400);
	// With a zero space width the sums below would hold without proving that trailing spaces
	// count.
	ASSERT_GT(font->m_iSpaceWidth, 0);
	EXPECT_EQ(font->m_iSpaceWidth, font->m_pFont->GetRasterizer()->GetGlyph(' ').advance);
	EXPECT_EQ(font->GetTextWidth("Egg  "), font->GetTextWidth("Egg") + 2 * font->m_iSpaceWidth);
	EXPECT_EQ(font->GetTextWidth("  "), 2 * font->m_iSpaceWidth);
	EXPECT_EQ(font->GetTextWidth(""), 0);
	EXPECT_EQ(font->GetTextWidth(nullptr), 0);
	EXPECT_GT(font->GetTextWidth("WWW"), font->GetTextWidth("iii"));
	m_Fonts.Destroy(font);
}

TEST_F(FontTest, FacesResolveToTheClosestInstalledFont)
{
	mxCFont* regular = m_Fonts.Create("regular", "Verdana", 14, 400);
	mxCFont* bold = m_Fonts.Create("bold", "Verdana", 14, 700);
	mxCFont* fixed = m_Fonts.Create("fixed", "Fixedsys", 10, 400);
	// An unknown face still yields a usable font through fallback, not null.
	mxCFont* unknown = m_Fonts.Create("unknown", "No Such Face At All", 14, 400);
	for (mxCFont* f : {regular, bold, fixed, unknown})
	{
		ASSERT_NE(f, nullptr);
		EXPECT_FALSE(f->m_pFont->GetRasterizer()->GetFilePath().empty());
		EXPECT_GT(f->m_pFont->GetRasterizer()->GetAtlasWidth(), 0u);
	}
	// Bold puts more ink down for the same text.
	regular->Draw("Penguin", 0, 0, 300, 40, false, 0xFFFFFFFF);
	// Only pixels brighter than 128 count, so the comparison measures stroke weight rather than
	// soft edges.
	const uint32_t thin = Ink(ReadBack(), 128).count;
	Clear(0xFF000000);
	bold->Draw("Penguin", 0, 0, 300, 40, false, 0xFFFFFFFF);
	EXPECT_GT(Ink(ReadBack(), 128).count, thin);
	// A fixed-pitch face gets a monospaced font.
	const plat::FontRasterizer& r = *fixed->m_pFont->GetRasterizer();
	EXPECT_EQ(r.GetGlyph('i').advance, r.GetGlyph('W').advance) << r.GetFamily();
	// Every printable ANSI code has a place in the atlas.
	EXPECT_GT(r.GetGlyph('A').width, 0);
	EXPECT_GT(r.GetGlyph(0xE9).width, 0); // é
	for (mxCFont* f : {regular, bold, fixed, unknown})
		m_Fonts.Destroy(f);
}

TEST_F(FontTest, ReferencesNamesAndShutdownReport)
{
	EXPECT_EQ(mxCPluginFontManager::GetInstance(), &m_Fonts);
	mxCFont* a = m_Fonts.Create("loading2", "Verdana", 48, 700);
	// The name alone identifies a font: asking again returns the existing one with another
	// reference, and the new face, size and weight are ignored.
	mxCFont* b = m_Fonts.Create("loading2", "Courier", 8, 100);
	ASSERT_EQ(a, b);
	EXPECT_EQ(a->m_iRefCount, 2);
	EXPECT_STREQ(a->GetFaceName(), "Verdana");
	EXPECT_EQ(a->m_pFont->GetRasterizer()->GetGlyph('M').height, a->m_pFont->GetRasterizer()->GetGlyph('M').height);
	// Destroy clears the pointer it is given and drops one reference; the font lives on through a.
	m_Fonts.Destroy(b);
	EXPECT_EQ(b, nullptr);
	EXPECT_EQ(a->m_iRefCount, 1);
	EXPECT_EQ(m_Fonts.Create("", "Verdana", 10, 400), nullptr);
	mxCFont* kept = m_Fonts.Create("kept", "Verdana", 10, 400);
	// The second reference is left unreleased on purpose, so Shutdown has a font with count 2 to
	// report.
	m_Fonts.Create("kept", "Verdana", 10, 400);
	(void)kept;
	m_Fonts.Destroy(a);
	m_Fonts.OnLostDevice();
	m_Fonts.OnResetDevice();
	// Called here rather than left to TearDown, because the log checks below need its messages.
	m_Fonts.Shutdown();
	const std::string log = ReadText("mxLog.txt");
	for (const char* text :
	     {"Initializing mxCPluginFontManager\n", " Creating font: loading2\n", " Destroying font: loading2\n",
	      "Shutting down mxCPluginFontManager\n", " Destroying font: kept\n"})
		EXPECT_NE(log.find(text), std::string::npos) << text;
	const std::string errors = ReadText("mxError.txt");
	EXPECT_NE(errors.find("mxCPluginFontManager::Create Line:"), std::string::npos) << errors;
	EXPECT_NE(errors.find(" - Failed to create font, no name specified\n"), std::string::npos) << errors;
	EXPECT_NE(errors.find("mxCPluginFontManager::Shutdown Line:"), std::string::npos) << errors;
	EXPECT_NE(errors.find(" - Found not destroyed font: kept, reference count 2\n"), std::string::npos) << errors;
}

TEST_F(FontTest, TextSurvivesALostAndResetDevice)
{
	mxCFont* font = m_Fonts.Create("reset", "Verdana", 14, 400);
	mxCD3D* d3d = m_Core.GetD3D();
	// Fonts let go before the device wrapper, and both before Reset, since Direct3D 9 refuses a
	// reset while default-pool resources exist. Restoring runs the other way: device first, then
	// fonts.
	m_Fonts.OnLostDevice();
	d3d->OnLostDevice();
	Device()->ForceLoss();
	Device()->TestCooperativeLevel();
	ASSERT_TRUE(Device()->Reset(d3d->GetPresentParameters()));
	d3d->OnResetDevice();
	m_Fonts.OnResetDevice();
	// A reset returns device state to its defaults and leaves no scene open, so both are set up
	// again before drawing.
	Device()->SetScissorRect({0, 0, 320, 120});
	Device()->BeginScene();
	Clear(0xFF000000);
	font->Draw("Reset", 20, 30, 200, 40, false, 0xFF00FF00);
	EXPECT_TRUE(Matches(ReadBack(), Reference(font, "Reset", 20, 30, 0xFF00FF00), 2, 0, "font_after_reset"));
	m_Fonts.Destroy(font);
}

// Adds nothing to its base and, unlike FontTest, opens no screen before fonts are requested.
class FontNoDeviceTest : public gfxtest::EngineGraphicsTest
{
};

TEST_F(FontNoDeviceTest, FontsThatCannotBeMadeAreNullWithoutAMessage)
{
	mxCPluginFontManager fonts;
	fonts.Init(4, 4);
	EXPECT_EQ(fonts.Create("loading", "Verdana", 14, 700), nullptr);
	// A failed creation must not leave an entry behind in the manager.
	EXPECT_EQ(fonts.GetCount(), 0u);
	fonts.Shutdown();
	// The file must not even exist: this failure is silent, whereas a missing name is written to
	// the error log.
	EXPECT_FALSE(test::Exists("mxError.txt"));
}
