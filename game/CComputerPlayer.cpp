// CComputerPlayer.cpp -- a computer penguin: looks at the round the way a person does and plays it through a controller of its own.
//
// Contents: creation and the floe's measure; what it sees (with its reaction time); what it
// goes for; how it steers; which buttons it presses; the virtual pad.
#include "game/CComputerPlayer.h"

#include "engine/mxCMatrix.h"
#include "engine/mxLog.h"
#include "game/CApplication.h"
#include "game/CEgg.h"
#include "game/CEggManager.h"
#include "game/CNest.h"
#include "game/CNestManager.h"
#include "game/CPlayer.h"
#include "game/CPlayerManager.h"
#include "game/CPowerup.h"
#include "game/GameplayLinks.h"

#include <algorithm>
#include <cmath>

using gameplay::Variable;

namespace
{
	// The dead zone the game gives every pad; the stick is pushed past it as a thumb would.
	constexpr float kDeadZone = 0.3f;
	// A floe the penguin cannot measure (no collision world) is taken as this wide.
	constexpr float kFallbackEdge = 12.0f;
	constexpr float kFloeProbeLimit = 40.0f;

	// Stick pushes: a creep slow enough for every egg and nest action, a trot, a run.
	constexpr float kCreep = 0.2f;
	constexpr float kTrot = 0.6f;
	constexpr float kRun = 1.0f;

	// The facing a person waits for before pressing (the game asks for a cosine of 0.5).
	constexpr float kFacing = 0.7f;

	mxCVector3 Flat(const mxCVector3& v)
	{
		return mxCVector3(v.x, 0.0f, v.z);
	}

	float FlatDistance(const mxCVector3& a, const mxCVector3& b)
	{
		return Flat(a - b).Length();
	}

	CPlayerManager* Players()
	{
		return g_pApplication ? g_pApplication->GetPlayerManager() : nullptr;
	}
	CEggManager* Eggs()
	{
		return g_pApplication ? g_pApplication->GetEggManager() : nullptr;
	}
	CNestManager* Nests()
	{
		return g_pApplication ? g_pApplication->GetNestManager() : nullptr;
	}
	CPowerup* Fish()
	{
		return g_pApplication ? g_pApplication->GetPowerup() : nullptr;
	}

	bool PlayersActive()
	{
		CPlayerManager* players = Players();
		return players && players->IsActive();
	}

	uint32_t RawAxis(float push)
	{
		if (std::fabs(push) < 1e-4f)
			return plat::kAxisCentre;
		const float magnitude = std::min(std::fabs(push), 1.0f);
		const float v = std::copysign(kDeadZone + magnitude * (1.0f - kDeadZone), push);
		const float raw = 32767.0f + v * 32767.0f;
		return static_cast<uint32_t>(std::clamp(std::lround(raw), 0L, 65535L));
	}
}

// --- creation and the floe ------------------------------------------------------------------

bool CComputerPlayer::Create(CPlayer* player, uint32_t seed)
{
	m_pPlayer = player;
	m_Random.seed(seed);
	m_Pad = mxCPluginInput::CJoystick();
	m_Pad.SetLayout(plat::kJoystickMaxButtons, 2);
	m_Pad.SetDeadZone(kDeadZone);
	m_uHistoryCount = m_uHistoryNext = 0;
	m_fTime = 0.0f;
	m_fReaction = Random(0.15f, 0.25f);
	m_fPowerupPatience = Random(2.0f, 4.0f);
	m_fThinkTimer = 0.0f;
	m_eGoal = GOAL_WANDER;
	m_pGoalEgg = nullptr;
	m_iGoalNest = -1;
	m_iGoalPlayer = 0;
	m_uHeld = 0;
	m_fEggCooldown = m_fKickCooldown = m_fPowerupHeld = 0.0f;
	m_fStuckTimer = m_fDetourTime = m_fRunUpTime = 0.0f;
	m_vStuckCheck = player ? player->GetPosition() : mxCVector3(0.0f);
	m_vGoal = m_vStuckCheck;
	MeasureFloe();
	if (player)
		player->SetVirtualPad(&m_Pad);
	return player != nullptr;
}

