// TransformTests.cpp -- the scene hierarchy: attaching, detaching, reparenting, world updates.
#include "engine/mxCTransform.h"
#include "tests/TestSupport.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
	using test::Exists;
	using test::ReadText;

	::testing::AssertionResult Near(const mxCMatrix& a, const mxCMatrix& b, float eps = 1e-5f)
	{
		for (int i = 0; i < 4; ++i)
			for (int j = 0; j < 4; ++j)
				if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= eps))
					return ::testing::AssertionFailure()
					       << "element [" << i << "][" << j << "]: " << a.m[i][j] << " vs " << b.m[i][j];
		return ::testing::AssertionSuccess();
	}

	mxCMatrix Place(float x, float y, float z, float yaw)
	{
		mxCMatrix m;
		m.RotationY(yaw);
		m.Translation(x, y, z, mxECombine::PostMultiply);
		return m;
	}

	std::vector<mxCTransform*> Children(const mxCTransform& t)
	{
		return std::vector<mxCTransform*>(t.GetChildren(), t.GetChildren() + t.GetChildCount());
	}

	bool EndsWith(const std::string& text, const std::string& tail)
	{
		return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
	}
} // namespace

class TransformTest : public test::EngineTest
{
};

TEST_F(TransformTest, NewNodeIsAnIdentityRoot)
{
	mxCTransform t;
	EXPECT_EQ(t.GetParent(), nullptr);
	EXPECT_EQ(t.GetChildCount(), 0u);
	EXPECT_EQ(t.GetChildren(), nullptr);
	EXPECT_EQ(t.GetChild(0), nullptr);
	EXPECT_EQ(t.m_uUserValue, 0u);
	EXPECT_TRUE(t.m_Local.IsIdentity());
	EXPECT_TRUE(t.m_World.IsIdentity());

	// A zero-filled registry slot is made a node in the same way.
	alignas(mxCTransform) unsigned char slot[sizeof(mxCTransform)];
	std::memset(slot, 0, sizeof(slot));
	auto* record = reinterpret_cast<mxCTransform*>(slot);
	record->Reset();
	EXPECT_TRUE(record->m_World.IsIdentity());
	EXPECT_EQ(record->GetChildCount(), 0u);
}

TEST_F(TransformTest, AddChildMakesTheChildsSubtreeValidAtOnce)
{
	mxCTransform root, child, grandchild;
	root.m_Local = Place(10, 0, 0, 90);
	root.UpdateWorld(false);
	child.m_Local = Place(0, 0, 2, 0);
	grandchild.m_Local = Place(0, 1, 0, 45);
	ASSERT_TRUE(child.AddChild(&grandchild));
	// The parent's world is taken as it stands: child has not been updated yet.
	EXPECT_TRUE(grandchild.m_World == grandchild.m_Local);

	ASSERT_TRUE(root.AddChild(&child));
	EXPECT_EQ(child.GetParent(), &root);
	EXPECT_TRUE(Near(child.m_World, child.m_Local * root.m_World));
	EXPECT_TRUE(Near(grandchild.m_World, grandchild.m_Local * child.m_Local * root.m_Local));
	// Two units along the root's rotated z axis from (10, 0, 0): a quarter turn about y
	// turns z into x.
	EXPECT_NEAR(child.m_World.m[3][0], 12, 1e-5f);
	EXPECT_NEAR(child.m_World.m[3][2], 0, 1e-5f);
	EXPECT_FALSE(Exists("mxWarning.txt") || Exists("mxError.txt"));
	child.Reset();
	root.Reset();
}

TEST_F(TransformTest, WorldFollowsTheParentOnlyAfterUpdateWorld)
{
	mxCTransform root, a, b, leaf;
	root.AddChild(&a);
	root.AddChild(&b);
	a.AddChild(&leaf);
	a.m_Local = Place(1, 0, 0, 0);
	b.m_Local = Place(0, 0, 5, 180);
	leaf.m_Local = Place(0, 2, 0, 0);
	root.UpdateWorld(true);
	const mxCMatrix leafBefore = leaf.m_World;

	// Move the parent: nothing below it changes until the owner updates.
	root.m_Local = Place(0, 0, 100, 30);
	EXPECT_TRUE(leaf.m_World == leafBefore);
	root.UpdateWorld(false);
	EXPECT_TRUE(root.m_World == root.m_Local);
	EXPECT_TRUE(leaf.m_World == leafBefore); // not recursive: children keep the old value
	root.UpdateWorld(true);
	EXPECT_TRUE(Near(a.m_World, a.m_Local * root.m_Local));
	EXPECT_TRUE(Near(b.m_World, b.m_Local * root.m_Local));
	EXPECT_TRUE(Near(leaf.m_World, leaf.m_Local * a.m_Local * root.m_Local));

	// Updating a middle node takes its parent's world as it stands.
	root.m_Local = mxCMatrix::Identity(); // written, not yet updated
	a.UpdateWorld(true);
	EXPECT_TRUE(Near(leaf.m_World, leaf.m_Local * a.m_Local * Place(0, 0, 100, 30)));
	a.Reset();
	root.Reset();
}

