// CHeadsUpDisplay.cpp -- the in-round overlay: a frame per player with score, powerup and bar, the countdown and the clock.
#include "game/menu/CHeadsUpDisplay.h"

#include "engine/mxLog.h"
#include "engine/plugins/mxCQuad.h"
#include "game/CApplication.h"
#include "game/CGameFlow.h"
#include "game/CPlayer.h"
#include "game/CPlayerManager.h"
#include "game/menu/MenuLinks.h"

#include <string>

namespace
{
	// The parts' places in frame units for a frame on the left side; the right side mirrors x.
	struct SOffset
	{
		float x, y;
	};
	// Offsets are relative to the frame quad's own position and are scaled with it, because the
	// parts hang under its transform.
	constexpr SOffset kPlayerBar = {-33, -91};
	constexpr SOffset kBackground = {-52, -4};
	constexpr SOffset kPowerup = {-54, -14};
	constexpr SOffset kPowerupBar = {-53, 35};
	constexpr SOffset kScore = {49, 47};

	// Mirroring only changes the sign of x: the score at (49, 47) goes to (-49, 47) on the right
	// side. The pictures themselves are not flipped.
	void Place(mxCQuad* quad, SOffset offset, bool right)
	{
		if (quad)
			quad->SetPosition(right ? -offset.x : offset.x, offset.y);
	}

	void Hang(mxCQuad* parent, mxCQuad* child)
	{
		if (parent && child)
			parent->m_Transform.AddChild(&child->m_Transform);
	}

	// Takes the quad out of its parent's transform; a frame does this to its parts before any of
	// its quads is destroyed.
	void Unhang(mxCQuad* child)
	{
		if (child)
			child->m_Transform.Detach();
	}

	// Looked up on each call and null without an application, so callers must test the result.
	CGameFlow* Flow()
	{
		return g_pApplication ? g_pApplication->GetGameFlow() : nullptr;
	}
} // namespace

// --- a player's frame -----------------------------------------------------------------------

bool CHeadsUpDisplay::CFrame::Create(uint32_t playerSlot, CHeadsUpDisplay* owner)
{
	// Builds the frame quad and its five parts in the left-side layout; Place later moves them to
	// the real corner. The owner's textures must already be loaded, since their pointers are
	// copied into the quads here. The remainder keeps the texture index within the four entries.
	m_uPlayerSlot = playerSlot;
	m_pOwner = owner;
	m_fPulse = kRestPulse;
	const std::string n = std::to_string(playerSlot + 1);
	const uint32_t white = 0xFFFFFFFFu;
	m_pFrame = menu::CreateQuad(("hud_frame_" + n).c_str(), 0, 0, 256, 256, white,
	                            owner ? owner->m_apCornerTextures[playerSlot % kFrameCount] : nullptr);
	m_pPlayerBar = menu::CreateQuad(("hud_playerbar_" + n).c_str(), kPlayerBar.x, kPlayerBar.y, 156, 37, white,
	                                owner ? owner->m_apBarTextures[playerSlot % kFrameCount] : nullptr);
	m_pBackground = menu::CreateQuad(("hud_framebg_" + n).c_str(), kBackground.x, kBackground.y, 119, 119, white,
	                                 owner ? owner->m_pBackgroundTexture : nullptr);
	m_pPowerupBar = menu::CreateQuad(("hud_powerupbar_" + n).c_str(), kPowerupBar.x, kPowerupBar.y, kPowerupBarWidth, 24,
	                                 white, owner ? owner->m_pPowerupBarTexture : nullptr);
	m_pPowerup = menu::CreateQuad(("hud_powerup_" + n).c_str(), kPowerup.x, kPowerup.y, 120, 120, white,
	                              owner ? owner->m_pPowerupTexture : nullptr);
	m_pScore = menu::CreateQuad(("hud_eggcount_" + n).c_str(), kScore.x, kScore.y, kScoreSize, kScoreSize, white,
	                            owner ? owner->m_pScoreTexture : nullptr);
	for (mxCQuad* child : {m_pPlayerBar, m_pBackground, m_pPowerupBar, m_pPowerup, m_pScore})
		Hang(m_pFrame, child);
	m_eCorner = ECorner(playerSlot % kFrameCount);
	return true;
}

