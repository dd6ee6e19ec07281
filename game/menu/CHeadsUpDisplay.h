// CHeadsUpDisplay.h -- the in-round overlay: a frame per player in a screen corner with its bar, score, powerup icon and
// powerup time, the countdown and start image in the centre, and the round clock at the top.
//
// Gameplay reaches it only through GetFrame(n)->Pulse(), which makes a player's score
// picture swell when the score changes during play. Everything is screen-space quads; a
// frame's quad carries the frame scale and its five parts hang under it.
#pragma once

#include <cstdint>

class mxCQuad;
class mxCTexture;
class CPlayer;

class CHeadsUpDisplay
{
public:
	static constexpr uint32_t kFrameCount = 4;
	static constexpr float    kRestPulse = 1.25f;
	static constexpr float    kPulse = 2.5f;
	static constexpr float    kPulseShrink = 4.0f;  // per second
	static constexpr float    kScoreSize = 68.0f;
	static constexpr float    kPowerupBarWidth = 116.0f;
	static constexpr uint32_t kScoreCells = 13;
	static constexpr uint32_t kPowerupCells = 8;
	static constexpr uint32_t kTimerCells = 11;

	enum ECorner
	{
		CORNER_TOPLEFT,
		CORNER_TOPRIGHT,
		CORNER_BOTTOMLEFT,
		CORNER_BOTTOMRIGHT,
	};

	class CFrame
	{
	public:
		bool Create(uint32_t playerSlot, CHeadsUpDisplay* owner);
		void Update(float dt);
		void Render();
		bool Destroy();
		// The score picture jumps to 2.5 × its size and shrinks back to 1.25 × at 4 per second.
		void Pulse() { m_fPulse = kPulse; }

		// Moves the frame to a corner: its picture and the side its parts are laid out for.
		void Place(ECorner corner, float x, float y);

		float    GetPulse() const { return m_fPulse; }
		float    GetScoreSize() const { return kScoreSize * m_fPulse; }
		uint32_t GetPlayerSlot() const { return m_uPlayerSlot; }
		ECorner  GetCorner() const { return m_eCorner; }
		mxCQuad* GetFrameQuad() const { return m_pFrame; }
		mxCQuad* GetPlayerBarQuad() const { return m_pPlayerBar; }
		mxCQuad* GetBackgroundQuad() const { return m_pBackground; }
		mxCQuad* GetPowerupBarQuad() const { return m_pPowerupBar; }
		mxCQuad* GetPowerupQuad() const { return m_pPowerup; }
		mxCQuad* GetScoreQuad() const { return m_pScore; }

	private:
		CPlayer* Player() const;
		bool     PowerupRunning() const;

		uint32_t         m_uPlayerSlot = 0;
		mxCQuad*         m_pFrame = nullptr;
		mxCQuad*         m_pPlayerBar = nullptr;
		mxCQuad*         m_pBackground = nullptr;
		mxCQuad*         m_pPowerupBar = nullptr;
		mxCQuad*         m_pPowerup = nullptr;
		mxCQuad*         m_pScore = nullptr;
		CHeadsUpDisplay* m_pOwner = nullptr;
		float            m_fPulse = kRestPulse;
		ECorner          m_eCorner = CORNER_TOPLEFT;
	};

	bool Create();
	// At every round start, once the players exist: the frames go to their corners.
	void UpdateLayout();
	void Update(float dt);
	void Render();
	bool Destroy();

	CFrame*  GetFrame(uint32_t slot) const { return slot < kFrameCount ? m_apFrames[slot] : nullptr; }
	uint32_t GetActiveFrameCount() const { return m_uActiveFrames; }
	// Frame units to pixels: (W / 1280) × 0.85.
	float GetFrameScale() const;
	mxCTexture* GetScoreTexture() const { return m_pScoreTexture; }
	mxCTexture* GetCornerTexture(uint32_t corner) const { return corner < kFrameCount ? m_apCornerTextures[corner] : nullptr; }
	mxCQuad* GetTimerQuad() const { return m_pTimer; }
	mxCQuad* GetCountdownQuad() const { return m_pCountdown; }

	// The clock's four characters for a time left: minute, colon (cell 10), tens, units.
	static void TimerCells(float timeLeft, uint32_t (&cells)[4]);
	// Which countdown cell shows (0 first step, 1 second step, 2 start), or -1 for none.
	static int32_t CountdownCell(float countdown, float roundLength, float timeLeft);

private:
	friend class CFrame;

	CFrame*     m_apFrames[kFrameCount] = {};
	mxCTexture* m_apCornerTextures[kFrameCount] = {};
	mxCTexture* m_apBarTextures[kFrameCount] = {};
	mxCTexture* m_pBackgroundTexture = nullptr;
	mxCTexture* m_pPowerupBarTexture = nullptr;
	mxCTexture* m_pPowerupTexture = nullptr;
	mxCTexture* m_pScoreTexture = nullptr;
	mxCQuad*    m_pTimer = nullptr;
	mxCTexture* m_pTimerTexture = nullptr;
	mxCTexture* m_pCountdownTexture = nullptr;
	mxCQuad*    m_pCountdown = nullptr;
	uint32_t    m_uActiveFrames = 0;
};