void CComputerPlayer::Destroy()
{
	if (m_pPlayer && m_pPlayer->GetVirtualPad() == &m_Pad)
		m_pPlayer->SetVirtualPad(nullptr);
	m_pPlayer = nullptr;
	m_pGoalEgg = nullptr;
	m_uHistoryCount = m_uHistoryNext = 0;
}

float CComputerPlayer::Random(float lo, float hi)
{
	return lo + (hi - lo) * static_cast<float>(static_cast<double>(m_Random()) / 4294967295.0);
}

void CComputerPlayer::MeasureFloe()
{
	// Walk out from the centre in each direction until the floor ends, then narrow it down.
	// A person sees the whole floe at a glance; this is that glance, once per round.
	mxCVector3 hit;
	const bool floor = gameplay::GroundHit(mxCVector3(0.0f), hit);
	for (uint32_t i = 0; i < kEdgeDirections; ++i)
	{
		if (!floor)
		{
			m_afEdge[i] = kFallbackEdge;
			continue;
		}
		const float angle = static_cast<float>(i) * (360.0f / kEdgeDirections) * static_cast<float>(mxCMatrix::kDegToRad);
		const mxCVector3 direction(std::sin(angle), 0.0f, std::cos(angle));
		float inside = 0.0f;
		float outside = kFloeProbeLimit;
		for (float r = 0.5f; r < kFloeProbeLimit; r += 0.5f)
		{
			if (!gameplay::GroundHit(direction * r, hit))
			{
				outside = r;
				break;
			}
			inside = r;
		}
		for (int step = 0; step < 5; ++step)
		{
			const float middle = 0.5f * (inside + outside);
			(gameplay::GroundHit(direction * middle, hit) ? inside : outside) = middle;
		}
		m_afEdge[i] = inside;
	}
}

float CComputerPlayer::EdgeRadius(const mxCVector3& towards) const
{
	if (towards.x == 0.0f && towards.z == 0.0f)
		return m_afEdge[0];
	float degrees = static_cast<float>(std::atan2(towards.x, towards.z) / mxCMatrix::kDegToRad);
	if (degrees < 0.0f)
		degrees += 360.0f;
	const float sector = degrees / (360.0f / kEdgeDirections);
	const uint32_t a = static_cast<uint32_t>(sector) % kEdgeDirections;
	const uint32_t b = (a + 1) % kEdgeDirections;
	const float t = sector - std::floor(sector);
	return m_afEdge[a] + (m_afEdge[b] - m_afEdge[a]) * t;
}

float CComputerPlayer::Clearance(const mxCVector3& position) const
{
	return EdgeRadius(position) - Flat(position).Length();
}

// --- what it sees ---------------------------------------------------------------------------

void CComputerPlayer::Remember()
{
	SFrame& frame = m_aHistory[m_uHistoryNext];
	frame.fTime = m_fTime;
	CPlayerManager* players = Players();
	for (int32_t i = 0; i < 4; ++i)
	{
		SSeen& seen = frame.aPlayers[i];
		const CPlayer* p = players ? players->GetPlayer(static_cast<uint32_t>(i)) : nullptr;
		seen.bPresent = p != nullptr;
		if (!p)
			continue;
		seen.vPosition = p->GetPosition();
		seen.vVelocity = p->GetVelocity();
		seen.bInPlay = p->IsInPlay();
		seen.bSinking = p->IsSinking();
		seen.bCarrying = p->IsCarryingEgg();
		seen.bStone = p->HasPowerup(CPlayer::POWERUP_STONE);
	}
	m_uHistoryNext = (m_uHistoryNext + 1) % kHistory;
	m_uHistoryCount = std::min(m_uHistoryCount + 1, kHistory);
}

