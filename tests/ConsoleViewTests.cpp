// ConsoleViewTests.cpp -- the console's drop-down view: drawn when open, sized by its slide, fed by window messages,
// kept across device loss.
#include "engine/mxCD3D.h"
#include "engine/mxCTextFont.h"
#include "engine/plugins/mxCPluginConsole.h"
#include "tests/ScreenTestSupport.h"

#include <chrono>
#include <memory>
#include <thread>

using test::ReadText;

namespace
{
	int g_Forwarded = 0;
	intptr_t CountingProc(plat::WindowHandle, const plat::SMessage&)
	{
		++g_Forwarded;
		return 7;
	}

	plat::SMessage Key(uint32_t key, bool down = true)
	{
		plat::SMessage m;
		m.m_eType = down ? plat::MSG_KEYDOWN : plat::MSG_KEYUP;
		m.m_uKey = key;
		return m;
	}

	constexpr uint32_t kBlue = 0xFF0000FF;
} // namespace

class ConsoleViewTest : public screentest::ScreenTest
{
protected:
	void SetUp() override
	{
		ScreenTest::SetUp();
		OpenScreen(320, 240, kBlue);
		m_pConsole = std::make_unique<mxCPluginConsole>();
		ASSERT_TRUE(m_pConsole->Init(16, false));
		g_Forwarded = 0;
	}
	void TearDown() override
	{
		m_pConsole->Shutdown();
		m_pConsole.reset();
		ScreenTest::TearDown();
	}
	// Lets the view slide until it rests.
	void Settle()
	{
		const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
		const float target = m_pConsole->IsOpen() ? m_pConsole->GetViewHeightFraction() : 0.0f;
		while (m_pConsole->GetViewHeight() != target && std::chrono::steady_clock::now() < until)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
			m_pConsole->Update();
		}
		ASSERT_EQ(m_pConsole->GetViewHeight(), target);
	}
	// The view's picture outside its text column: black above the band, the white band, the
	// screen below. Inside the column the actual pixels are taken as they are.
	gfxtest::Image ViewPicture(const gfxtest::Image& actual, uint32_t bottom) const
	{
		gfxtest::Image e =
		    Expected(kBlue, {{0, 0, 320, bottom - 2, 0xFF000000}, {0, bottom - 2, 320, bottom, 0xFFFFFFFF}});
		for (uint32_t y = 0; y + 3 < bottom; ++y)
			for (uint32_t x = 4; x < 316; ++x)
				std::memcpy(&e.rgba[(size_t(y) * 320 + x) * 4], &actual.rgba[(size_t(y) * 320 + x) * 4], 4);
		return e;
	}

	std::unique_ptr<mxCPluginConsole> m_pConsole;
};

TEST_F(ConsoleViewTest, ClosedViewDrawsNothing)
{
	ASSERT_NE(m_pConsole->GetViewFont(), nullptr);
	m_pConsole->Print("a line nobody sees");
	m_pConsole->Update();
	m_pConsole->Render();
	EXPECT_TRUE(Matches(ReadBack(), Expected(kBlue, {}), 0, 0, "console_closed"));
	EXPECT_FALSE(test::Exists("mxError.txt"));
}

TEST_F(ConsoleViewTest, OpenViewShowsBackgroundLinesInputAndBand)
{
	for (int i = 0; i < 40; ++i)
		m_pConsole->Print("line %d of the console", i);
	m_pConsole->InputChar('h');
	m_pConsole->InputChar('i');
	m_pConsole->SetOpen(true);
	Settle();
	m_pConsole->Render();
	const gfxtest::Image img = ReadBack();
	EXPECT_TRUE(Matches(img, ViewPicture(img, 120), 0, 0, "console_open"));

	// White lines fill the view up to its top; the yellowish input line sits on the band.
	const int line = m_pConsole->GetViewFont()->GetLineHeight();
	uint32_t white = 0, input = 0, topRows = 0;
	for (uint32_t y = 0; y < 117; ++y)
		for (uint32_t x = 4; x < 316; ++x)
		{
			const uint32_t c = img.At(x, y);
			const uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
			if (r < 80 || g < 80)
				continue;
			if (b * 10 >= r * 8)
				++white;
			else if (int(y) >= 117 - line - 2)
				++input;
			if (int(y) < line)
				++topRows;
		}
	EXPECT_GT(white, 200u);
	EXPECT_GT(input, 5u);
	EXPECT_GT(topRows, 0u); // older lines reach the top edge

	// Closing slides it up again and it draws nothing once it is up.
	m_pConsole->SetOpen(false);
	Settle();
	Clear(kBlue);
	m_pConsole->Render();
	EXPECT_TRUE(Matches(ReadBack(), Expected(kBlue, {}), 0, 0, "console_closed_again"));
}

TEST_F(ConsoleViewTest, AHalfOpenViewIsDrawnAsFarAsItHasSlid)
{
	m_pConsole->SetOpen(true);
	m_pConsole->Update();
	std::this_thread::sleep_for(std::chrono::milliseconds(60));
	m_pConsole->Update();
	const float h = m_pConsole->GetViewHeight();
	ASSERT_GT(h, 0.0f);
	ASSERT_LT(h, 0.5f);
	m_pConsole->Render();
	const gfxtest::Image img = ReadBack();
	const uint32_t bottom = uint32_t(h * 240.0f + 0.5f);
	EXPECT_EQ(img.At(160, bottom + 1), kBlue);
	EXPECT_EQ(img.At(160, bottom - 1), 0xFFFFFFFFu);
}

