// ParticleTests.cpp -- particle definitions from XML, emitter simulation (bursts, lifetimes, colours, cones),
// attachment, sorting and drawing.
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCTextureManager.h"
#include "engine/plugins/mxCPluginTimer.h"
#include "game/CCamera.h"
#include "game/CParticleDefinitions.h"
#include "game/CParticleManager.h"
#include "platform/GraphicsDevice.h"
#include "game/ParticleEffectNames.h"
#include "tests/GameTestSupport.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

using test::ReadText;

namespace
{
	// Wraps definitions in the root element the loader insists on. A file whose root is anything
	// else is refused whole, as the <effects> case further down shows.
	std::string Emitters(const std::string& definitions)
	{
		return "<emitters>" + definitions + "</emitters>";
	}

	// A particle counts as visible only if it is not dead and its alpha is above 0. One that waits
	// for its first spawn, or has faded out completely, therefore adds nothing. Each comparison
	// result is added as 0 or 1.
	int CountVisible(const CParticleEmitter& e)
	{
		int n = 0;
		for (const SParticle& p : e.GetParticles())
			n += !p.bDead && p.fAlpha > 0.0f;
		return n;
	}
} // namespace

// Googletest builds a new fixture object for each test, so m_Defs starts empty every time and no
// definitions leak from one test into the next.
class ParticleDefinitionsTest : public test::EngineTest
{
protected:
	CParticleDefinitions m_Defs;
};

TEST_F(ParticleDefinitionsTest, EveryElementSetsItsFieldAndDefaultsStand)
{
	// The text holds three traps besides the plain elements: a second <speed>, an unknown element
	// <wobble> inside a definition, and an <other> block beside the definitions. The first must
	// overwrite, and the other two must be passed over, so two definitions remain.
	m_Defs.LoadFromText(Emitters(R"(
		<definition>
			<name value="spark"/><texturename value="spark_tex"/>
			<position x="1" y="2" z="3"/><direction y="1"/><gravity x="0" y="-9.5" z="0"/>
			<speed value="4"/><speedvariance value="1.5"/><spread value="30"/><lifespan value="0.5"/>
			<size value="2"/><growth value="-1"/><fade value="2"/>
			<sourceblend value="6"/><destblend value="1"/>
			<startcolor r="255" g="128" b="0" a="200"/><endcolor r="10" g="20"/>
			<randomcolorchannels value="1"/><alphasort value="2"/><twodimensional value="1"/>
			<numparticles value="7"/><burst value="1"/><numbursts value="3"/>
			<speed value="5"/><wobble value="9"/>
		</definition>
		<definition><size value="3"/></definition>
		<other><name value="skipped"/></other>)")
	                        .c_str());
	ASSERT_EQ(m_Defs.GetDefinitions().size(), 2u);
	const SParticleDefinition& d = m_Defs.GetDefinitions().front();
	EXPECT_EQ(d.Name, "spark");
	EXPECT_EQ(d.TextureName, "spark_tex");
	EXPECT_EQ(d.Position, (mxCVector3{1, 2, 3}));
	EXPECT_EQ(d.Direction, (mxCVector3{0, 1, 0})); // missing components stay 0
	EXPECT_EQ(d.Gravity, (mxCVector3{0, -9.5f, 0}));
	EXPECT_FLOAT_EQ(d.fSpeed, 5); // the later element wins
	EXPECT_FLOAT_EQ(d.fSpeedVariance, 1.5f);
	EXPECT_FLOAT_EQ(d.fSpread, 30);
	EXPECT_FLOAT_EQ(d.fLifespan, 0.5f);
	EXPECT_FLOAT_EQ(d.fSize, 2);
	EXPECT_FLOAT_EQ(d.fGrowth, -1);
	EXPECT_FLOAT_EQ(d.fFade, 2);
	EXPECT_EQ(d.iSourceBlend, 6);
	EXPECT_EQ(d.iDestBlend, 1);
	// Colours are packed as alpha, red, green, blue from the top byte down: a 200 is C8, r 255 is
	// FF, g 128 is 80 and b 0 is 00.
	EXPECT_EQ(d.uStartColor, 0xC8FF8000u);
	EXPECT_EQ(d.uEndColor, 0xFF0A14FFu); // a and b keep their default 255
	EXPECT_TRUE(d.bRandomColorChannels);
	// The file gives alphasort as 2, so a flag is set by a value other than 0 and not just by 1.
	EXPECT_TRUE(d.bAlphaSort);
	EXPECT_TRUE(d.bTwoDimensional);
	EXPECT_EQ(d.iParticleCount, 7);
	EXPECT_TRUE(d.bBurst);
	EXPECT_EQ(d.iBurstCount, 3);

	// A definition without elements of its own has every default, and the name "UNKNOWN".
	const SParticleDefinition& plain = m_Defs.GetDefinitions().back();
	EXPECT_EQ(plain.Name, "UNKNOWN");
	EXPECT_TRUE(plain.TextureName.empty());
	EXPECT_FLOAT_EQ(plain.fLifespan, 1);
	EXPECT_FLOAT_EQ(plain.fSize, 3);
	EXPECT_EQ(plain.iSourceBlend, 5);
	EXPECT_EQ(plain.iDestBlend, 2);
	EXPECT_EQ(plain.uStartColor, 0xFFFFFFFFu);
	EXPECT_EQ(plain.iParticleCount, 10);
	EXPECT_EQ(plain.iBurstCount, 0);
	EXPECT_FALSE(plain.bBurst);
	EXPECT_EQ(plain.pParent, nullptr);
	// The warning log is created only when something is reported, so its absence shows that
	// <wobble> and <other> were skipped silently.
	EXPECT_FALSE(test::Exists("mxWarning.txt"));
}

