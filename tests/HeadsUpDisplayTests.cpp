// HeadsUpDisplayTests.cpp -- the in-round overlay on real quads: the corner frames for two to four players, score cells and
// pulse, the powerup bar and icon, the countdown cells and the round clock.
#include "engine/plugins/mxCQuad.h"
#include "game/menu/CHeadsUpDisplay.h"
#include "tests/MenuTestSupport.h"

namespace
{
	mxCVector3 Centre(const mxCQuad* quad) { return quad->m_Transform.m_World.GetTranslation(); }
	// Local width times the x scale of the world matrix, which holds for a quad that is not
	// rotated: 256 units at 0.85 give 217.6 pixels.
	float PixelWidth(const mxCQuad* quad)
	{
		return (quad->m_aVertices[1].x - quad->m_aVertices[0].x) * quad->m_Transform.m_World.m[0][0];
	}
} // namespace

class HeadsUpDisplayTest : public test::MenuTest
{
protected:
	void SetUp() override
	{
		MenuTest::SetUp();
		// The size is set before the overlay is built again, so its layout is made for 1280 × 720,
		// which the expected positions rely on.
		CApplicationTestAccess::SetSize(m_App, 1280, 720);
		m_HUD.Destroy();
		m_HUD.Create();
	}
	// Starts a round in which player i plays definition i. The update with zero time brings the
	// overlay up to date without moving any animation on.
	void StartRound(uint32_t players)
	{
		m_Flow.SetPlayerCount(players);
		for (uint32_t i = 0; i < players; ++i)
			m_Flow.SetCharacter(i, m_Definitions.GetDefinition(i));
		m_Flow.StartRound(false);
		m_HUD.Update(0.0f);
	}
};

TEST_F(HeadsUpDisplayTest, FramesGoToTheCornersForTwoThreeAndFourPlayers)
{
	using H = CHeadsUpDisplay;
	// 1280 × 720: scale 0.85, corners 108.8 from the edges, the bottom ones 22.1 lower.
	const float c = 108.8f, b = 22.1f;
	// Indexed by ECorner, so the rows must keep the order top left, top right, bottom left, bottom
	// right. The bottom centres lie at y = 720 - 108.8 + 22.1 = 633.3.
	const float centre[4][2] = {{c, c}, {1280 - c, c}, {c, 720 - c + b}, {1280 - c, 720 - c + b}};
	struct SCase
	{
		uint32_t players;
		std::vector<H::ECorner> corners;
	};
	const SCase cases[] = {
	    {2, {H::CORNER_TOPLEFT, H::CORNER_TOPRIGHT}},
	    {3, {H::CORNER_TOPLEFT, H::CORNER_BOTTOMLEFT, H::CORNER_BOTTOMRIGHT}},
	    {4, {H::CORNER_TOPLEFT, H::CORNER_TOPRIGHT, H::CORNER_BOTTOMLEFT, H::CORNER_BOTTOMRIGHT}},
	};
	for (const SCase& k : cases)
	{
		// Leaves the round of the previous case before the next one starts with another player
		// count.
		m_Flow.ReturnToMenu(false);
		StartRound(k.players);
		// Fatal, because the loop below fetches that many frames by index.
		ASSERT_EQ(m_HUD.GetActiveFrameCount(), k.players);
		for (uint32_t i = 0; i < k.players; ++i)
		{
			const H::CFrame* frame = m_HUD.GetFrame(i);
			const H::ECorner corner = k.corners[i];
			EXPECT_EQ(frame->GetCorner(), corner) << k.players << " players, frame " << i;
			EXPECT_NEAR(Centre(frame->GetFrameQuad()).x, centre[corner][0], 0.01f);
			EXPECT_NEAR(Centre(frame->GetFrameQuad()).y, centre[corner][1], 0.01f);
			EXPECT_NEAR(PixelWidth(frame->GetFrameQuad()), 217.6f, 0.01f);
			// The corner's own picture: with three players player 2 wears the bottom-left one.
			EXPECT_EQ(frame->GetFrameQuad()->m_pTexture, m_HUD.GetCornerTexture(corner));
			// The parts mirror on the right side: the score sits towards the screen's middle.
			const bool right = corner == H::CORNER_TOPRIGHT || corner == H::CORNER_BOTTOMRIGHT;
			// 49 units at scale 0.85 are 41.65 pixels, to the right in left-hand frames and to the
			// left in right-hand ones.
			EXPECT_NEAR(Centre(frame->GetScoreQuad()).x - Centre(frame->GetFrameQuad()).x, (right ? -49 : 49) * 0.85f,
			            0.01f);
			// The player bar is not mirrored vertically: it sits 77.35 pixels above the frame's
			// centre in the bottom corners too.
			EXPECT_NEAR(Centre(frame->GetPlayerBarQuad()).y - Centre(frame->GetFrameQuad()).y, -91 * 0.85f, 0.01f);
		}
	}
}

