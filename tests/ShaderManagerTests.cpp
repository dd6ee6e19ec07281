// ShaderManagerTests.cpp -- effects by name through the file system, the default effect as fallback, reloads and shutdown texts.
#include "engine/mxCShaderManager.h"
#include "engine/mxCD3D.h"
#include "platform/EffectParser.h"
#include "platform/GraphicsDevice.h"
#include "tests/EngineGraphicsTestSupport.h"

#include <cstdio>
#include <string>

using test::ReadText;

namespace
{
	// Checks how the shader manager finds effects by name, shares and counts records, falls back
	// to its default effect and logs what it does. Tests write effect files or pass effect text,
	// call Create or Reload, and then look at the records and at mxLog.txt and mxError.txt. The
	// technique name given to Effect is the mark that tells sources apart: the shader code is the
	// same each time, so HasTechnique shows which text a record was built from. References taken
	// with Create are given back with Destroy, except in the shutdown test, which leaves a record
	// for Shutdown to report.
	std::string Effect(const char* technique)
	{
		return std::string("vertex V { void main() { gl_Position = mx_Position; } }\n"
		                   "fragment F { void main() { mx_FragColor = vec4(1.0); } }\n"
		                   "technique ") +
		       technique + " { pass Pass0 { vertex = V; fragment = F; } }\n";
	}
}

class ShaderManagerTest : public gfxtest::EngineGraphicsTest
{
protected:
	void SetUp() override
	{
		EngineGraphicsTest::SetUp();
		MakeWindow(64, 64);
		// A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can use
		// m_pShaders without checking it.
		ASSERT_TRUE(m_Core.GetD3D()->CreateDevice(0, 0));
		m_pShaders = m_Core.GetShaderManager();
		ASSERT_NE(m_pShaders, nullptr);
	}
	mxCShaderManager* m_pShaders = nullptr;
};

TEST_F(ShaderManagerTest, NamesWithAndWithoutExtensionShareOneRecord)
{
	test::WriteText("water.fx", Effect("Water"));
	mxCShader* a = m_pShaders->Create("water.fx");
	mxCShader* b = m_pShaders->Create("water");
	mxCShader* c = m_pShaders->Create("water.fxo");
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a, b);
	EXPECT_EQ(a, c);
	EXPECT_EQ(a->m_iRefCount, 3);
	EXPECT_STREQ(a->GetName(), "water");
	ASSERT_NE(a->GetEffect(), nullptr);
	EXPECT_TRUE(a->GetEffect()->HasTechnique("Water"));
	// The default effect was made on the first Create.
	ASSERT_NE(m_pShaders->GetDefault(), nullptr);
	EXPECT_STREQ(m_pShaders->GetDefault()->GetName(), "mx_embedded_default");
	// Destroy nulls the pointer it is given even while other references remain, so the count is
	// read through c afterwards: 3 less 2 leaves 1.
	m_pShaders->Destroy(a);
	m_pShaders->Destroy(b);
	EXPECT_EQ(a, nullptr);
	EXPECT_EQ(c->m_iRefCount, 1);
	m_pShaders->Destroy(c);
	// One search text spans both lines, so it also checks that the default comes first with
	// nothing logged between.
	EXPECT_NE(ReadText("mxLog.txt").find(" Creating shader: mx_embedded_default\n Creating shader: water\n"),
	          std::string::npos);
	EXPECT_NE(ReadText("mxLog.txt").find(" Destroying shader: water\n"), std::string::npos);
	EXPECT_FALSE(test::Exists("mxError.txt"));
}

TEST_F(ShaderManagerTest, SourceIsPreferredAndThePrecompiledFormIsUsedAlone)
{
	test::WriteText("both.fx", Effect("FromSource"));
	test::WriteText("both.fxo", gfx::MakePrecompiledEffect(Effect("FromBinary")));
	test::WriteText("only.fxo", gfx::MakePrecompiledEffect(Effect("FromBinary")));
	mxCShader* both = m_pShaders->Create("both");
	mxCShader* only = m_pShaders->Create("only");
	EXPECT_TRUE(both->GetEffect()->HasTechnique("FromSource"));
	EXPECT_TRUE(only->GetEffect()->HasTechnique("FromBinary"));
	m_pShaders->Destroy(both);
	m_pShaders->Destroy(only);
}