TEST_F(ConsoleViewTest, WindowMessagesOpenTheViewAndTypeIntoIt)
{
	m_pConsole->SetNextWindowProc(CountingProc);
	m_pConsole->CreateCommand("kick_force", "2.5", true, nullptr);
	// Closed: everything goes on to the next procedure.
	EXPECT_EQ(mxCPluginConsole::WindowProc(nullptr, Key('A')), 7);
	EXPECT_EQ(g_Forwarded, 1);
	EXPECT_STREQ(m_pConsole->GetInputLine(), "");

	// The toggle key opens it and is not passed on; nor is a repeat of it.
	EXPECT_EQ(mxCPluginConsole::WindowProc(nullptr, Key(plat::VK_OEM_3)), 0);
	EXPECT_TRUE(m_pConsole->IsOpen());
	plat::SMessage repeat = Key(plat::VK_OEM_3);
	repeat.m_bRepeat = true;
	mxCPluginConsole::WindowProc(nullptr, repeat);
	EXPECT_TRUE(m_pConsole->IsOpen());

	const uint32_t typed[] = {'K',
	                          'I',
	                          'C',
	                          'K',
	                          plat::VK_SHIFT,
	                          plat::VK_OEM_MINUS,
	                          0,
	                          'F',
	                          'O',
	                          'R',
	                          'C',
	                          'E',
	                          plat::VK_SPACE,
	                          '4',
	                          plat::VK_OEM_PERIOD,
	                          '5'};
	for (uint32_t k : typed)
	{
		if (k == 0)
			mxCPluginConsole::WindowProc(nullptr, Key(plat::VK_SHIFT, false));
		else
			mxCPluginConsole::WindowProc(nullptr, Key(k));
	}
	EXPECT_STREQ(m_pConsole->GetInputLine(), "kick_force 4.5");
	EXPECT_EQ(g_Forwarded, 1 + 1); // only the shift release went on
	mxCPluginConsole::WindowProc(nullptr, Key(plat::VK_BACK));
	mxCPluginConsole::WindowProc(nullptr, Key('6'));
	mxCPluginConsole::WindowProc(nullptr, Key(plat::VK_RETURN));
	EXPECT_FLOAT_EQ(m_pConsole->GetCommand("kick_force")->m_fValue, 4.6f);
	EXPECT_STREQ(m_pConsole->GetInputLine(), "");
	// Releases still reach the game, so no key stays held there.
	mxCPluginConsole::WindowProc(nullptr, Key('K', false));
	EXPECT_EQ(g_Forwarded, 3);

	mxCPluginConsole::WindowProc(nullptr, Key(plat::VK_OEM_3));
	EXPECT_FALSE(m_pConsole->IsOpen());
	m_pConsole->SetToggleKey(0);
	mxCPluginConsole::WindowProc(nullptr, Key(plat::VK_OEM_3));
	EXPECT_FALSE(m_pConsole->IsOpen());
	EXPECT_EQ(g_Forwarded, 4);
	m_pConsole->SetNextWindowProc(nullptr);
}

TEST_F(ConsoleViewTest, ViewIsDrawnAgainAfterADeviceReset)
{
	m_pConsole->Print("still here");
	m_pConsole->SetOpen(true);
	Settle();
	mxCD3D* d3d = m_Core.GetD3D();
	m_pConsole->OnLostDevice();
	d3d->OnLostDevice();
	Device()->ForceLoss();
	Device()->TestCooperativeLevel();
	ASSERT_TRUE(Device()->Reset(d3d->GetPresentParameters()));
	d3d->OnResetDevice();
	m_pConsole->OnResetDevice();
	float proj[16];
	gfxtest::PixelProjection(proj, 320, 240);
	Device()->SetTransform(gfx::ETransform::Projection, proj);
	Device()->SetScissorRect({0, 0, 320, 240});
	Device()->BeginScene();
	Clear(kBlue);
	m_pConsole->Render();
	const gfxtest::Image img = ReadBack();
	EXPECT_TRUE(Matches(img, ViewPicture(img, 120), 0, 0, "console_after_reset"));
	EXPECT_FALSE(test::Exists("mxError.txt"));
}

class ConsoleNoDeviceTest : public test::EngineTest
{
};

TEST_F(ConsoleNoDeviceTest, WithoutADeviceTheFontWaitsAndTheCommandsWork)
{
	mxCPluginConsole console;
	EXPECT_TRUE(console.Init(16, false));
	EXPECT_EQ(console.GetViewFont(), nullptr);
	EXPECT_NE(console.CreateCommand("x", "1", true, nullptr), nullptr);
	console.SetOpen(true);
	console.Render(); // nothing to draw on: nothing happens
	console.Shutdown();
	EXPECT_FALSE(test::Exists("mxError.txt"));
}