TEST_F(HeadsUpDisplayTest, ScoreCellAndPulse)
{
	StartRound(2);
	CPlayer* player = m_Players.GetPlayer(0);
	CHeadsUpDisplay::CFrame* frame = m_HUD.GetFrame(0);
	// Fetched once and read after each update, so the overlay has to change this quad in place.
	const mxCQuad* score = frame->GetScoreQuad();
	// The score picture is a column of 13 cells, and the score picks the cell: 3 eggs start at v =
	// 3/13.
	EXPECT_FLOAT_EQ(score->m_aVertices[0].v, 3.0f / 13.0f) << "three eggs in the nest";
	m_HUD.Update(1.0f); // the nests' first eggs came while the clocks still stood at 0
	player->AddScore(); // during the countdown: no pulse
	m_HUD.Update(0.0f);
	EXPECT_FLOAT_EQ(score->m_aVertices[0].v, 4.0f / 13.0f);
	EXPECT_FLOAT_EQ(frame->GetPulse(), 1.25f);
	frame->Pulse();
	m_HUD.Update(0.0f);
	// A fresh pulse doubles the resting scale of 1.25, making the 68-unit cell 170 wide.
	EXPECT_FLOAT_EQ(score->m_aVertices[1].x - score->m_aVertices[0].x, 2.5f * 68.0f);
	// The pulse falls from 2.5 to 1.25 within 0.3125 seconds, a rate of at least 4 per second, and
	// then rests there.
	m_HUD.Update(0.3125f);
	EXPECT_FLOAT_EQ(frame->GetPulse(), 1.25f);
	EXPECT_FLOAT_EQ(score->m_aVertices[1].x - score->m_aVertices[0].x, 1.25f * 68.0f);
}

TEST_F(HeadsUpDisplayTest, PowerupBarShrinksAndTheIconFadesInTheLastSecond)
{
	StartRound(2);
	// Runs the countdown out first, so that the powerup is used in live play.
	while (m_Flow.GetCountdown() != 0.0f)
		MenuFrame(0.1f);
	CPlayer* player = m_Players.GetPlayer(1);
	const CHeadsUpDisplay::CFrame* frame = m_HUD.GetFrame(1);
	const mxCQuad* bar = frame->GetPowerupBarQuad();
	const mxCQuad* icon = frame->GetPowerupQuad();
	player->GivePowerup(1); // stone
	m_HUD.Update(0.0f);
	EXPECT_FLOAT_EQ(icon->m_aVertices[0].v, 1.0f / 8.0f);
	EXPECT_EQ(icon->m_aVertices[0].uColor >> 24, 255u);
	player->UsePowerup();
	// More than a second must remain, or the loop would never see the icon at full alpha before it
	// fades.
	ASSERT_GT(player->GetPowerupTimeLeft(), 1.0f);
	bool faded = false;
	// The cap of 2000 steps, 100 seconds of game time, ends the loop should the powerup never run
	// out.
	for (int i = 0; i < 2000 && player->GetPowerupTimeLeft() != 0.0f; ++i)
	{
		MenuFrame(0.05f);
		const float f = player->GetPowerupFraction();
		// The frame may just have used up the last of the time, and the checks below only describe
		// a running powerup.
		if (player->GetPowerupTimeLeft() == 0.0f)
			break;
		EXPECT_NEAR(bar->m_aVertices[1].x - bar->m_aVertices[0].x, 116.0f * f, 1e-3f);
		// The right edge's u shrinks along with the width, so the bar's picture is cut off rather
		// than squeezed. At half time the bar is 58 wide and ends at u = 0.5.
		EXPECT_NEAR(bar->m_aVertices[3].u, f, 1e-6f);
		EXPECT_EQ(bar->m_aVertices[2].x, -58.0f) << "the left end stays";
		const float left = player->GetPowerupTimeLeft();
		// Alpha follows the remaining time and is truncated: 0.5 seconds left gives 127.
		const uint32_t alpha = left < 1.0f ? uint32_t(left * 255.0f) : 255u;
		EXPECT_EQ(icon->m_aVertices[3].uColor >> 24, alpha);
		faded = faded || alpha < 255;
	}
	EXPECT_TRUE(faded);
}