TEST_F(ShaderManagerTest, FailuresLogTheirTextsAndFallBackToTheDefault)
{
	// The effect itself is well formed; only the undeclared name nope makes the vertex program
	// fail to compile.
	test::WriteText("broken.fx", "vertex V { void main() { gl_Position = nope; } }\n"
	                             "fragment F { void main() { mx_FragColor = vec4(1.0); } }\n"
	                             "technique T { pass P { vertex = V; fragment = F; } }\n");
	mxCShader* broken = m_pShaders->Create("broken.fx");
	mxCShader* missing = m_pShaders->Create("missing.fx");
	mxCShader* empty = m_pShaders->Create("");
	mxCShader* def = m_pShaders->GetDefault();
	ASSERT_NE(def, nullptr);
	EXPECT_EQ(broken, def);
	EXPECT_EQ(missing, def);
	EXPECT_EQ(empty, def);
	EXPECT_EQ(def->m_iRefCount, 4);  // its own and three fallbacks
	EXPECT_EQ(m_pShaders->GetRegistry().Find("broken"), nullptr);  // no half-made record
	const std::string errors = ReadText("mxError.txt");
	// The compiler's text must come before the line that gives up on the shader. The positions are
	// asserted first because comparing npos would prove nothing.
	const size_t compile = errors.find("mxCShaderManager::Create Line:");
	const size_t fx = errors.find("Fx Compile Error: broken: vertex program 'V':\nbroken(1,");
	const size_t failed = errors.find(" - Failed to create shader: broken\n");
	ASSERT_NE(compile, std::string::npos) << errors;
	ASSERT_NE(fx, std::string::npos) << errors;
	ASSERT_NE(failed, std::string::npos) << errors;
	EXPECT_LT(fx, failed);
	// This message keeps the name as it was passed, extension included, while the compile messages
	// use the bare name.
	EXPECT_NE(errors.find(" - Failed to create shader: missing.fx. File not found\n"), std::string::npos) << errors;
	for (mxCShader* s : {broken, missing, empty})
	{
		mxCShader* p = s;
		m_pShaders->Destroy(p);
	}
	// Each fallback was a counted reference to the default, so giving back three of the four
	// leaves its own.
	EXPECT_EQ(def->m_iRefCount, 1);
}

TEST_F(ShaderManagerTest, ReloadWithoutANameInstallsTheGamesEffectAsTheDefault)
{
	const std::string game = Effect("Light");
	ASSERT_TRUE(m_pShaders->Reload(nullptr, game.data(), static_cast<uint32_t>(game.size())));
	mxCShader* def = m_pShaders->GetDefault();
	// A null name is stored as the text "(null)", and from here on this record is what failed
	// lookups return.
	EXPECT_STREQ(def->GetName(), "(null)");
	EXPECT_TRUE(def->GetEffect()->HasTechnique("Light"));
	mxCShader* empty = m_pShaders->Create(nullptr);
	mxCShader* missing = m_pShaders->Create("gone");
	EXPECT_EQ(empty, def);
	EXPECT_EQ(missing, def);
	EXPECT_EQ(def->m_iRefCount, 3);
	m_pShaders->Destroy(empty);
	m_pShaders->Destroy(missing);
}

TEST_F(ShaderManagerTest, FailedReloadKeepsTheRecordWorking)
{
	test::WriteText("lava.fx", Effect("Lava"));
	mxCShader* lava = m_pShaders->Create("lava");
	gfx::Effect* before = lava->GetEffect();
	// With the file gone the reload has nothing to read, while the effect already built stays in
	// use.
	std::remove("lava.fx");
	EXPECT_FALSE(lava->Reload("lava", nullptr, 0));
	EXPECT_EQ(lava->GetEffect(), before);
	EXPECT_NE(ReadText("mxError.txt").find("Failed to reload shader lava with shader lava: File not found\n"),
	          std::string::npos);
	const std::string bad = "technique X {";
	// The broken text comes with a new name, to show that a failed reload changes neither the
	// effect nor the name.
	EXPECT_FALSE(lava->Reload("lava2", bad.data(), static_cast<uint32_t>(bad.size())));
	EXPECT_EQ(lava->GetEffect(), before);
	EXPECT_STREQ(lava->GetName(), "lava");
	const std::string good = Effect("Magma");
	EXPECT_TRUE(lava->Reload("magma.fx", good.data(), static_cast<uint32_t>(good.size())));
	EXPECT_STREQ(lava->GetName(), "magma");
	EXPECT_TRUE(lava->GetEffect()->HasTechnique("Magma"));
	EXPECT_EQ(lava->m_iRefCount, 1);
	EXPECT_NE(ReadText("mxLog.txt").find(" Reloading shader: magma\n"), std::string::npos);
	m_pShaders->Destroy(lava);
}

TEST_F(ShaderManagerTest, ShutdownDestroysTheDefaultFirstAndReportsLeftOvers)
{
	test::WriteText("kept.fx", Effect("Kept"));
	mxCShader* kept = m_pShaders->Create("kept");
	// The returned pointer is dropped but its reference still counts, which gives the 2 in the
	// error text below.
	m_pShaders->Create("kept");
	ASSERT_NE(kept, nullptr);
	m_pShaders->OnLostDevice();
	m_pShaders->OnResetDevice();
	// The record behind kept is destroyed here, so the pointer must not be followed afterwards;
	// the checks use only the logs.
	m_pShaders->Shutdown();
	const std::string log = ReadText("mxLog.txt");
	const size_t down = log.find("Shutting down mxCShaderManager\n");
	const size_t def = log.find(" Destroying shader: mx_embedded_default\n");
	const size_t keptDown = log.find(" Destroying shader: kept\n");
	ASSERT_NE(down, std::string::npos);
	ASSERT_NE(def, std::string::npos);
	ASSERT_NE(keptDown, std::string::npos);
	EXPECT_LT(down, def);
	EXPECT_LT(def, keptDown);
	EXPECT_NE(ReadText("mxError.txt").find("Found not destroyed shader: kept, reference count: 2\n"), std::string::npos);
}