TEST_F(ParticleDefinitionsTest, GetFindsTheFirstOfANameAndReportsAMissingOne)
{
	m_Defs.LoadFromText(Emitters(R"(<definition><name value="a"/><size value="1"/></definition>
		<definition><name value="a"/><size value="2"/></definition>)")
	                        .c_str());
	// Two definitions share the name "a", with sizes 1 and 2. The search goes in file order and
	// stops at the first match, so a later duplicate can't be reached by name.
	SParticleDefinition* a = m_Defs.Get("a");
	ASSERT_NE(a, nullptr);
	EXPECT_FLOAT_EQ(a->fSize, 1);
	a->fSize = 9; // the stored definition itself
	EXPECT_FLOAT_EQ(m_Defs.Get("a")->fSize, 9);
	// A failed lookup returns null and also writes to the error log. The text is checked in two
	// pieces because what stands between "Line: " and the dash is left open here.
	EXPECT_EQ(m_Defs.Get("A"), nullptr); // exact names
	EXPECT_NE(ReadText("mxError.txt").find("CParticleDefinitions::Get Line: "), std::string::npos);
	EXPECT_NE(ReadText("mxError.txt").find(" - Particle definition A not found.\n"), std::string::npos);

	// A spawn of a missing definition makes nothing.
	CParticleManager manager;
	// The null from Get goes straight into Spawn, so callers can chain the two without a test in
	// between. They get null back and no emitter is added.
	EXPECT_EQ(manager.Spawn(m_Defs.Get("missing"), nullptr), nullptr);
	EXPECT_TRUE(manager.GetEmitters().empty());

	EXPECT_TRUE(m_Defs.Destroy());
	EXPECT_TRUE(m_Defs.GetDefinitions().empty());
	EXPECT_NE(ReadText("mxLog.txt").find("Destroying CEmitterDefinitions\n"), std::string::npos);
}

TEST_F(ParticleDefinitionsTest, OnlyScreenEffectsAreScaledToTheScreenWidth)
{
	m_Defs.LoadFromText(Emitters(R"(
		<definition><name value="flat"/><twodimensional value="1"/><size value="20"/><growth value="-10"/>
			<speed value="100"/><speedvariance value="40"/><gravity y="8"/><position x="4" y="2"/><lifespan value="3"/></definition>
		<definition><name value="scene"/><size value="2"/><speed value="5"/></definition>)")
	                        .c_str());
	// The factor is 0.625. It goes to lengths and to rates measured in lengths: size 20 becomes
	// 12.5, growth -10 becomes -6.25, speed 100 becomes 62.5 and its variance 40 becomes 25. In
	// the vectors, gravity 8 becomes 5 and the position (4, 2) becomes (2.5, 1.25).
	m_Defs.ScaleScreenEffects(800.0f / 1280.0f);
	const SParticleDefinition* flat = m_Defs.Get("flat");
	EXPECT_FLOAT_EQ(flat->fSize, 12.5f);
	EXPECT_FLOAT_EQ(flat->fGrowth, -6.25f);
	EXPECT_FLOAT_EQ(flat->fSpeed, 62.5f);
	EXPECT_FLOAT_EQ(flat->fSpeedVariance, 25.0f);
	EXPECT_EQ(flat->Gravity, (mxCVector3{0, 5, 0}));
	EXPECT_EQ(flat->Position, (mxCVector3{2.5f, 1.25f, 0}));
	EXPECT_FLOAT_EQ(flat->fLifespan, 3.0f); // times are not screen sizes
	// "scene" has no <twodimensional>, so its sizes are in world units and have nothing to do with
	// the width of the screen.
	EXPECT_FLOAT_EQ(m_Defs.Get("scene")->fSize, 2.0f);
	EXPECT_FLOAT_EQ(m_Defs.Get("scene")->fSpeed, 5.0f);
}

TEST_F(ParticleDefinitionsTest, UnreadableFilesLeaveTheListEmptyAndAreNamedWithTheReason)
{
	// Each row pairs the content of a file with the reason the log must give. An empty file counts
	// as malformed XML and not as a missing file.
	const struct
	{
		const char* text; // null: no file at all
		const char* why;
	} cases[] = {
	    {nullptr, "it is missing, unreadable or not a regular file"},
	    {"", "it is not well-formed XML"},
	    {"<emitters><definition>", "it is not well-formed XML"},
	    {"<effects><definition/></effects>", "its root element is not <emitters>"},
	    {"not xml", "it is not well-formed XML"},
	};
	for (const auto& c : cases)
	{
		// Each round starts with one definition loaded. The empty list after Load thus proves that
		// a failed load throws the old definitions away instead of keeping them.
		m_Defs.LoadFromText(Emitters("<definition/>").c_str());
		ASSERT_EQ(m_Defs.GetDefinitions().size(), 1u);
		// Both files of the previous round must go. Otherwise the null case would read a leftover
		// emitters.xml, and an old error message could satisfy the search below. Removing a file
		// that isn't there is no error.
		std::filesystem::remove("emitters.xml");
		std::filesystem::remove("mxError.txt");
		if (c.text)
			test::WriteText("emitters.xml", c.text);
		m_Defs.Load("emitters.xml");
		EXPECT_TRUE(m_Defs.GetDefinitions().empty()) << (c.text ? c.text : "(no file)");
		EXPECT_NE(test::ReadText("mxError.txt").find(std::string("Unable to read particle effects from emitters.xml: ") +
		                                             c.why),
		          std::string::npos)
		    << test::ReadText("mxError.txt");
	}
	// A directory by that name is no file either.
	std::filesystem::create_directory("dir.xml");
	m_Defs.Load("dir.xml");
	EXPECT_TRUE(m_Defs.GetDefinitions().empty());
}