CComputerPlayer::SSeen CComputerPlayer::Perceive(int32_t playerNumber) const
{
	SSeen none;
	if (playerNumber < 1 || playerNumber > 4 || m_uHistoryCount == 0)
		return none;
	// The newest glance that is at least a reaction time old, else the oldest kept.
	const SFrame* chosen = nullptr;
	for (uint32_t k = 1; k <= m_uHistoryCount; ++k)
	{
		const SFrame& frame = m_aHistory[(m_uHistoryNext + kHistory - k) % kHistory];
		chosen = &frame;
		if (frame.fTime <= m_fTime - m_fReaction)
			break;
	}
	SSeen seen = chosen->aPlayers[playerNumber - 1];
	if (seen.bPresent && !seen.bSinking)
	{
		const float late = m_fTime - chosen->fTime;
		seen.vPosition.x += seen.vVelocity.x * late;
		seen.vPosition.z += seen.vVelocity.z * late;
	}
	return seen;
}

bool CComputerPlayer::EggStillLoose() const
{
	CEggManager* eggs = Eggs();
	for (uint32_t e = 0; eggs && e < eggs->GetEggCount(); ++e)
		if (eggs->GetEgg(e) == m_pGoalEgg)
			return true;
	return false;
}

// --- what it goes for -----------------------------------------------------------------------

void CComputerPlayer::Think()
{
	m_fThinkTimer = Random(0.18f, 0.32f);
	CPlayer& me = *m_pPlayer;
	const mxCVector3 here = me.GetPosition();
	const int32_t mode = gameplay::GameMode();
	const int32_t number = me.GetPlayerNumber();

	EGoal goal = GOAL_WANDER;
	CEgg* egg = nullptr;
	int32_t nest = -1;
	int32_t hunted = 0;
	// Wandering stays the fallback; everything else has to be worth more.
	float best = 0.5f;
	auto consider = [&](float value, EGoal g, CEgg* e, int32_t n, int32_t p) {
		if (g == m_eGoal && e == m_pGoalEgg && n == m_iGoalNest && p == m_iGoalPlayer)
			value += 1.5f;  // sticks to a plan rather than dithering between two
		if (value > best)
		{
			best = value;
			goal = g;
			egg = e;
			nest = n;
			hunted = p;
		}
	};

	CNestManager* nests = Nests();
	if (me.IsCarryingEgg() && mode != 1)
	{
		// Home with it, nothing else.
		m_eGoal = GOAL_HOME;
		m_pGoalEgg = nullptr;
		m_iGoalNest = number - 1;
		m_iGoalPlayer = 0;
		return;
	}

	int32_t leader = 0;
	int32_t leaderScore = -1;
	CPlayerManager* players = Players();
	for (uint32_t i = 0; players && i < players->GetPlayerCount(); ++i)
		if (players->GetPlayer(i)->GetScore() > leaderScore && players->GetPlayer(i) != &me)
		{
			leaderScore = players->GetPlayer(i)->GetScore();
			leader = players->GetPlayer(i)->GetPlayerNumber();
		}

	if (mode != 1)
	{
		CEggManager* eggs = Eggs();
		for (uint32_t e = 0; eggs && e < eggs->GetEggCount(); ++e)
		{
			CEgg* candidate = eggs->GetEgg(e);
			const mxCVector3 at = candidate->GetPosition();
			const float distance = FlatDistance(here, at);
			// One at the very edge is worth a little less: that is where kicks end in the water.
			float value = 10.0f - 0.6f * distance - (Clearance(at) < 1.0f ? 1.0f : 0.0f);
			// Somebody else will be there first.
			for (int32_t other = 1; other <= 4; ++other)
			{
				if (other == number)
					continue;
				const SSeen seen = Perceive(other);
				if (seen.bPresent && seen.bInPlay && !seen.bCarrying && FlatDistance(seen.vPosition, at) + 3.0f < distance)
				{
					value -= 2.0f;
					break;
				}
			}
			consider(value, GOAL_EGG, candidate, -1, 0);
		}
		for (int32_t other = 1; other <= 4; ++other)
		{
			const SSeen seen = Perceive(other);
			if (other != number && seen.bPresent && seen.bInPlay && seen.bCarrying && !seen.bStone)
				consider(11.0f - 0.7f * FlatDistance(here, seen.vPosition), GOAL_HUNT, nullptr, -1, other);
		}
	}
	if (mode == 0 && nests)
		for (uint32_t n = 0; n < nests->GetNestCount(); ++n)
		{
			CNest* candidate = nests->GetNest(n);
			if (candidate->GetOwner() == number || candidate->GetEggCount() == 0)
				continue;
			float value = 5.0f + 0.4f * static_cast<float>(candidate->GetEggCount()) -
			              0.5f * FlatDistance(here, candidate->GetPosition());
			if (candidate->GetOwner() == leader)
				value += 1.0f;
			consider(value, GOAL_STEAL, nullptr, static_cast<int32_t>(n), 0);
		}

	CPowerup* fish = Fish();
	if (fish && fish->IsActive() && me.GetPowerup() == CPlayer::POWERUP_NONE)
	{
		const mxCVector3 at = fish->GetPosition();
		// Only once it is down on the ice (a fish in the air cannot be caught).
		if (at.y < 2.0f && Clearance(at) > 0.5f)
			consider(7.0f - 0.6f * FlatDistance(here, at), GOAL_FISH, nullptr, -1, 0);
	}

	for (int32_t other = 1; other <= 4; ++other)
	{
		if (other == number)
			continue;
		const SSeen seen = Perceive(other);
		// A penguin in the air is followed to where it comes down.
		if (!seen.bPresent || seen.bSinking || seen.bStone)
			continue;
		// Worth most near the water, where one kick ends it.
		const float edge = std::clamp(1.0f - (Clearance(seen.vPosition) - 2.0f) / 5.0f, 0.0f, 1.0f);
		const float distance = FlatDistance(here, seen.vPosition);
		const float value = mode == 1 ? 4.0f + 6.0f * edge - 0.5f * distance : 1.5f + 4.0f * edge - 0.5f * distance;
		consider(value, GOAL_HUNT, nullptr, -1, other);
	}

	if (goal == GOAL_WANDER && (m_eGoal != GOAL_WANDER || FlatDistance(here, m_vGoal) < 0.8f))
	{
		// Somewhere away from the edge; in deathmatch on a ring round the middle, from where
		// every kick throws outwards.
		const float angle = Random(0.0f, 360.0f) * static_cast<float>(mxCMatrix::kDegToRad);
		const mxCVector3 direction(std::sin(angle), 0.0f, std::cos(angle));
		const float edge = EdgeRadius(direction);
		m_vGoal = direction * (mode == 1 ? Random(0.6f, 0.8f) * edge : Random(0.0f, 0.45f) * edge);
	}
	if (goal != m_eGoal || egg != m_pGoalEgg || nest != m_iGoalNest || hunted != m_iGoalPlayer)
		m_fGoalTime = 0.0f;
	m_eGoal = goal;
	m_pGoalEgg = egg;
	m_iGoalNest = nest;
	m_iGoalPlayer = hunted;
}