TEST(HeadsUpDisplayClockTest, TimerCharactersAndCountdownCells)
{
	struct SClock
	{
		float timeLeft;
		uint32_t cells[4];
	};
	// Cells are minutes, separator (cell 10), tens and units. Fractions of a second are dropped:
	// 95.9 reads 1:35, and 0.5 already reads 0:00.
	const SClock clocks[] = {{120.0f, {2, 10, 0, 0}}, {65.0f, {1, 10, 0, 5}}, {9.0f, {0, 10, 0, 9}},
	                         {9.99f, {0, 10, 0, 9}},  {95.9f, {1, 10, 3, 5}}, {0.5f, {0, 10, 0, 0}}};
	for (const SClock& c : clocks)
	{
		uint32_t cells[4];
		CHeadsUpDisplay::TimerCells(c.timeLeft, cells);
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(cells[i], c.cells[i]) << c.timeLeft << " character " << i;
	}
	struct SCountdown
	{
		float countdown, timeLeft;
		int32_t cell;
	};
	// Nothing (-1) shows above 3 seconds, cell 0 from 3 down to 1.5 inclusive, and cell 1 until
	// the countdown hits 0. Cell 2 then stays for the first second of the 120-second round, 119.0
	// included.
	const SCountdown countdowns[] = {{4.5f, 120, -1}, {3.01f, 120, -1}, {3.0f, 120, 0}, {1.5f, 120, 0},
	                                 {1.49f, 120, 1}, {0.01f, 120, 1}, {0.0f, 120, 2}, {0.0f, 119.0f, 2},
	                                 {0.0f, 118.9f, -1}};
	for (const SCountdown& c : countdowns)
		EXPECT_EQ(CHeadsUpDisplay::CountdownCell(c.countdown, 120.0f, c.timeLeft), c.cell) << c.countdown << " " << c.timeLeft;
}

TEST_F(HeadsUpDisplayTest, TheClockIsDrawnDigitByDigitAtTheTopCentre)
{
	StartRound(2);
	while (m_Flow.GetCountdown() != 0.0f)
		MenuFrame(0.1f);
	// Rendering places the one timer quad four times; the last place and cell stay on it.
	m_HUD.Render();
	const mxCQuad* timer = m_HUD.GetTimerQuad();
	// The characters stand at 575, 614, 653 and 705: the steps after the minutes and the separator
	// are 39, the one after the tens is 52.
	EXPECT_FLOAT_EQ(Centre(timer).x, 640.0f - 65.0f + 39.0f + 39.0f + 52.0f);
	EXPECT_FLOAT_EQ(Centre(timer).y, 52.0f);
	EXPECT_FLOAT_EQ(timer->m_aVertices[0].u, 0.0f) << "2:00: units 0";
	// A single 55-second step takes the clock from 120 to 65 seconds.
	MenuFrame(55.0f);
	m_HUD.Render();
	EXPECT_FLOAT_EQ(timer->m_aVertices[0].u, 5.0f / 11.0f) << "1:05: units 5";
	EXPECT_FLOAT_EQ(timer->m_aVertices[1].x - timer->m_aVertices[0].x, 52.0f);
	EXPECT_NEAR(Centre(m_HUD.GetCountdownQuad()).x, 640.0f, 1e-4f);
	// The start image is no longer due at 65 seconds left, but the quad keeps the last cell it was
	// given, 2 of 3.
	EXPECT_FLOAT_EQ(m_HUD.GetCountdownQuad()->m_aVertices[0].v, 2.0f / 3.0f) << "the start image";
}