TEST_F(ParticleDefinitionsTest, OutOfRangeValuesAreReportedAndKeptInRange)
{
	m_Defs.LoadFromText(Emitters(R"(
		<definition><name value="neg"/><numparticles value="-5"/><startcolor r="300" g="-1" b="7" a="12"/></definition>
		<definition><name value="huge"/><numparticles value="2000000000"/><size value="big"/></definition>)")
	                        .c_str());
	const SParticleDefinition* neg = m_Defs.Get("neg");
	const SParticleDefinition* huge = m_Defs.Get("huge");
	ASSERT_TRUE(neg && huge);
	EXPECT_EQ(neg->iParticleCount, 0);
	// Clamping comes before packing: r 300 becomes 255 (FF), g -1 becomes 0, while b 7 and a 12
	// (0C) pass unchanged. Without it the surplus bits of 300 or the sign bits of -1 would spill
	// into neighbouring channels.
	EXPECT_EQ(neg->uStartColor, 0x0CFF0007u); // each channel in its own byte
	// The upper limit bounds what one definition can make an emitter allocate. Two billion is cut
	// to the limit, with the definition itself kept.
	EXPECT_EQ(huge->iParticleCount, CParticleDefinitions::kMaxParticles);
	EXPECT_FLOAT_EQ(huge->fSize, 1); // not a number: the default stands
	const std::string warnings = ReadText("mxWarning.txt");
	EXPECT_NE(warnings.find("numparticles -5 is outside"), std::string::npos);
	EXPECT_NE(warnings.find("r=\"300\"> is outside 0-255"), std::string::npos);
	EXPECT_NE(warnings.find("<size value=\"big\"> is not a number"), std::string::npos);

	// An emitter of no particles is finished at once and goes at the next update.
	CParticleManager manager;
	// A count of 0 is still a valid definition, so Spawn returns an emitter, unlike for a null
	// definition. It's the update that removes it, so the pointer must not be used afterwards.
	ASSERT_NE(manager.Spawn(neg, nullptr), nullptr);
	manager.Update(0.1f);
	EXPECT_TRUE(manager.GetEmitters().empty());
}

TEST_F(ParticleDefinitionsTest, ValuesThatAreNoFiniteNumberAreReportedAndTheDefaultsStand)
{
	// A fade of nan made every particle's alpha nan, and its colour byte undefined.
	m_Defs.LoadFromText(Emitters(R"(
		<definition><name value="odd"/><numparticles value="4"/><lifespan value="1"/>
			<fade value="nan"/><size value="inf"/><growth value="-1e39"/><gravity x="0" y="nan" z="0"/></definition>)")
	                        .c_str());
	const SParticleDefinition* odd = m_Defs.Get("odd");
	ASSERT_TRUE(odd);
	// The expected values come from a freshly initialised definition, so the test keeps holding if
	// a default is changed. In Gravity just the bad y component is at stake, as x and z are
	// finite.
	const SParticleDefinition defaults{};
	EXPECT_EQ(odd->fFade, defaults.fFade);
	EXPECT_EQ(odd->fSize, defaults.fSize);
	EXPECT_EQ(odd->fGrowth, defaults.fGrowth);
	EXPECT_EQ(odd->Gravity.y, defaults.Gravity.y);
	const std::string warnings = ReadText("mxWarning.txt");
	for (const char* expected : {"<fade value=\"nan\"> is not a finite number", "<size value=\"inf\"> is not a finite number",
	                             "<growth value=\"-1e39\"> is not a finite number", "<gravity y=\"nan\"> is not a finite number"})
		EXPECT_NE(warnings.find(expected), std::string::npos) << expected << "\n" << warnings;

	CParticleManager manager;
	ASSERT_NE(manager.Spawn(odd, nullptr), nullptr);
	// Thirty steps of 0.05 s make 1.5 s, longer than the lifespan of 1, so the default values are
	// carried through spawning, ageing and a return of particles.
	for (int i = 0; i < 30; ++i)
		manager.Update(0.05f);
	manager.DestroyAllEmitters();
}

// Simulation without a device: the particles are on the CPU in any case.
class ParticleTest : public test::GameTest
{
protected:
	// The fixed seed makes the values drawn from std::rand the same in each run. The core has to
	// be initialised before the application gets its pointer, and both pointers must be set before
	// a test spawns or updates anything.
	void SetUp() override
	{
		std::srand(1234);
		ASSERT_TRUE(m_Core.Init(4, 8, 16, 4, 4, 16, 4));
		CApplicationTestAccess::SetCore(m_App, &m_Core);
		CApplicationTestAccess::SetParticleManager(m_App, &m_Manager);
	}
	// The emitters go first, since the textures and buffers they may hold belong to the core,
	// which is shut down after them.
	void TearDown() override
	{
		m_Manager.Destroy();
		m_Core.Shutdown();
	}

	// Leaves everything but name, count and lifespan at its default, so a particle stays where it
	// was spawned unless a test sets speed or gravity.
	SParticleDefinition Def(int count, float lifespan)
	{
		SParticleDefinition d;
		d.Name = "test";
		d.iParticleCount = count;
		d.fLifespan = lifespan;
		return d;
	}

	// Members are destroyed in reverse order of declaration, so the manager below goes before the
	// core it depends on. Keep the core first.
	mxCCore m_Core;
	CParticleManager m_Manager;
};

TEST_F(ParticleTest, SingleBurstShowsEveryParticleForOneLifespanThenTheEmitterGoes)
{
	SParticleDefinition d = Def(6, 1.0f);
	d.bBurst = true;
	d.iBurstCount = 1;
	CParticleEmitter* e = m_Manager.Spawn(&d, nullptr);
	ASSERT_NE(e, nullptr);
	EXPECT_EQ(CountVisible(*e), 0); // nothing before the first update
	int frames = 0;
	m_Manager.Update(0.125f);
	EXPECT_EQ(CountVisible(*e), 6);
	// One update has already run, so the counter starts at 1 and ends as the total number of
	// updates. The check precedes each update and therefore sees the state after updates 1 to 8.
	// The limit of 100 keeps an emitter that never ends from hanging the test.
	for (frames = 1; frames < 100 && !m_Manager.GetEmitters().empty(); ++frames)
	{
		EXPECT_EQ(CountVisible(*m_Manager.GetEmitters().front()), 6) << frames;
		m_Manager.Update(0.125f);
	}
	// Spawned in update 1 with the age of one step, so the lifespan is over after update 8
	// and the particles die in update 9: visible for 8 × 0.125 s, one lifespan.
	EXPECT_EQ(frames, 9);
	EXPECT_TRUE(m_Manager.GetEmitters().empty());
}