// --- how it steers --------------------------------------------------------------------------

mxCVector3 CComputerPlayer::Steer()
{
	CPlayer& me = *m_pPlayer;
	const mxCVector3 here = Flat(me.GetPosition());
	CNestManager* nests = Nests();

	mxCVector3 target = here;
	float push = kTrot;
	// How close to the edge it lets itself go; deathmatch is fought out there.
	float margin = gameplay::GameMode() == 1 ? 1.5f : 2.5f;
	int32_t goalNest = -1;
	float creepRange = 0.0f;

	switch (m_eGoal)
	{
	case GOAL_WANDER:
		target = m_vGoal;
		if (FlatDistance(here, target) < 0.8f)
			m_fThinkTimer = 0.0f;
		break;
	case GOAL_EGG:
		if (!EggStillLoose())
		{
			m_fThinkTimer = 0.0f;
			return mxCVector3(0.0f);
		}
		target = m_pGoalEgg->GetPosition();
		push = kRun;
		margin = std::clamp(Clearance(target) - 0.3f, 0.0f, 1.0f);
		creepRange = 2.2f;
		break;
	case GOAL_HOME:
	case GOAL_STEAL:
	{
		CNest* nest = nests ? nests->GetNest(static_cast<uint32_t>(std::max(m_iGoalNest, 0))) : nullptr;
		if (!nest || m_iGoalNest < 0)
		{
			m_fThinkTimer = 0.0f;
			return mxCVector3(0.0f);
		}
		goalNest = m_iGoalNest;
		target = nest->GetPosition();
		push = kRun;
		creepRange = nest->GetDepositSphere().m_fRadius + 1.8f;
		break;
	}
	case GOAL_FISH:
	{
		CPowerup* fish = Fish();
		if (!fish || !fish->IsActive() || me.GetPowerup() != CPlayer::POWERUP_NONE)
		{
			m_fThinkTimer = 0.0f;
			return mxCVector3(0.0f);
		}
		target = fish->GetPosition();
		push = kRun;
		margin = std::clamp(Clearance(target) - 0.3f, 0.0f, 1.0f);
		break;
	}
	case GOAL_HUNT:
	{
		SSeen seen = Perceive(m_iGoalPlayer);
		if (seen.bPresent && !seen.bInPlay && !seen.bSinking)
		{
			// In the air: where it will land, about half a second on.
			seen.vPosition.x += seen.vVelocity.x * 0.5f;
			seen.vPosition.z += seen.vVelocity.z * 0.5f;
		}
		if (!seen.bPresent || seen.bSinking)
		{
			m_fThinkTimer = 0.0f;
			target = here;
			break;
		}
		const mxCVector3 them = Flat(seen.vPosition);
		push = kRun;
		margin = 1.0f;
		const float apart = FlatDistance(here, them);
		// Too close and too slow to kick (a kick throws with the kicker's own speed): back
		// off towards the middle of the floe and take a run at it.
		if (seen.bInPlay && apart < 1.3f && Flat(me.GetVelocity()).Length() < 3.0f && m_fRunUpTime <= 0.0f)
			m_fRunUpTime = 0.8f;
		if (apart >= 3.0f)
			m_fRunUpTime = 0.0f;
		if (m_fRunUpTime > 0.0f)
		{
			const mxCVector3 inward = them.Length() > 0.5f ? -them.Normalized() : (here - them).Normalized();
			target = them + inward * 2.8f;
		}
		else if (!seen.bCarrying && Clearance(them) < 6.0f)
		{
			// Kicks throw along the kicker's run: come at them from the middle of the floe so
			// that the run, and the throw, point at the water.
			mxCVector3 outward = them.Length() > 0.5f ? them.Normalized() : (them - here).Normalized();
			const mxCVector3 fromThem = here - them;
			if (fromThem.Dot(outward) > -0.6f * fromThem.Length() && fromThem.Length() > 0.6f)
			{
				mxCVector3 side(-outward.z, 0.0f, outward.x);
				if (side.Dot(fromThem) < 0.0f)
					side = -side;
				target = them - outward * 2.2f + side * 1.2f;
			}
			else
				target = them + outward * 1.5f;
		}
		else
		{
			// A carrier: cut it off where it will be.
			const float lead = std::min(FlatDistance(here, them) / 6.0f, 0.6f);
			target = them + Flat(seen.vVelocity) * lead;
		}
		break;
	}
	}

	if (m_fDetourTime > 0.0f)
	{
		target = m_vDetour;
		push = kTrot;
		creepRange = 0.0f;
	}

	mxCVector3 toTarget = Flat(target - here);
	const float distance = toTarget.Length();
	if (distance < 0.05f)
		return mxCVector3(0.0f);
	mxCVector3 direction = toTarget * (1.0f / distance);
	if (creepRange > 0.0f && distance < creepRange)
		push = kCreep;

	// Around the nests it is not going to.
	for (uint32_t n = 0; nests && n < nests->GetNestCount(); ++n)
	{
		if (static_cast<int32_t>(n) == goalNest)
			continue;
		const mxCVector3 away = here - nests->GetNest(n)->GetPosition();
		const float d = Flat(away).Length();
		const float reach = nests->GetNest(n)->GetBoundingSphere().m_fRadius + 1.4f;
		if (d > 0.0f && d < reach)
			direction += Flat(away) * ((reach - d) / (reach * d) * 1.5f);
	}

	// Off the edge: the fence holds a penguin on its feet, but the edge is where a kick
	// throws it into the water.
	const float clearance = Clearance(here);
	if (clearance < margin && here.Length() > 0.01f)
	{
		const mxCVector3 outward = here.Normalized();
		const float urgency = (margin - clearance) / margin;
		const float out = direction.Dot(outward);
		if (out > 0.0f)
			direction -= outward * (out * std::min(1.0f, urgency * 1.5f));
		direction -= outward * (0.8f * urgency);
	}

	direction.Normalize();
	return direction * push;
}