// The frame's picture belongs to the corner, while the player bar keeps the texture of its slot.
// With three players, slot 1 sits at the bottom left with that corner's picture but still shows
// its own bar.
void CHeadsUpDisplay::CFrame::Place(ECorner corner, float x, float y)
{
	m_eCorner = corner;
	if (!m_pFrame)
		return;
	m_pFrame->m_pTexture = m_pOwner ? m_pOwner->m_apCornerTextures[corner] : nullptr;
	m_pFrame->SetPosition(x, y);
	// The calls below need the leading :: because this method's name hides the helper of the same
	// name.
	const bool right = corner == CORNER_TOPRIGHT || corner == CORNER_BOTTOMRIGHT;
	::Place(m_pPlayerBar, kPlayerBar, right);
	::Place(m_pBackground, kBackground, right);
	::Place(m_pPowerup, kPowerup, right);
	::Place(m_pPowerupBar, kPowerupBar, right);
	::Place(m_pScore, kScore, right);
}

// Fetched anew at each use and never stored, so the frame holds no pointer to a player that may be
// gone.
CPlayer* CHeadsUpDisplay::CFrame::Player() const
{
	CPlayerManager* players = g_pApplication ? g_pApplication->GetPlayerManager() : nullptr;
	return players ? players->GetPlayer(m_uPlayerSlot) : nullptr;
}

// Decides both whether Update resizes the time bar and whether Render draws it, so a bar with old
// geometry is not shown.
bool CHeadsUpDisplay::CFrame::PowerupRunning() const
{
	const CPlayer* player = Player();
	return player && player->GetPowerup() != 0 && player->GetPowerupTimeLeft() != 0.0f;
}

void CHeadsUpDisplay::CFrame::Update(float dt)
{
	if (m_pFrame)
		m_pFrame->m_Transform.UpdateWorld(true);
	// From 2.5 back to 1.25 at 4 per second takes about 0.31 seconds, while the picture shrinks
	// from 170 to 85 units. This comes before the player lookup, so a pulse also dies down when
	// the slot has no player.
	m_fPulse -= kPulseShrink * dt;
	if (m_fPulse < kRestPulse)
		m_fPulse = kRestPulse;
	if (m_pScore)
		m_pScore->SetSize(kScoreSize * m_fPulse, kScoreSize * m_fPulse);

	const CPlayer* player = Player();
	if (!player)
		return;
	// Scores outside the picture's thirteen cells show the nearest one.
	int32_t score = player->GetScore();
	score = score < 0 ? 0 : (score >= int32_t(kScoreCells) ? int32_t(kScoreCells) - 1 : score);
	// The cells are stacked vertically: score 5 shows the strip from 5/13 to 6/13 of the picture's
	// height.
	if (m_pScore)
		m_pScore->SetUV(0.0f, 1.0f, float(score) / float(kScoreCells), float(score + 1) / float(kScoreCells));
	int32_t kind = player->GetPowerup();
	// Unlike the score, a kind outside the table falls back to cell 0, the value that stands for
	// no powerup.
	kind = kind < 0 || kind >= int32_t(kPowerupCells) ? 0 : kind;
	if (m_pPowerup)
		m_pPowerup->SetUV(0.0f, 1.0f, float(kind) / float(kPowerupCells), float(kind + 1) / float(kPowerupCells));

	// Starts opaque on every update, which also restores the icon after an earlier powerup has
	// faded out.
	uint32_t alpha = 255;
	if (PowerupRunning())
	{
		const float f = player->GetPowerupFraction();
		if (m_pPowerupBar)
		{
			// Vertices 0 and 2 are the left edge and stay put; 1 and 3 move. The texture is cut at
			// the same fraction, so the bar is cropped and not squeezed: at 0.25 it is 29 units
			// wide and shows the first quarter of its picture.
			mxSQuadVertex* v = m_pPowerupBar->m_aVertices;
			v[1].x = v[0].x + kPowerupBarWidth * f;
			v[3].x = v[2].x + kPowerupBarWidth * f;
			m_pPowerupBar->SetUV(0.0f, f, 0.0f, 1.0f);
		}
		const float timeLeft = player->GetPowerupTimeLeft();
		// The icon fades during the last second: 0.5 seconds left gives alpha 127. Only the top
		// byte of each vertex colour is replaced.
		if (timeLeft < 1.0f)
			alpha = uint32_t(timeLeft * 255.0f);
	}
	if (m_pPowerup)
		for (mxSQuadVertex& v : m_pPowerup->m_aVertices)
			v.uColor = (alpha << 24) | (v.uColor & 0x00FFFFFFu);
}

// The order of the calls is the paint order: bar, background and icon first, then the time bar,
// the frame picture and last the score.
void CHeadsUpDisplay::CFrame::Render()
{
	for (mxCQuad* quad : {m_pPlayerBar, m_pBackground, m_pPowerup})
		if (quad)
			quad->Draw();
	if (m_pPowerupBar && PowerupRunning())
		m_pPowerupBar->Draw();
	for (mxCQuad* quad : {m_pFrame, m_pScore})
		if (quad)
			quad->Draw();
}