TEST_F(ParticleTest, BurstCountIsHowOftenEachParticleReturns)
{
	// A life of 1 s takes four updates of 0.25 s, and a particle returns in the same update in
	// which its previous life ends. So n bursts need 4n updates plus the one that finds the last
	// life over: 5, 9 and 13.
	const struct
	{
		int32_t bursts;
		int expectedFrames; // updates until the emitter is deleted, 0.25 s each, lifespan 1
	} cases[] = {{1, 5}, {2, 9}, {3, 13}};
	for (const auto& c : cases)
	{
		SParticleDefinition d = Def(3, 1.0f);
		d.bBurst = true;
		d.iBurstCount = c.bursts;
		m_Manager.Spawn(&d, nullptr);
		int frames = 0;
		// The limit makes an emitter that fails to end show up as a wrong count of 100 instead of
		// an endless loop.
		while (!m_Manager.GetEmitters().empty() && frames < 100)
		{
			m_Manager.Update(0.25f);
			++frames;
		}
		EXPECT_EQ(frames, c.expectedFrames) << c.bursts;
	}
	// Burst count 0 repeats for ever.
	SParticleDefinition forever = Def(3, 1.0f);
	forever.bBurst = true;
	m_Manager.Spawn(&forever, nullptr);
	// Two hundred updates are 50 s, fifty lifespans, so a count that ran down towards some end
	// would have had ample time to do so.
	for (int i = 0; i < 200; ++i)
		m_Manager.Update(0.25f);
	ASSERT_EQ(m_Manager.GetEmitters().size(), 1u);
	EXPECT_EQ(CountVisible(*m_Manager.GetEmitters().front()), 3);
}