TEST_F(TransformTest, AddingTheSameChildTwiceWarnsAndKeepsOneEntry)
{
	mxCTransform parent, child;
	ASSERT_TRUE(parent.AddChild(&child));
	EXPECT_FALSE(parent.AddChild(&child));
	EXPECT_EQ(parent.GetChildCount(), 1u);
	EXPECT_EQ(Children(parent), std::vector<mxCTransform*>{&child});
	const std::string warning = ReadText("mxWarning.txt");
	EXPECT_EQ(warning.rfind("mxCTransform::AddChild Line: ", 0), 0u) << warning;
	EXPECT_TRUE(EndsWith(warning, " - Failed to add child, already childed to this parent\n")) << warning;
	EXPECT_FALSE(Exists("mxError.txt"));
	parent.RemoveChild(&child);
}

TEST_F(TransformTest, RefusedAddsLeaveBothHierarchiesUnchanged)
{
	mxCTransform first, second, child, grandchild;
	first.AddChild(&child);
	child.AddChild(&grandchild);
	second.m_Local = Place(5, 5, 5, 0);
	second.UpdateWorld(false);
	const mxCMatrix worldBefore = child.m_World;

	EXPECT_FALSE(second.AddChild(&child)); // already another node's child
	EXPECT_EQ(child.GetParent(), &first);
	EXPECT_EQ(Children(first), std::vector<mxCTransform*>{&child});
	EXPECT_EQ(second.GetChildCount(), 0u);
	EXPECT_EQ(second.GetChildren(), nullptr);
	EXPECT_TRUE(child.m_World == worldBefore);
	EXPECT_TRUE(EndsWith(ReadText("mxError.txt"), " - Failed to add child, already childed to another parent\n"));

	// Loops: a node under itself or under its own descendant.
	EXPECT_FALSE(first.AddChild(&first));
	EXPECT_FALSE(grandchild.AddChild(&first));
	EXPECT_FALSE(first.AddChild(nullptr));
	EXPECT_EQ(first.GetParent(), nullptr);
	EXPECT_EQ(grandchild.GetChildCount(), 0u);
	EXPECT_EQ(Children(first), std::vector<mxCTransform*>{&child});
	const std::string errors = ReadText("mxError.txt");
	size_t lines = 0;
	for (char c : errors)
		lines += c == '\n';
	EXPECT_EQ(lines, 4u) << errors;
	first.UpdateWorld(true); // would never return with a loop in place

	child.RemoveChild(&grandchild);
	first.RemoveChild(&child);
}

TEST_F(TransformTest, RemoveChildKeepsTheOrderAndReleasesAnEmptyList)
{
	mxCTransform parent, n[4];
	for (auto& c : n)
		ASSERT_TRUE(parent.AddChild(&c));
	EXPECT_EQ(Children(parent), (std::vector<mxCTransform*>{&n[0], &n[1], &n[2], &n[3]}));

	const struct
	{
		int remove;
		std::vector<int> left;
	} steps[] = {
	    {1, {0, 2, 3}}, // a middle child
	    {3, {0, 2}},    // the last
	    {0, {2}},       // the first
	    {2, {}},        // the only one
	};
	for (const auto& step : steps)
	{
		EXPECT_TRUE(parent.RemoveChild(&n[step.remove]));
		EXPECT_EQ(n[step.remove].GetParent(), nullptr);
		std::vector<mxCTransform*> expect;
		for (int i : step.left)
			expect.push_back(&n[i]);
		EXPECT_EQ(Children(parent), expect);
		EXPECT_EQ(parent.GetChildCount(), expect.size());
	}
	EXPECT_EQ(parent.GetChildren(), nullptr);
	EXPECT_EQ(parent.GetChildCount(), 0u);
}

TEST_F(TransformTest, RemovedChildsWorldBecomesItsLocalAndStrangersAreIgnored)
{
	mxCTransform parent, child, leaf, stranger;
	parent.m_Local = Place(3, 0, 0, 90);
	parent.UpdateWorld(false);
	child.m_Local = Place(0, 0, 1, 0);
	leaf.m_Local = Place(0, 1, 0, 0);
	parent.AddChild(&child);
	child.AddChild(&leaf);
	ASSERT_TRUE(parent.RemoveChild(&child));
	EXPECT_TRUE(child.m_World == child.m_Local);
	EXPECT_TRUE(Near(leaf.m_World, leaf.m_Local * child.m_Local)); // the subtree follows

	// Not this node's child: nothing happens and nothing is logged.
	parent.AddChild(&stranger);
	EXPECT_FALSE(child.RemoveChild(&stranger));
	EXPECT_FALSE(parent.RemoveChild(&child));
	EXPECT_FALSE(parent.RemoveChild(nullptr));
	EXPECT_EQ(stranger.GetParent(), &parent);
	EXPECT_EQ(Children(parent), std::vector<mxCTransform*>{&stranger});
	EXPECT_FALSE(Exists("mxWarning.txt") || Exists("mxError.txt"));
	parent.RemoveChild(&stranger);
	child.RemoveChild(&leaf);
}