bool CHeadsUpDisplay::CFrame::Destroy()
{
	mxLOGCONTEXT;
	mxLog("Destroying CHeadsUpDisplay::CFrame\n");
	// The parts leave the frame's transform first, so that destroying the frame quad leaves none
	// of them attached to a dead parent.
	for (mxCQuad* child : {m_pPlayerBar, m_pBackground, m_pPowerupBar, m_pPowerup, m_pScore})
		Unhang(child);
	for (mxCQuad** quad : {&m_pFrame, &m_pPlayerBar, &m_pBackground, &m_pPowerupBar, &m_pPowerup, &m_pScore})
		menu::DestroyQuad(*quad);
	m_pOwner = nullptr;
	m_fPulse = kRestPulse;
	return true;
}

// --- the display ----------------------------------------------------------------------------

float CHeadsUpDisplay::GetFrameScale() const
{
	// Depends on the width alone: 0.85 at 1280 pixels, 1.275 at 1920.
	return menu::ScreenWidth() / 1280.0f * 0.85f;
}

// Begins by resetting every member without freeing anything, so a display that was already created
// must go through Destroy first. The shared textures are loaded before the loop, and each slot's
// own two before its frame, because CFrame::Create copies the pointers.
bool CHeadsUpDisplay::Create()
{
	*this = CHeadsUpDisplay();
	m_pBackgroundTexture = menu::LoadTexture("hud/framebackground.tga");
	m_pPowerupBarTexture = menu::LoadTexture("hud/powerupbar.tga");
	m_pPowerupTexture = menu::LoadTexture("hud/powerup.tga");
	m_pScoreTexture = menu::LoadTexture("hud/eggcount.tga");
	m_pTimerTexture = menu::LoadTexture("hud/timer.tga");
	m_pCountdownTexture = menu::LoadTexture("hud/countdown.tga");
	const float s = GetFrameScale();
	for (uint32_t i = 0; i < kFrameCount; ++i)
	{
		const std::string n = std::to_string(i + 1);
		m_apCornerTextures[i] = menu::LoadTexture(("hud/frame" + n + ".tga").c_str());
		m_apBarTextures[i] = menu::LoadTexture(("hud/P" + n + "bar.tga").c_str());
		m_apFrames[i] = new CFrame;
		m_apFrames[i]->Create(i, this);
		if (mxCQuad* frame = m_apFrames[i]->GetFrameQuad())
		{
			frame->m_Transform.m_Local.Scaling(s, s, s, mxECombine::PostMultiply);
			frame->m_Transform.UpdateWorld(true);
		}
	}
	m_pTimer = menu::CreateQuad("hud_timer", 0, 0, 52, 72, 0xFFFFFFFFu, nullptr);
	m_pCountdown = menu::CreateQuad("hud_countdown", menu::ScreenWidth() * 0.5f, menu::ScreenHeight() * 0.5f, 512.0f,
	                                512.0f / 3.0f, 0xFFFFFFFFu, m_pCountdownTexture);
	// Nothing is updated or drawn for the players until UpdateLayout has set the real count.
	m_uActiveFrames = 0;
	return true;
}

void CHeadsUpDisplay::UpdateLayout()
{
	CGameFlow* flow = Flow();
	CPlayerManager* players = g_pApplication ? g_pApplication->GetPlayerManager() : nullptr;
	// The game flow's count wins; the player manager is asked only when there is no flow.
	uint32_t count = flow ? flow->GetPlayerCount() : (players ? players->GetPlayerCount() : 0);
	m_uActiveFrames = count < kFrameCount ? count : kFrameCount;

	const float w = menu::ScreenWidth(), h = menu::ScreenHeight();
	const float s = GetFrameScale();
	// c is half of the 256-unit frame in pixels, so frames touch the screen edges; b pushes the
	// bottom ones lower. At 1280 pixels wide c is 108.8 and b is 22.1, which puts the bottom
	// centres 86.7 pixels above the lower edge.
	const float c = s * 128.0f, b = s * 26.0f;
	const float centres[4][2] = {{c, c}, {w - c, c}, {c, h - c + b}, {w - c, h - c + b}};
	// Three players leave the top right corner free; other counts fill the corners in enum order.
	static constexpr ECorner kThree[3] = {CORNER_TOPLEFT, CORNER_BOTTOMLEFT, CORNER_BOTTOMRIGHT};
	for (uint32_t i = 0; i < m_uActiveFrames; ++i)
	{
		const ECorner corner = m_uActiveFrames == 3 ? kThree[i] : ECorner(i);
		if (m_apFrames[i])
			m_apFrames[i]->Place(corner, centres[corner][0], centres[corner][1]);
	}
}