// --- which buttons --------------------------------------------------------------------------

uint32_t CComputerPlayer::Buttons(float dt)
{
	m_fEggCooldown -= dt;
	m_fKickCooldown -= dt;
	CPlayer& me = *m_pPlayer;
	if (!PlayersActive() || !me.IsInPlay())
		return 0;
	const int32_t mode = gameplay::GameMode();
	const int32_t number = me.GetPlayerNumber();
	const mxCVector3 here = Flat(me.GetPosition());
	const mxCVector3 forward = Flat(me.GetForward()).Normalized();
	const float speed = Flat(me.GetVelocity()).Length();
	auto facing = [&](const mxCVector3& at) { return forward.Dot(Flat(at - here).Normalized()) >= kFacing; };
	uint32_t buttons = 0;

	CNestManager* nests = Nests();
	if (m_fEggCooldown <= 0.0f && !me.IsKicking())
	{
		const float slowEnough = std::min(Variable("EggDepositMaximumSpeed"), 3.5f);
		if (me.IsCarryingEgg())
		{
			CNest* home = nests ? nests->GetNest(static_cast<uint32_t>(number - 1)) : nullptr;
			if (home && home->GetEggCount() < CNest::kMaxEggs && speed <= slowEnough &&
			    gameplay::Intersects(me.GetBoundingSphere(), home->GetDepositSphere()) && facing(home->GetPosition()))
				buttons |= 1u << kButtonEgg;
		}
		else if (mode != 1)
		{
			CEggManager* eggs = Eggs();
			const float factor = Variable("EggBoundingBoxFactor");
			for (uint32_t e = 0; eggs && e < eggs->GetEggCount(); ++e)
			{
				const CEgg* egg = eggs->GetEgg(e);
				mxCSphere reach = egg->GetBoundingSphere();
				reach.m_fRadius *= factor;
				if (gameplay::Intersects(reach, me.GetBoundingSphere()) && facing(egg->GetPosition()) &&
				    egg->GetVelocity().Length() <= Variable("EggPickupEggMaxSpeed"))
					buttons |= 1u << kButtonEgg;
			}
			for (uint32_t n = 0; mode == 0 && nests && n < nests->GetNestCount(); ++n)
			{
				const CNest* nest = nests->GetNest(n);
				if (nest->GetOwner() != number && nest->GetEggCount() > 0 && speed <= slowEnough &&
				    gameplay::Intersects(me.GetBoundingSphere(), nest->GetDepositSphere()) && facing(nest->GetPosition()))
					buttons |= 1u << kButtonEgg;
			}
		}
		if (buttons)
			m_fEggCooldown = 0.12f;
	}

	int32_t nearest = 0;
	float nearestDistance = 1e9f;
	bool carrierAround = false;
	for (int32_t other = 1; other <= 4; ++other)
	{
		if (other == number)
			continue;
		const SSeen seen = Perceive(other);
		if (!seen.bPresent || !seen.bInPlay)
			continue;
		const float distance = FlatDistance(here, seen.vPosition);
		if (distance < nearestDistance)
		{
			nearestDistance = distance;
			nearest = other;
		}
		carrierAround = carrierAround || seen.bCarrying;
		if (me.IsCarryingEgg() || me.IsKicking() || m_fKickCooldown > 0.0f || seen.bStone)
			continue;
		const bool worthIt = mode == 1 || seen.bCarrying || Clearance(seen.vPosition) < 4.5f || other == m_iGoalPlayer;
		if (worthIt && distance < 1.75f && speed >= (mode == 1 ? 4.0f : 2.5f) && facing(seen.vPosition))
		{
			buttons |= 1u << kButtonKick;
			m_fKickCooldown = 0.5f;
		}
	}

	const int32_t powerup = me.GetPowerup();
	if (powerup != CPlayer::POWERUP_NONE && me.GetPowerupTimeLeft() == 0.0f)
	{
		m_fPowerupHeld += dt;
		bool use = false;
		if (powerup == CPlayer::POWERUP_FIREKICK)
			use = (nearest && nearestDistance < 6.0f) || m_fPowerupHeld > m_fPowerupPatience;
		else if (powerup == CPlayer::POWERUP_STONE)
			use = (me.IsCarryingEgg() && nearest && nearestDistance < 5.0f) || m_fPowerupHeld > 2.0f * m_fPowerupPatience;
		else if (powerup == CPlayer::POWERUP_SWAP)
			use = !me.IsCarryingEgg() && (carrierAround || m_fPowerupHeld > 3.0f * m_fPowerupPatience ||
			                              (mode == 1 && Clearance(here) < 2.0f));
		if (use)
			buttons |= 1u << kButtonPowerup;
	}
	else
		m_fPowerupHeld = 0.0f;
	return buttons;
}

