// PlayerDefTests.cpp -- "data/players.xml": characters in file order, bad entries skipped with their number, shared animations.
#include "engine/mxCTextureManager.h"
#include "game/CPlayerDefinition.h"
#include "tests/GameplayTestSupport.h"

using test::ReadText;
using test::WriteText;

// Each test writes a small XML file, hands it to the fixture's definition manager through Create
// and then checks both what was kept and the text found in mxError.txt. Entry faults are
// tolerated: the bad entry is reported and the rest load. Faults of the file as a whole, or
// missing shared animations, make Create return false.
class PlayerDefTest : public test::GameplayTest
{
protected:
	void SetUp() override
	{
		test::GameplayTest::SetUp();
		m_Definitions.Destroy();
		// A default-constructed manager is assigned after Destroy, so that the counts checked
		// below come from the test's own Create calls.
		m_Definitions = CPlayerDefManager();
	}
};

TEST_F(PlayerDefTest, ABadSecondEntryIsReportedByNumberAndTheOthersLoad)
{
	WriteText("data/players2.xml", R"(<players basedirectory="players/">
		<player source="alpha" name="alpha"/>
		<player name="nosource"/>
		<character source="charlie" name="charlie"/>
		<player source="missing" name="ghost"/>
	</players>)");
	ASSERT_TRUE(m_Definitions.Create("data/players2.xml"));
	// Four entries minus the two bad ones leave two, and the indexes close up: charlie is the
	// third entry but definition 1.
	ASSERT_EQ(m_Definitions.GetDefinitionCount(), 2u);
	EXPECT_EQ(m_Definitions.GetDefinition(0)->GetName(), "alpha");
	EXPECT_EQ(m_Definitions.GetDefinition(1)->GetName(), "charlie") << "any element after the first player is an entry";
	const std::string errors = ReadText("mxError.txt");
	EXPECT_NE(errors.find("Invalid player definition #2 in data/players2.xml (line 3): it needs a source and a name.\n"),
	          std::string::npos)
	    << errors;
	EXPECT_NE(errors.find("Unable to load model for player ghost"), std::string::npos);
	for (uint32_t id = 0; id < CPlayerDefManager::kGlobalAnimationCount; ++id)
		EXPECT_NE(m_Definitions.GetGlobalAnimation(id), nullptr);
	EXPECT_NE(m_Definitions.GetDefinition(0)->GetVictoryAnimation(), nullptr);
	// The characters' own texture folders do not stay in the search list.
	mxCTextureManager* textures = m_Core.GetTextureManager();
	ASSERT_EQ(textures->GetPathCount(), 3u);
	EXPECT_STREQ(textures->GetPath(0), "textures");
	EXPECT_STREQ(textures->GetPath(2), "worlds/textures");
}

TEST_F(PlayerDefTest, FileFaultsReturnFalseAndNameTheFile)
{
	EXPECT_FALSE(m_Definitions.Create("data/none.xml"));
	WriteText("data/bad.xml", "<players><player");
	EXPECT_FALSE(m_Definitions.Create("data/bad.xml"));
	WriteText("data/other.xml", "<characters/>");
	EXPECT_FALSE(m_Definitions.Create("data/other.xml"));
	// One read covers all three failures, because the messages pile up in the same file.
	const std::string errors = ReadText("mxError.txt");
	for (const char* line :
	     {"Unable to read player definitions from data/none.xml: it is missing, unreadable or not a regular file.\n",
	      "Unable to read player definitions from data/bad.xml: it is not well-formed XML (",
	      "Unable to read player definitions from data/other.xml: there is no <players> element.\n"})
		EXPECT_NE(errors.find(line), std::string::npos) << line << "\n" << errors;
	WriteText("data/nobase.xml", "<players><player source=\"alpha\" name=\"alpha\"/></players>");
	EXPECT_FALSE(m_Definitions.Create("data/nobase.xml"));
	EXPECT_NE(ReadText("mxError.txt").find("Basedirectory attribute not specified in data/nobase.xml."), std::string::npos);
	WriteText("data/noanims.xml", "<players basedirectory=\"elsewhere/\"><player source=\"alpha\" name=\"alpha\"/></players>");
	EXPECT_FALSE(m_Definitions.Create("data/noanims.xml"));
	EXPECT_NE(ReadText("mxError.txt").find("Unable to load global player animation ID #0"), std::string::npos);
	// A failed Create leaves no definitions, although the alpha entry itself is well formed.
	EXPECT_EQ(m_Definitions.GetDefinitionCount(), 0u);
}