void CHeadsUpDisplay::Update(float dt)
{
	for (uint32_t i = 0; i < m_uActiveFrames; ++i)
		if (m_apFrames[i])
			m_apFrames[i]->Update(dt);
}

void CHeadsUpDisplay::TimerCells(float timeLeft, uint32_t (&cells)[4])
{
	// Fractions are cut off, and negative times count as 0: 125.9 becomes 125 seconds, shown as
	// 2:05 with cells 2, 10, 0, 5.
	const int32_t t = timeLeft > 0.0f ? int32_t(timeLeft) : 0;
	const int32_t minutes = t / 60, seconds = t % 60;
	// One minute cell: a round longer than 9:59 shows 9 there.
	cells[0] = uint32_t(minutes > 9 ? 9 : minutes);
	cells[1] = 10;
	cells[2] = uint32_t(seconds / 10);
	cells[3] = uint32_t(seconds % 10);
}

// The first step shows from 3 down to 1.5 and the second until the countdown reaches 0. The start
// image then stays for the first second of play: with a round of 120 it shows at 119.4 left and is
// gone at 118.5.
int32_t CHeadsUpDisplay::CountdownCell(float countdown, float roundLength, float timeLeft)
{
	if (countdown > 3.0f)
		return -1;
	if (countdown >= 1.5f)
		return 0;
	if (countdown > 0.0f)
		return 1;
	return roundLength - timeLeft <= 1.0f ? 2 : -1;
}

void CHeadsUpDisplay::Render()
{
	for (uint32_t i = 0; i < m_uActiveFrames; ++i)
		if (m_apFrames[i])
			m_apFrames[i]->Render();

	CGameFlow* flow = Flow();
	if (!flow)
		return;
	const float countdown = flow->GetCountdown();
	const int32_t cell = CountdownCell(countdown, flow->GetRoundLength(), flow->GetTimeLeft());
	if (cell >= 0 && m_pCountdown)
	{
		m_pCountdown->SetUV(0.0f, 1.0f, float(cell) / 3.0f, float(cell + 1) / 3.0f);
		m_pCountdown->Draw();
	}

	// The clock waits until the countdown is exactly 0, so it appears together with the start
	// image.
	if (countdown != 0.0f || !m_pTimer)
		return;
	uint32_t cells[4];
	TimerCells(flow->GetTimeLeft(), cells);
	m_pTimer->SetSize(52.0f, 72.0f);
	m_pTimer->m_pTexture = m_pTimerTexture;
	// One quad is moved and drawn four times. The steps beside the colon are narrower than the
	// 52-pixel cell, and the positions run from 65 left of the middle to 65 right of it: 575, 614,
	// 653 and 705 on a 1280-pixel screen.
	static constexpr float kAdvance[4] = {39.0f, 39.0f, 52.0f, 0.0f};
	float x = menu::ScreenWidth() * 0.5f - 65.0f;
	for (int i = 0; i < 4; ++i)
	{
		m_pTimer->SetPosition(x, 52.0f);
		m_pTimer->SetUV(float(cells[i]) / float(kTimerCells), float(cells[i] + 1) / float(kTimerCells), 0.0f, 1.0f);
		m_pTimer->Draw();
		x += kAdvance[i];
	}
}

bool CHeadsUpDisplay::Destroy()
{
	mxLOGCONTEXT;
	mxLog("Destroying CHeadsUpDisplay\n");
	// Covers all four slots, not just the active ones, because Create builds every frame. Deleting
	// corner texture i inside the loop relies on UpdateLayout never giving a slot a corner
	// numbered below its own, so no later frame still refers to it.
	for (uint32_t i = 0; i < kFrameCount; ++i)
	{
		if (m_apFrames[i])
		{
			m_apFrames[i]->Destroy();
			delete m_apFrames[i];
			m_apFrames[i] = nullptr;
		}
		menu::DestroyTexture(m_apCornerTextures[i]);
		menu::DestroyTexture(m_apBarTextures[i]);
	}
	menu::DestroyQuad(m_pTimer);
	menu::DestroyQuad(m_pCountdown);
	for (mxCTexture** texture : {&m_pBackgroundTexture, &m_pPowerupBarTexture, &m_pPowerupTexture, &m_pScoreTexture,
	                             &m_pTimerTexture, &m_pCountdownTexture})
		menu::DestroyTexture(*texture);
	m_uActiveFrames = 0;
	return true;
}