// --- the frame ------------------------------------------------------------------------------

void CComputerPlayer::Update(float dt)
{
	if (!m_pPlayer)
		return;
	m_fTime += dt;
	Remember();

	mxCVector3 stick(0.0f);
	uint32_t buttons = 0;
	if (PlayersActive() && !m_pPlayer->IsSinking())
	{
		m_fGoalTime += dt;
		m_fThinkTimer -= dt;
		m_fDetourTime -= dt;
		m_fRunUpTime -= dt;
		// A plan that has not worked for a long while is dropped for a short stroll.
		if (m_fGoalTime > 8.0f && m_eGoal != GOAL_WANDER && m_eGoal != GOAL_HUNT)
		{
			m_fGoalTime = 0.0f;
			m_fDetourTime = 1.0f;
			const float angle = Random(0.0f, 360.0f) * static_cast<float>(mxCMatrix::kDegToRad);
			const mxCVector3 direction(std::sin(angle), 0.0f, std::cos(angle));
			m_vDetour = direction * Random(0.0f, 0.4f * EdgeRadius(direction));
		}
		if (m_fThinkTimer <= 0.0f)
			Think();
		stick = Steer();
		buttons = Buttons(dt);

		// Pushing and not getting anywhere (wedged between a nest and a penguin): step aside.
		m_fStuckTimer += dt;
		if (m_fStuckTimer >= 1.5f)
		{
			if (FlatDistance(m_pPlayer->GetPosition(), m_vStuckCheck) < 0.5f && stick.Length() > 0.5f)
			{
				const mxCVector3 here = Flat(m_pPlayer->GetPosition());
				mxCVector3 side(-stick.z, 0.0f, stick.x);
				if (Random(0.0f, 1.0f) < 0.5f)
					side = -side;
				m_vDetour = here + side.Normalized() * 2.5f - here.Normalized() * 1.0f;
				m_fDetourTime = 0.7f;
			}
			m_vStuckCheck = m_pPlayer->GetPosition();
			m_fStuckTimer = 0.0f;
		}
	}
	else
		m_fThinkTimer = 0.0f;

	// A press is a button going down: one held last frame has to be let go first.
	buttons &= ~m_uHeld;
	m_uHeld = buttons;
	FeedPad(stick, buttons);
}

void CComputerPlayer::FeedPad(const mxCVector3& stick, uint32_t buttons)
{
	// The player reads a pad as the direction (−axis 0, −axis 1) in world x and z.
	plat::SJoystickState state;
	state.m_uButtons = buttons;
	state.m_auAxes[0] = RawAxis(-stick.x);
	state.m_auAxes[1] = RawAxis(-stick.z);
	m_Pad.Feed(state);
}
