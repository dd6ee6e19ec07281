// CHeadsUpDisplay.h -- the in-round overlay: a frame per player with score, powerup and bar, the countdown and the clock.
//
// Gameplay reaches it only through GetFrame(n)->Pulse(), which makes a player's score
// picture swell when the score changes during play.
#pragma once

#include <cstdint>

class CHeadsUpDisplay
{
public:
	static constexpr uint32_t kFrameCount = 4;
	static constexpr float    kRestPulse = 1.25f;
	static constexpr float    kPulse = 2.5f;
	static constexpr float    kPulseShrink = 4.0f;  // per second
	static constexpr float    kScoreSize = 68.0f;

	class CFrame
	{
	public:
		bool Create(uint32_t playerSlot, CHeadsUpDisplay* owner);
		void Update(float dt);
		void Render();
		bool Destroy();
		// The score picture jumps to 2.5 × its size and shrinks back to 1.25 × at 4 per second.
		void Pulse() { m_fPulse = kPulse; }

		float    GetPulse() const { return m_fPulse; }
		float    GetScoreSize() const { return kScoreSize * m_fPulse; }
		uint32_t GetPlayerSlot() const { return m_uPlayerSlot; }

	private:
		uint32_t         m_uPlayerSlot = 0;
		CHeadsUpDisplay* m_pOwner = nullptr;
		float            m_fPulse = kRestPulse;
	};

	bool Create();
	// At every round start, once the players exist.
	void UpdateLayout();
	void Update(float dt);
	void Render();
	bool Destroy();

	CFrame*  GetFrame(uint32_t slot) const { return slot < kFrameCount ? m_apFrames[slot] : nullptr; }
	uint32_t GetActiveFrameCount() const { return m_uActiveFrames; }

private:
	CFrame*  m_apFrames[kFrameCount] = {};
	uint32_t m_uActiveFrames = 0;
};