TEST_F(ParticleTest, ContinuousEmitterFillsUpOverOneLifespan)
{
	// Four particles, lifespan 1: ages start at 0, 0.25, 0.5, 0.75, so one more appears every
	// quarter second, each in the first frame after its age has reached the lifespan.
	SParticleDefinition d = Def(4, 1.0f);
	CParticleEmitter* e = m_Manager.Spawn(&d, nullptr);
	// The particle that starts at age 0.75 has 0.875 after frame 1 and 1.0 after frame 2, so it
	// appears in frame 3. The others follow two frames apart, in frames 5, 7 and 9. In frame 11
	// the first one's life is over and it returns at once, so the count stays at 4.
	const int expected[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
	for (int frame = 0; frame < 11; ++frame)
	{
		m_Manager.Update(0.125f);
		EXPECT_EQ(CountVisible(*e), expected[frame]) << "frame " << frame + 1;
	}
	EXPECT_EQ(e->GetLiveCount(), 4);
}

TEST_F(ParticleTest, ColoursLieOnTheLineBetweenStartAndEnd)
{
	for (bool randomChannels : {false, true})
	{
		SParticleDefinition d = Def(200, 1.0f);
		d.bBurst = true;
		d.uStartColor = 0xFF000000;
		// The end colour has red 255, green 200 and blue 100. With t as the way from start to end,
		// this gives green 200t, blue 100t and alpha 255 - 127t, the three lines tested below.
		d.uEndColor = 0x80FFC864; // alpha 255 → 128 while r, g, b grow
		d.bRandomColorChannels = randomChannels;
		CParticleEmitter* e = m_Manager.Spawn(&d, nullptr);
		// One short update is enough: a burst spawns all its particles in the first one, and their
		// vertex colours are filled in the same call.
		e->Update(0.01f, true);
		// Counts the particles whose channels don't agree on one t. The tolerance of 2 covers two
		// roundings: an error of 1/255 in t shifts green by less than 1, and its own truncation
		// takes less than 1 more.
		int offLine = 0;
		for (const SParticle& p : e->GetParticles())
		{
			const uint32_t c = p.aVertices[0].uColor;
			EXPECT_EQ(c, p.aVertices[3].uColor);
			const float t = float((c >> 16) & 0xFF) / 255.0f; // red runs 0 → 255
			const float g = float((c >> 8) & 0xFF), b = float(c & 0xFF), a = float(c >> 24);
			// Every channel is truncated on its own, so t read back from red is within 1/255.
			offLine += std::fabs(g - 200.0f * t) > 2.0f || std::fabs(b - 100.0f * t) > 2.0f ||
			           std::fabs(a - (255.0f - 127.0f * t)) > 2.0f;
			EXPECT_NEAR(p.fAlpha, a / 255.0f, 1e-6f);
		}
		// With a separate random value for each channel, few particles land near the line by
		// chance. Asking for more than half of the 200 leaves room for those that do.
		if (randomChannels)
			EXPECT_GT(offLine, 100);
		else
			EXPECT_EQ(offLine, 0);
		m_Manager.DestroyAllEmitters();
	}
}

TEST_F(ParticleTest, LaunchStaysInTheConeAndMotionFollowsGravityGrowthAndFade)
{
	// The axes have length 1, including (0.6, 0.8, 0) with 0.36 + 0.64 = 1, so the dot product
	// divided by the speed is the cosine of the angle. The spread is measured from the axis to the
	// edge of the cone, and a spread of 0 leaves just the axis itself.
	const struct
	{
		mxCVector3 axis;
		float spread;
	} cases[] = {{{0, 1, 0}, 30}, {{1, 0, 0}, 10}, {{0, 0, -1}, 0}, {{0.6f, 0.8f, 0}, 45}};
	for (const auto& c : cases)
	{
		SParticleDefinition d = Def(300, 10.0f);
		d.bBurst = true;
		d.Direction = c.axis;
		d.fSpread = c.spread;
		d.fSpeed = 5;
		d.fSpeedVariance = 2;
		CParticleEmitter* e = m_Manager.Spawn(&d, nullptr);
		// A step of 0 s spawns the particles without moving or accelerating them, so the
		// velocities read below are the launch velocities.
		e->Update(0.0f, true);
		const float cosSpread = std::cos(c.spread * float(mxCMatrix::kDegToRad));
		for (const SParticle& p : e->GetParticles())
		{
			const float speed = p.Velocity.Length();
			// The variance works in both directions: 5 - 2 = 3 and 5 + 2 = 7. The small margin is
			// for rounding when the random direction is scaled.
			EXPECT_GE(speed, 3.0f - 1e-4f);
			EXPECT_LE(speed, 7.0f + 1e-4f);
			EXPECT_GE(p.Velocity.Dot(c.axis) / speed, cosSpread - 1e-4f);
		}
		m_Manager.DestroyAllEmitters();
	}

	SParticleDefinition d = Def(1, 10.0f);
	d.bBurst = true;
	d.Gravity = {0, -10, 0};
	d.fGrowth = 2;
	d.fFade = 0.5f;
	d.Position = {1, 2, 3};
	CParticleEmitter* e = m_Manager.Spawn(&d, nullptr);
	e->Update(0.5f, true); // spawned at the emitter with no speed
	// This reference is used across all the updates that follow, so the emitter's particle array
	// has to stay in place between them.
	const SParticle& p = e->GetParticles()[0];
	EXPECT_EQ(p.Position, (mxCVector3{1, 2, 3}));
	EXPECT_FLOAT_EQ(p.fAge, 0.5f);
	e->Update(0.5f, true); // the position moves with the velocity before gravity adds to it
	EXPECT_EQ(p.Position, (mxCVector3{1, 2, 3}));
	EXPECT_EQ(p.Velocity, (mxCVector3{0, -5, 0}));
	// The velocity of -5 from the previous update now moves the particle for 0.5 s: 2 - 2.5 =
	// -0.5. Size and fade have run for two updates, as the spawning one doesn't count, which is
	// why the sums below use 1 s.
	e->Update(0.5f, true);
	EXPECT_EQ(p.Position, (mxCVector3{1, -0.5f, 3}));
	EXPECT_FLOAT_EQ(p.fSize, 3.0f);  // 1 + 2 × 1 s
	EXPECT_FLOAT_EQ(p.fAlpha, 0.5f); // 1 − 0.5 × 1 s
	// The vertex alpha is the one before this frame's fade.
	EXPECT_EQ(p.aVertices[0].uColor >> 24, uint32_t(0.75f * 255.0f));
	// Each update takes 0.25 off the alpha, so it falls from 0.5 to 0 in two. The other two would
	// push it to -0.5 if it weren't held at 0.
	for (int i = 0; i < 4; ++i)
		e->Update(0.5f, true);
	EXPECT_FLOAT_EQ(p.fAlpha, 0.0f); // clamped
}

TEST_F(ParticleTest, QuadsFaceTheCameraAndTwoDimensionalOnesLieInTheScreenPlane)
{
	CCamera camera3D, camera2D;
	ASSERT_TRUE(camera3D.Create("3D Camera", 800, 600, 73.74f, 800.f / 600.f, 0.1f, 512, 0));
	ASSERT_TRUE(camera2D.Create("2D Camera", 800, 600, 0, 0, -1, 1, 2));
	// The camera is raised, tilted and turned so that its screen plane matches no world axis.
	// Quads built from world axes would fail the test below. Update must follow the setters, as
	// the matrices are read directly afterwards.
	camera3D.SetPosition({0, 100, -75});
	camera3D.SetRotation({62.5f, 30, 0});
	camera3D.Update();
	camera2D.Update();
	CApplicationTestAccess::Set3DCamera(m_App, &camera3D);
	CApplicationTestAccess::Set2DCamera(m_App, &camera2D);

	for (bool flat : {false, true})
	{
		SParticleDefinition d = Def(20, 10.0f);
		d.bBurst = true;
		d.bTwoDimensional = flat;
		d.fSize = 4;
		// The z of 7 and the launch direction along z are there for the flat case: neither may
		// reach the vertices, which must stay at z = 0.
		d.Position = {100, 200, 7};
		d.Direction = {0, 0, 1};
		d.fSpeed = 1;
		d.fSpread = 90;
		CParticleEmitter* e = m_Manager.Spawn(&d, nullptr);
		// The first update spawns the particles at the emitter, and the second moves them apart,
		// so the quads are also checked away from the starting point.
		e->Update(0.1f, true);
		e->Update(0.1f, true);
		// Row 2 of the camera's world matrix serves as its view direction. A quad that faces the
		// camera has its diagonal at right angles to this, so the dot product below is 0.
		const mxCVector3 view = camera3D.GetCamera()->m_Transform.m_World.GetRow(2);
		for (const SParticle& p : e->GetParticles())
		{
			auto corner = [&](int v) { return mxCVector3{p.aVertices[v].x, p.aVertices[v].y, p.aVertices[v].z}; };
			// A square of edge 4: the diagonal 0-3 is 4√2 long.
			EXPECT_NEAR((corner(0) - corner(3)).Length(), 4.0f * std::sqrt(2.0f), 1e-3f);
			EXPECT_NEAR((corner(0) - corner(1)).Length(), 4.0f, 1e-3f);
			if (flat)
				for (int v = 0; v < 4; ++v)
					EXPECT_EQ(p.aVertices[v].z, 0.0f);
			else
				EXPECT_NEAR((corner(0) - corner(3)).Dot(view), 0.0f, 1e-3f);
		}
		m_Manager.DestroyAllEmitters();
	}
	camera2D.Destroy();
	camera3D.Destroy();
}

TEST_F(ParticleTest, AlphaSortPutsTheFarthestFirst)
{
	CCamera camera;
	ASSERT_TRUE(camera.Create("3D Camera", 800, 600, 73.74f, 800.f / 600.f, 0.1f, 512, 0));
	camera.SetPosition({0, 0, -50});
	camera.Update();
	SParticleDefinition d = Def(50, 10.0f);
	d.bBurst = true;
	d.bAlphaSort = true;
	d.Direction = {0, 0, 1};
	d.fSpread = 80;
	d.fSpeed = 10;
	d.fSpeedVariance = 9;
	CParticleEmitter* e = m_Manager.Spawn(&d, nullptr);
	// The wide spread and speeds from 1 to 19 scatter the particles after their spawn, so that
	// their order by distance differs from the order in the array.
	for (int i = 0; i < 3; ++i)
		e->Update(0.1f, true);
	const auto& particles = e->GetParticles();
	for (size_t i = 1; i < particles.size(); ++i)
	{
		// Blending needs the far particles drawn before the near ones. The field holds the squared
		// distance, which gives the same order without a square root, and equal distances may
		// stand in either order.
		EXPECT_GE(particles[i - 1].fDistance, particles[i].fDistance);
		EXPECT_NEAR(particles[i].fDistance, (particles[i].Position - mxCVector3(0, 0, -50)).LengthSquared(), 1e-2f);
	}
	m_Manager.DestroyAllEmitters();
	camera.Destroy();
}

TEST_F(ParticleTest, OneSimulationPerTimerFrameUnlessForced)
{
	// The timer advances only when the test calls its Update, so the test decides which emitter
	// updates fall into the same frame.
	mxCPluginTimer timer;
	timer.SetFixedStep(0.1);
	timer.Init(true);
	CApplicationTestAccess::SetTimer(m_App, &timer);
	timer.Update();

	SParticleDefinition d = Def(1, 10.0f);
	d.bBurst = true;
	CParticleEmitter* e = m_Manager.Spawn(&d, nullptr);
	// The second argument forces the simulation. Without it the emitter steps once per timer
	// frame, so being updated from several places in one frame doesn't make it run faster.
	e->Update(0.1f, false);
	e->Update(0.1f, false); // same frame: only the quads
	EXPECT_NEAR(e->GetParticles()[0].fAge, 0.1f, 1e-5f);
	timer.Update();
	e->Update(0.1f, false);
	EXPECT_NEAR(e->GetParticles()[0].fAge, 0.2f, 1e-5f);
	for (int i = 0; i < 3; ++i)
		e->Update(0.1f, true); // forced: every call
	// Three forced steps within one timer frame add up: 0.2 + 3 × 0.1 = 0.5.
	EXPECT_NEAR(e->GetParticles()[0].fAge, 0.5f, 1e-6f);

	// An inactive emitter neither moves nor ages.
	e->SetEnabled(false);
	// The timer moves on first. Otherwise the unchanged age could come from the once-per-frame
	// rule and would say nothing about the emitter being disabled.
	timer.Update();
	e->Update(0.1f, false);
	EXPECT_NEAR(e->GetParticles()[0].fAge, 0.5f, 1e-6f);
	// The timer is a local variable, so the application has to let go of it before the test
	// returns and teardown begins.
	CApplicationTestAccess::SetTimer(m_App, nullptr);
	timer.Shutdown();
}

TEST_F(ParticleTest, AttachedEmittersFollowTheirNodeAndGoWithIt)
{
	mxCTransform player, other;
	player.m_Local.Translation(10, 0, 0);
	player.UpdateWorld(true);

	SParticleDefinition d = Def(2, 0.5f);
	d.Position = {0, 1, 0};
	// The parent is taken from the definition at spawn time. Clearing the field afterwards leaves
	// the first emitter attached and spawns the next two without a parent.
	d.pParent = &player; // from the definition
	CParticleEmitter* a = m_Manager.Spawn(&d, nullptr);
	d.pParent = nullptr;
	const mxCVector3 at(0, 0, 5);
	CParticleEmitter* b = m_Manager.Spawn(&d, &at); // at a position: definition offset added
	EXPECT_EQ(b->GetNode().m_World.GetTranslation(), (mxCVector3{0, 1, 5}));
	CParticleEmitter* c = m_Manager.Spawn(&d, nullptr);
	c->AttachTo(&other);
	EXPECT_EQ(a->GetNode().GetParent(), &player);

	player.m_Local.Translation(20, 0, 0);
	player.UpdateWorld(false); // moved without updating its children
	// Two lifespans pass, so both particles have spawned after the move. They must appear at the
	// node's new place plus the offset, (20, 1, 0), which means the emitter fetches its parent's
	// position itself.
	for (int i = 0; i < 4; ++i)
		m_Manager.Update(0.25f);
	for (const SParticle& p : a->GetParticles())
		EXPECT_EQ(p.Position, (mxCVector3{20, 1, 0}));
	// Moving the emitter under another parent and back off again.
	b->AttachTo(&player);
	// An emitter counts as a child of the node it is attached to, and attaching to null takes it
	// off that node's list again. The first emitter stays, leaving 1.
	EXPECT_EQ(player.GetChildCount(), 2u);
	b->AttachTo(nullptr);
	EXPECT_EQ(player.GetChildCount(), 1u);

	// Only the emitter still attached to this node goes. The one that was attached and released
	// again survives both removals, and each node ends with no child entry pointing to a deleted
	// emitter.
	m_Manager.RemoveEmittersAttachedTo(&player);
	ASSERT_EQ(m_Manager.GetEmitters().size(), 2u);
	EXPECT_EQ(player.GetChildCount(), 0u);
	m_Manager.RemoveEmittersAttachedTo(&other);
	EXPECT_EQ(m_Manager.GetEmitters().front(), b);
	EXPECT_EQ(other.GetChildCount(), 0u);
	m_Manager.DestroyAllEmitters();
	EXPECT_TRUE(m_Manager.GetEmitters().empty());
	player.Reset();
	other.Reset();
}

TEST_F(ParticleTest, DestroyLogs)
{
	SParticleDefinition d = Def(2, 1);
	m_Manager.Spawn(&d, nullptr);
	// The fixture destroys the manager again in TearDown, so Destroy has to cope with a manager
	// that is already empty.
	EXPECT_TRUE(m_Manager.Destroy());
	EXPECT_TRUE(m_Manager.GetEmitters().empty());
	EXPECT_NE(ReadText("mxLog.txt").find("Destroying CParticleManager\n"), std::string::npos);
}

// Drawing for real: a hidden window, the device, the two cameras.
class ParticleDrawTest : public ParticleTest
{
protected:
	// The order matters: the core is initialised by the base first, then the size is set, the
	// window made and its handle passed on, and only then can the device be created. If an
	// assertion fails here, the test body is skipped but TearDown still runs.
	void SetUp() override
	{
		ParticleTest::SetUp();
		m_Core.SetWidth(160);
		m_Core.SetHeight(120);
		m_Core.SetVSync(false);
		gfx::SetWindowHints();
		m_pWindow = SDL_CreateWindow("particles", 0, 0, 160, 120, gfx::WindowFlags() | SDL_WINDOW_HIDDEN);
		ASSERT_NE(m_pWindow, nullptr) << SDL_GetError();
		m_Core.SetWindowHandle(m_pWindow);
		ASSERT_TRUE(m_Core.GetD3D()->CreateDevice(0, 0));
		m_Core.GetTextureManager()->SetPath("textures/");
		ASSERT_TRUE(m_Camera2D.Create("2D Camera", 160, 120, 0, 0, -1, 1, 2));
		ASSERT_TRUE(m_Camera3D.Create("3D Camera", 160, 120, 73.74f, 160.f / 120.f, 0.1f, 512, 0));
		// From z = -10 the unturned camera looks at the world origin, so a particle spawned there
		// covers the centre pixel that the tests read.
		m_Camera3D.SetPosition({0, 0, -10});
		m_Camera2D.Update();
		m_Camera3D.Update();
		CApplicationTestAccess::Set2DCamera(m_App, &m_Camera2D);
		CApplicationTestAccess::Set3DCamera(m_App, &m_Camera3D);
	}
	// Takes things down in the reverse of their dependence: emitters with their buffers, cameras,
	// device, window, and last the core. The window may be null if SetUp stopped early.
	void TearDown() override
	{
		m_Manager.Destroy();
		m_Camera2D.Destroy();
		m_Camera3D.Destroy();
		m_Core.GetD3D()->ReleaseDevice();
		if (m_pWindow)
			SDL_DestroyWindow(m_pWindow);
		ParticleTest::TearDown();
	}

	// Draws one pass and reads the back buffer's centre pixel (r, g, b). The camera is bound
	// by hand, as the engine camera does when it begins a frame on the device.
	uint32_t DrawAndReadCentre(bool twoDimensional)
	{
		CCamera& camera = twoDimensional ? m_Camera2D : m_Camera3D;
		m_Core.GetCameraManager()->SetCurrentCamera(camera.GetCamera());
		// The update comes before drawing, since it spawns the particles and fills their quads.
		// Each call thus also ages the emitters by 0.01 s.
		m_Manager.Update(0.01f);
		gfx::Device* device = m_Core.GetD3D()->GetDevice();
		device->SetRenderTarget(0, device->GetBackBuffer());
		device->SetDepthStencil(device->GetDepthStencilSurface());
		device->SetRenderState(gfx::ERenderState::ScissorTestEnable, 0);
		// The target is cleared to opaque black, so a result of 0 means that nothing was drawn
		// over the centre.
		device->Clear(gfx::ClearTarget | gfx::ClearZBuffer, 0xFF000000, 1.0f, 0);
		device->SetTransform(gfx::ETransform::View, camera.GetCamera()->m_View.Data());
		device->SetTransform(gfx::ETransform::Projection, camera.GetCamera()->GetProjection().Data());
		// The two failure codes would read as colours that no test expects, so a failed draw or
		// read shows up as a mismatch with a recognisable value.
		if (!device->BeginScene())
			return 0xDEAD;
		if (twoDimensional)
			m_Manager.Render2D();
		else
			m_Manager.Render3D();
		device->EndScene();
		std::vector<uint8_t> rgba;
		uint32_t w = 0, h = 0;
		if (!device->ReadPixels(device->GetBackBuffer(), rgba, w, h))
			return 0xBEEF;
		// Four bytes per pixel, row by row: at 160 × 120 the centre is (60 × 160 + 80) × 4 =
		// 38720. Alpha is left out of the result.
		const size_t i = (size_t(h / 2) * w + w / 2) * 4;
		return uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
	}

	SDL_Window* m_pWindow = nullptr;
	CCamera m_Camera2D, m_Camera3D;
};

TEST_F(ParticleDrawTest, TwoDimensionalEmittersDrawOnlyInTheOverlayPass)
{
	SParticleDefinition d = Def(1, 10.0f);
	d.bBurst = true;
	d.bTwoDimensional = true;
	// A square of 60 around (80, 60) reaches from 50 to 110 across and from 30 to 90 down, well
	// over the centre of the 160 × 120 picture.
	d.fSize = 60;
	d.Position = {80, 60, 0};
	d.uStartColor = d.uEndColor = 0xFF00FF00;
	d.iDestBlend = 6; // ordinary alpha blending over black
	m_Manager.Spawn(&d, nullptr);
	// The scene pass comes first, and its update already spawns the burst. Black here therefore
	// means that the pass left the emitter out, not that there was no particle yet.
	EXPECT_EQ(DrawAndReadCentre(false), 0x000000u);
	EXPECT_EQ(DrawAndReadCentre(true), 0x00FF00u);
	// The blend states are back to what the rest of the frame expects.
	gfx::Device* device = m_Core.GetD3D()->GetDevice();
	EXPECT_EQ(device->GetRenderState(gfx::ERenderState::SrcBlend), uint32_t(gfx::BlendSrcAlpha));
	EXPECT_EQ(device->GetRenderState(gfx::ERenderState::DestBlend), uint32_t(gfx::BlendInvSrcAlpha));
	EXPECT_EQ(device->GetRenderState(gfx::ERenderState::ZWriteEnable), 1u);
	EXPECT_EQ(device->GetRenderState(gfx::ERenderState::AlphaBlendEnable), 0u);
}

TEST_F(ParticleDrawTest, SceneParticlesAreTexturedAndSurviveADeviceReset)
{
	// A 4 × 4 red picture with full alpha, as a TGA in the texture search path.
	std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 32, 8};
	for (int i = 0; i < 16; ++i)
		tga.insert(tga.end(), {0, 0, 255, 255});
	std::filesystem::create_directory("textures");
	// The picture has to be on disk before Spawn, which looks the texture up at once, as the check
	// right after it shows.
	test::WriteBytes("textures/puff.tga", tga);

	SParticleDefinition d = Def(1, 10.0f);
	d.bBurst = true;
	d.fSize = 8;
	d.TextureName = "puff";
	d.iDestBlend = 6;
	CParticleEmitter* e = m_Manager.Spawn(&d, nullptr);
	ASSERT_NE(e->GetTexture(), nullptr);
	EXPECT_EQ(DrawAndReadCentre(true), 0x000000u);
	EXPECT_EQ(DrawAndReadCentre(false), 0xFF0000u);

	// A reset comes in two calls: the first gives up the buffers, the second makes them again. The
	// emitter and its particle live on in between, so the same picture must come out afterwards
	// without a new spawn.
	m_Manager.OnLostDevice();
	EXPECT_FALSE(e->HasBuffers());
	m_Manager.OnResetDevice();
	EXPECT_TRUE(e->HasBuffers());
	EXPECT_EQ(DrawAndReadCentre(false), 0xFF0000u);

	// A texture that is not there: drawn untextured (white), not as a black square.
	SParticleDefinition missing = d;
	missing.TextureName = "nowhere";
	// One unit nearer to the camera than the red quad, which is still being drawn, so the white
	// one covers it at the centre. The white comes from the default start and end colours.
	missing.Position = {0, 0, -1};
	CParticleEmitter* m = m_Manager.Spawn(&missing, nullptr);
	EXPECT_EQ(m->GetTexture(), nullptr);
	EXPECT_EQ(DrawAndReadCentre(false), 0xFFFFFFu);
}

