// CHeadsUpDisplay.cpp -- the in-round overlay: a frame per player with score, powerup and bar, the countdown and the clock.
#include "game/menu/CHeadsUpDisplay.h"

#include "engine/mxLog.h"
#include "game/CApplication.h"
#include "game/CPlayerManager.h"

bool CHeadsUpDisplay::CFrame::Create(uint32_t playerSlot, CHeadsUpDisplay* owner)
{
	m_uPlayerSlot = playerSlot;
	m_pOwner = owner;
	m_fPulse = kRestPulse;
	return true;
}

void CHeadsUpDisplay::CFrame::Update(float dt)
{
	m_fPulse -= kPulseShrink * dt;
	if (m_fPulse < kRestPulse)
		m_fPulse = kRestPulse;
}

void CHeadsUpDisplay::CFrame::Render()
{
}

bool CHeadsUpDisplay::CFrame::Destroy()
{
	mxLOGCONTEXT;
	mxLog("Destroying CHeadsUpDisplay::CFrame\n");
	m_pOwner = nullptr;
	m_fPulse = kRestPulse;
	return true;
}

bool CHeadsUpDisplay::Create()
{
	for (uint32_t i = 0; i < kFrameCount; ++i)
	{
		m_apFrames[i] = new CFrame;
		m_apFrames[i]->Create(i, this);
	}
	m_uActiveFrames = 0;
	return true;
}

void CHeadsUpDisplay::UpdateLayout()
{
	CPlayerManager* players = g_pApplication ? g_pApplication->GetPlayerManager() : nullptr;
	const uint32_t count = players ? players->GetPlayerCount() : 0;
	m_uActiveFrames = count < kFrameCount ? count : kFrameCount;
}

void CHeadsUpDisplay::Update(float dt)
{
	for (uint32_t i = 0; i < m_uActiveFrames; ++i)
		if (m_apFrames[i])
			m_apFrames[i]->Update(dt);
}

void CHeadsUpDisplay::Render()
{
	for (uint32_t i = 0; i < m_uActiveFrames; ++i)
		if (m_apFrames[i])
			m_apFrames[i]->Render();
}

bool CHeadsUpDisplay::Destroy()
{
	mxLOGCONTEXT;
	mxLog("Destroying CHeadsUpDisplay\n");
	for (CFrame*& frame : m_apFrames)
		if (frame)
		{
			frame->Destroy();
			delete frame;
			frame = nullptr;
		}
	m_uActiveFrames = 0;
	return true;
}