TEST_F(TransformTest, ReparentedNodeTakesTheNewParentsWorld)
{
	// An egg carried in one player's hand is stolen by another.
	mxCTransform handA, handB, egg;
	handA.m_Local = Place(-4, 1, 0, 0);
	handB.m_Local = Place(6, 1, 2, 270);
	handA.UpdateWorld(true);
	handB.UpdateWorld(true);
	egg.m_Local.RotationZ(200);
	egg.m_Local.RotationX(-20, mxECombine::PreMultiply);

	handA.AddChild(&egg);
	EXPECT_TRUE(Near(egg.m_World, egg.m_Local * handA.m_World));
	egg.Detach();
	EXPECT_EQ(egg.GetParent(), nullptr);
	EXPECT_EQ(handA.GetChildCount(), 0u);
	handB.AddChild(&egg);
	EXPECT_TRUE(Near(egg.m_World, egg.m_Local * handB.m_World));
	handB.m_Local = Place(0, 0, 0, 0);
	handB.UpdateWorld(true);
	EXPECT_TRUE(Near(egg.m_World, egg.m_Local));
	egg.Detach();
	egg.Detach(); // a root: nothing to leave
}

TEST_F(TransformTest, ResetDetachesFromParentAndChildren)
{
	mxCTransform parent, node, c1, c2;
	parent.m_Local = Place(1, 2, 3, 0);
	parent.UpdateWorld(false);
	parent.AddChild(&node);
	node.m_Local = Place(0, 5, 0, 0);
	node.m_uUserValue = 77;
	node.AddChild(&c1);
	node.AddChild(&c2);
	c1.m_Local = Place(9, 0, 0, 0);
	node.UpdateWorld(true);

	node.Reset();
	EXPECT_EQ(parent.GetChildCount(), 0u);
	EXPECT_EQ(node.GetParent(), nullptr);
	EXPECT_EQ(node.GetChildCount(), 0u);
	EXPECT_EQ(node.GetChildren(), nullptr);
	EXPECT_EQ(node.m_uUserValue, 0u);
	EXPECT_TRUE(node.m_Local.IsIdentity() && node.m_World.IsIdentity());
	EXPECT_EQ(c1.GetParent(), nullptr);
	EXPECT_EQ(c2.GetParent(), nullptr);
	EXPECT_TRUE(c1.m_World == c1.m_Local);

	parent.AddChild(&node); // usable again
	EXPECT_EQ(parent.GetChildCount(), 1u);
	parent.Reset();
	EXPECT_EQ(node.GetParent(), nullptr);
}

TEST_F(TransformTest, ManyChildrenAddedAndRemovedInMixedOrder)
{
	constexpr int kCount = 200;
	mxCTransform parent;
	std::vector<mxCTransform> nodes(kCount);
	for (int i = 0; i < kCount; ++i)
	{
		nodes[i].m_uUserValue = static_cast<uint32_t>(i);
		ASSERT_TRUE(parent.AddChild(&nodes[i]));
	}
	for (int i = 0; i < kCount; i += 2) // every even one
		ASSERT_TRUE(parent.RemoveChild(&nodes[i]));
	ASSERT_EQ(parent.GetChildCount(), static_cast<uint32_t>(kCount / 2));
	for (uint32_t i = 0; i < parent.GetChildCount(); ++i)
		EXPECT_EQ(parent.GetChild(i)->m_uUserValue, 2 * i + 1);
	parent.RemoveAllChildren();
	EXPECT_EQ(parent.GetChildren(), nullptr);
	for (const auto& n : nodes)
		EXPECT_EQ(n.GetParent(), nullptr);
}

TEST_F(TransformTest, LongChainClosesItsLoop)
{
	// 360 one-degree turns with a step forward each walk a closed polygon back to the start.
	constexpr int kCount = 360;
	std::vector<mxCTransform> chain(kCount);
	for (int i = 0; i < kCount; ++i)
	{
		chain[i].m_Local.Translation(0, 0, 1);
		chain[i].m_Local.RotationY(1, mxECombine::PostMultiply);
		if (i)
			chain[i - 1].AddChild(&chain[i]);
	}
	chain[0].UpdateWorld(true);
	const mxCMatrix& end = chain[kCount - 1].m_World;
	// float sines of 1 degree, composed 360 times on a circle of radius 57: a few 1e-4 off.
	EXPECT_TRUE(Near(end, mxCMatrix::Identity(), 1e-3f));
	chain[0].Reset(); // only the first link; the rest go when the vector does
	for (int i = 1; i < kCount - 1; ++i)
		chain[i].RemoveAllChildren();
}