// A burst that ends must not take its picture with it: the next spawn of the same effect
// finds the texture made, and it goes when the definitions go.
TEST_F(ParticleDrawTest, DefinitionsHoldTheirTexturesFromTheFirstSpawnUntilTheyGo)
{
	std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 32, 8};
	for (int i = 0; i < 16; ++i)
		tga.insert(tga.end(), {0, 0, 255, 255});
	std::filesystem::create_directory("textures");
	test::WriteBytes("textures/puff.tga", tga);
	CParticleDefinitions definitions;
	definitions.LoadFromText(R"(<emitters>
		<definition><name value="splash"/><texturename value="puff"/><burst value="1"/><numbursts value="1"/>
			<numparticles value="2"/><lifespan value="0.1"/></definition>
		<definition><name value="gone"/><texturename value="nowhere"/></definition>
		<definition><name value="plain"/></definition></emitters>)");
	mxCTextureManager& textures = *m_Core.GetTextureManager();
	// The built-in textures would otherwise be made by the first spawn and counted with it. Making
	// them now and releasing this one puts them into the baseline, so later changes come from the
	// effects alone.
	mxCTexture* builtins = textures.Create("mx_embedded_white");  // the first Create makes the built-ins
	textures.Destroy(builtins);
	const uint32_t before = textures.GetCount();

	CParticleEmitter* first = m_Manager.Spawn(definitions.Get("splash"), nullptr);
	ASSERT_NE(first, nullptr);
	const mxCTexture* picture = first->GetTexture();
	ASSERT_NE(picture, nullptr);
	EXPECT_EQ(textures.GetCount(), before + 1);
	// The particles live 0.1 s and appear once, so the emitter goes after a few updates. The limit
	// of 20 ends the loop if it doesn't.
	for (int i = 0; i < 20 && !m_Manager.GetEmitters().empty(); ++i)
		m_Manager.Update(0.1f);
	ASSERT_TRUE(m_Manager.GetEmitters().empty()) << "the burst ends";
	EXPECT_EQ(textures.GetCount(), before + 1) << "held after its emitter went";
	// The same pointer as before shows that the texture was found again and not loaded a second
	// time.
	CParticleEmitter* second = m_Manager.Spawn(definitions.Get("splash"), nullptr);
	EXPECT_EQ(second->GetTexture(), picture);
	m_Manager.DestroyAllEmitters();

	// Untextured and missing pictures hold nothing; asking again changes nothing.
	EXPECT_NE(definitions.Get("gone"), nullptr);
	EXPECT_NE(definitions.Get("plain"), nullptr);
	EXPECT_NE(definitions.Get("splash"), nullptr);
	EXPECT_EQ(textures.GetCount(), before + 1);
	// The emitters were destroyed above, so the definition is the last holder of the picture.
	// Destroying the definitions releases it, and the count falls back to the baseline.
	definitions.Destroy();
	EXPECT_EQ(textures.GetCount(), before);
}

TEST_F(ParticleTest, ShippedEffectsAreAllThereAndEveryBurstEnds)
{
	const std::string dir = FLOEBRAWL_GAME_DIR;
	CParticleDefinitions defs;
	defs.Load((dir + "/data/emitters.xml").c_str());
	const auto& spawned = kSpawnedParticleEffects;
	// Effects that run until the game switches them off or removes them.
	const std::set<std::string> continuous = {"powerup_trail", "powerup_firekick_fire", "menu_ambience"};
	for (const char* name : spawned)
	{
		const SParticleDefinition* d = defs.Get(name);
		ASSERT_NE(d, nullptr) << name;
		// There is no device in this fixture, so the texture is checked as a file and not through
		// the emitter.
		EXPECT_TRUE(test::Exists(dir + "/textures/" + d->TextureName + ".tga")) << name;
		// Searching backwards from position 0 can match only at the very start, so this tests for
		// the prefix "menu_". The naming rule holds both ways: effects with it are flat, and those
		// without it are not.
		EXPECT_EQ(d->bTwoDimensional, std::string(name).rfind("menu_", 0) == 0) << name;
		EXPECT_GT(d->iParticleCount, 0) << name;
		CParticleEmitter* e = m_Manager.Spawn(d, nullptr);
		// Five seconds at 60 updates per second. A burst effect that takes longer to end fails
		// here, even if it would end later.
		for (int i = 0; i < 60 * 5 && !m_Manager.GetEmitters().empty(); ++i)
			m_Manager.Update(1.0f / 60.0f);
		EXPECT_EQ(m_Manager.GetEmitters().empty(), !continuous.count(name)) << name;
		if (!m_Manager.GetEmitters().empty())
		{
			// The pointer may be used only while the list still has the emitter, as the update
			// deletes finished ones.
			EXPECT_GT(CountVisible(*e), 0) << name;
		}
		// The next effect needs an empty list, since the loop above takes a non-empty one to mean
		// that its own emitter is still running.
		m_Manager.DestroyAllEmitters();
	}
	// The data file must load without a single warning, so a value out of range or not a number in
	// any definition fails the test, even in an effect the loop doesn't spawn.
	EXPECT_FALSE(test::Exists("mxWarning.txt"));
}
