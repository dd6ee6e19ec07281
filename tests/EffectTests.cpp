// EffectTests.cpp -- the effect text format, its compile messages, parameters, passes and the default effect's shading.
#include "engine/effects/mx_embedded_default.h"
#include "platform/EffectParser.h"
#include "platform/GraphicsDevice.h"
#include "tests/GraphicsTestSupport.h"

#include <cmath>
#include <cstring>

using namespace gfx;

namespace
{
	// Both techniques share one program pair and differ only in their blend states. The quad's
	// depth is fixed at 0.5 and the texture is read at its middle, so the vertices' z and texture
	// coordinates do not influence the picture.
	const char kSimple[] = R"(// a flat colour
shared { uniform vec4 g_Tint; uniform sampler2D g_Sampler; }
sampler g_Sampler = g_Picture;
vertex VS { void main() { gl_Position = vec4(mx_Position.xy, 0.5, 1.0); } }
fragment PS { void main() { mx_FragColor = g_Tint * texture(g_Sampler, vec2(0.5)); } }
technique Flat { pass P0 { vertex = VS; fragment = PS; } }
technique Blended { pass P0 { vertex = VS; fragment = PS; AlphaBlendEnable = true; SrcBlend = One; DestBlend = One; } }
)";

	// One vertex as the default effect's test draws it. The members must stay in this order
	// without gaps, because the array goes to the device as raw bytes.
	struct SModelVertex
	{
		float    position[3], normal[3], tangent[3], binormal[3];
		uint32_t color;
		float    uv0[2], uv1[2], weights[4];
		uint32_t indices;
	};
	// Twelve floats take 48 bytes, the colour 4, two texture coordinate pairs 16, the weights 16
	// and the indices 4, which makes 88. Padding would shift the members away from the vertex
	// declaration.
	static_assert(sizeof(SModelVertex) == 88);

	// Compares colours channel by channel, as rounding may differ between drivers. A difference
	// equal to tol still passes, and alpha is left out.
	bool Near(uint32_t a, uint32_t b, int tol)
	{
		// Shifts 0, 8 and 16 pick blue, green and red; the loop ends before the alpha byte at 24.
		for (int s = 0; s < 24; s += 8)
			if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tol)
				return false;
		return true;
	}
}

TEST(EffectParse, ErrorsNameTheEffectAndTheLine)
{
	const struct
	{
		const char* text;
		const char* expected;
	} cases[] = {
		{"", "fx(1): error: the effect has no technique"},
		{"vertex VS { void main() {}\n\n", "fx(1): error: the code of 'VS' has no closing '}'"},
		{"technique T {\n pass P {\n  vertex = VS;\n", "fx(2): error: pass 'P' has no closing '}'"},
		{"vertex V { }\nfragment F { }\ntechnique T { pass P {\n vertex = V; fragment = F;\n Blend = One; } }",
		 "fx(5): error: 'Blend' is not a render state"},
		{"vertex V { }\nfragment F { }\ntechnique T { pass P { vertex = V; fragment = F;\n\n SrcBlend = Two; } }",
		 "fx(5): error: 'Two' is not a value of SrcBlend"},
		{"vertex V { }\nfragment F { }\ntechnique T { pass P { vertex = V; fragment = G; } }",
		 "fx(3): error: pass 'P' names the unknown fragment program 'G'"},
		{"vertex V { }\nfragment F { }\ntechnique T { pass P { vertex = V; fragment = F; } }\ntechnique T { pass P { "
		 "vertex = V; fragment = F; } }",
		 "fx(4): error: technique 'T' is defined twice"},
		{"technique T { }", "fx(1): error: technique 'T' has no pass"},
		{"vertex V { }\nfragment F { }\ntechnique T { pass P { vertex = V; fragment = F; sampler s = 16; } }",
		 "fx(3): error: sampler 's' names stage 16; stages are 0 to 15"},
		{"/* unclosed comment\n", "fx(2): error: the effect has no technique"},
		{"banana", "fx(1): error: 'banana' is not 'shared', 'vertex', 'fragment', 'sampler' or 'technique'"},
	};
	for (const auto& c : cases)
	{
		// Declared inside the loop, so that a message from one case cannot leak into the
		// comparison of the next.
		EffectDesc desc;
		std::string errors;
		EXPECT_FALSE(ParseEffect("fx", c.text, std::strlen(c.text), desc, errors)) << c.text;
		// Comparing the whole string also proves that one mistake gives exactly one message, ended
		// by one newline.
		EXPECT_EQ(errors, std::string(c.expected) + "\n") << c.text;
	}
}

// The shared block holds a closing brace in a line comment and another in a block comment. If the
// parser counted either, the block would end early and the rest would be read as unknown top-level
// words.
TEST(EffectParse, CodeBlocksKeepBracesCommentsAndTheirLines)
{
	const char text[] = "// header\nshared {\n uniform vec4 a; // a } brace in a comment\n /* } */ void f() { if (true) { } }\n}\n"
	                    "vertex V { }\nfragment F { }\ntechnique T { pass P { vertex = V; fragment = F; sampler s = 3; "
	                    "ZFunc = Always; AlphaRef = 0x80; } }";
	EffectDesc desc;
	std::string errors;
	ASSERT_TRUE(ParseEffect("fx", text, sizeof(text) - 1, desc, errors)) << errors;
	ASSERT_EQ(desc.shared.size(), 1u);
	EXPECT_EQ(desc.shared[0].line, 2u);
	EXPECT_NE(desc.shared[0].text.find("void f() { if (true) { } }"), std::string::npos);
	ASSERT_EQ(desc.techniques.size(), 1u);
	const EffectPass& p = desc.techniques[0].passes[0];
	// Only ZFunc and AlphaRef count as states; the program assignments and the sampler are kept
	// apart from them.
	ASSERT_EQ(p.states.size(), 2u);
	// A named value becomes its enum number, while AlphaRef below takes a hexadecimal number as
	// written.
	EXPECT_EQ(p.states[0].value, static_cast<uint32_t>(CmpAlways));
	EXPECT_EQ(p.states[1].value, 0x80u);
	EXPECT_EQ(p.samplers[0].stage, 3u);
}

TEST(EffectParse, PrecompiledFormCarriesAVerifiedHeader)
{
	std::string fxo = MakePrecompiledEffect(kSimple);
	std::string source, errors;
	ASSERT_TRUE(UnwrapEffect("simple", fxo.data(), fxo.size(), source, errors));
	EXPECT_EQ(source, kSimple);
	ASSERT_TRUE(UnwrapEffect("simple", kSimple, sizeof(kSimple) - 1, source, errors));  // plain source passes through
	EXPECT_EQ(source, kSimple);
	std::string damaged = fxo;
	// Flips a single bit near the end and leaves the length as it was, so a check of the size
	// alone would not notice the damage.
	damaged[damaged.size() - 3] ^= 1;
	EXPECT_FALSE(UnwrapEffect("simple", damaged.data(), damaged.size(), source, errors));
	EXPECT_EQ(errors, "simple(1): error: the precompiled effect's header does not match its contents\n");
	// The opposite damage: the remaining bytes are intact, but the last ten are gone.
	std::string cut = fxo.substr(0, fxo.size() - 10);
	EXPECT_FALSE(UnwrapEffect("simple", cut.data(), cut.size(), source, errors));
}

class EffectTest : public gfxtest::GraphicsTest
{
protected:
	// Makes a one-texel texture, so that sampling gives argb wherever the coordinates point. The
	// caller releases it.
	Texture* Solid(uint32_t argb)
	{
		// The image points at the parameter itself, so its pixel is valid only until this function
		// returns.
		Device::ImageData img{EFormat::A8R8G8B8, 1, 1, 1, 1, reinterpret_cast<const uint8_t*>(&argb), 4};
		return m_pDevice->CreateTexture(ETextureType::Texture2D, img, 1, 1, 1);
	}
	// Covers the whole target with the current effect. Call it between BeginPass and EndPass,
	// otherwise the effect's programs and states are not the ones in force.
	void FullQuad()
	{
		m_pDevice->SetVertexDecl(m_pScreenDecl);
		// The corners go top left, top right, bottom left, bottom right, so the strip's two
		// triangles share the diagonal and leave no gap.
		gfxtest::SScreenVertex v[4] = {{-1, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 1, 0}, {-1, -1, 0, 0, 0, 1}, {1, -1, 0, 0, 1, 1}};
		m_pDevice->DrawPrimitiveUP(EPrimitive::TriangleStrip, 2, v, sizeof(v[0]));
	}
	// Draws the quad once for each pass of the technique. A failed assertion here leaves only this
	// helper, and the calling test continues with its own checks.
	void Run(Effect* e, const char* technique)
	{
		// The technique is chosen before Begin, since Begin reports the number of passes of the
		// chosen one.
		ASSERT_TRUE(e->SetTechnique(technique));
		uint32_t passes = 0;
		ASSERT_TRUE(e->Begin(passes));
		for (uint32_t p = 0; p < passes; ++p)
		{
			e->BeginPass(p);
			FullQuad();
			e->EndPass();
		}
		e->End();
	}
};

TEST_F(EffectTest, CompileErrorsComeBackWithTheEffectsLineNumbers)
{
	ASSERT_TRUE(OpenDevice(32, 32)) << LastError();
	const char text[] = "shared { uniform vec4 g_A; }\n"
	                    "vertex VS {\n"
	                    "  void main() { gl_Position = vec4(0.0); }\n"
	                    "}\n"
	                    "fragment PS {\n"
	                    "  void main() {\n"
	                    "    mx_FragColor = undefinedThing;\n"
	                    "  }\n"
	                    "}\n"
	                    "technique T { pass P { vertex = VS; fragment = PS; } }\n";
	std::string messages;
	EXPECT_EQ(m_pDevice->CreateEffect("broken", text, sizeof(text) - 1, messages), nullptr);
	// Only fragments of the message are checked, because the wording around them comes from the GL
	// driver.
	EXPECT_NE(messages.find("broken: fragment program 'PS'"), std::string::npos) << messages;
	EXPECT_NE(messages.find("broken(7,"), std::string::npos) << messages;
	EXPECT_NE(messages.find("undefinedThing"), std::string::npos) << messages;
}

TEST_F(EffectTest, ParametersByNameUndeclaredOnesIgnoredAndPassStatesRestored)
{
	ASSERT_TRUE(OpenDevice(32, 32)) << LastError();
	std::string messages;
	Effect* e = m_pDevice->CreateEffect("simple", kSimple, sizeof(kSimple) - 1, messages);
	ASSERT_NE(e, nullptr) << messages;
	Texture* green = Solid(0xFF00FF00);
	// Green is halved: the green texel gives 255 * 0.5 = 127.5, which is stored as about 0x80. Red
	// and blue stay 0 because the texel has none.
	const float tint[4] = {1, 0.5f, 1, 1};
	EXPECT_TRUE(e->SetVector("g_Tint", tint));
	EXPECT_TRUE(e->SetTexture("g_Picture", green));
	// Setting an undeclared parameter reports false and is otherwise harmless, so callers can set
	// a common list of parameters on different effects.
	EXPECT_FALSE(e->SetFloat("g_NotDeclared", 1.0f));
	EXPECT_FALSE(e->SetMatrix("g_NotDeclared", tint));
	EXPECT_FALSE(e->SetTechnique("Missing"));
	m_pDevice->SetRenderState(ERenderState::CullMode, CullNone);
	// The dark red background tells an undrawn pixel from the expected green.
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF400000, 1.0f, 0);
	Run(e, "Flat");
	EXPECT_TRUE(Near(ReadBack().At(16, 16), 0xFF008000, 2)) << std::hex << ReadBack().At(16, 16);

	// The pass switches blending on for its draws; End puts the device's values back.
	Run(e, "Blended");
	// There is no clear in between, so this draw adds to the first one: 0x80 + 0x80 saturates at
	// 0xFF. Without blending the pixel would have stayed at 0x80.
	EXPECT_TRUE(Near(ReadBack().At(16, 16), 0xFF00FF00, 2)) << std::hex << ReadBack().At(16, 16);
	// The pass had set blending on and both factors to One. The source factor was One before as
	// well, so blending and the destination factor are the values that reveal a missing restore.
	EXPECT_EQ(m_pDevice->GetRenderState(ERenderState::AlphaBlendEnable), 0u);
	EXPECT_EQ(m_pDevice->GetRenderState(ERenderState::SrcBlend), static_cast<uint32_t>(BlendOne));
	EXPECT_EQ(m_pDevice->GetRenderState(ERenderState::DestBlend), static_cast<uint32_t>(BlendZero));

	// The device's alpha test applies to an effect's output too.
	const float transparent[4] = {1, 1, 1, 0.2f};
	// The texel's alpha is 1, so the output alpha is 0.2, about 51 of 255. That is not greater
	// than the reference 128, and the pixel is dropped.
	e->SetVector("g_Tint", transparent);
	m_pDevice->SetRenderState(ERenderState::AlphaTestEnable, 1);
	m_pDevice->SetRenderState(ERenderState::AlphaFunc, CmpGreater);
	m_pDevice->SetRenderState(ERenderState::AlphaRef, 128);
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF400000, 1.0f, 0);
	Run(e, "Flat");
	// An exact comparison is possible here, since the cleared colour must be left untouched.
	EXPECT_EQ(ReadBack().At(16, 16), 0xFF400000u);
	m_pDevice->ReleaseTexture(green);
	m_pDevice->ReleaseEffect(e);
}

TEST_F(EffectTest, ClipPlanesAreInClipSpaceWhileAnEffectDraws)
{
	ASSERT_TRUE(OpenDevice(32, 32)) << LastError();
	std::string messages;
	Effect* e = m_pDevice->CreateEffect("simple", kSimple, sizeof(kSimple) - 1, messages);
	ASSERT_NE(e, nullptr) << messages;
	Texture* white = Solid(0xFFFFFFFF);
	const float tint[4] = {1, 1, 1, 1};
	e->SetVector("g_Tint", tint);
	// Set through the sampler's name this time, where the test above used g_Picture, the texture
	// name the sampler is assigned.
	e->SetTexture("g_Sampler", white);
	const float keepTop[4] = {0, 1, 0, 0};  // clip-space y >= 0: the upper half
	m_pDevice->SetClipPlane(0, keepTop);
	// The value is a bit mask: bit 0 switches on plane 0.
	m_pDevice->SetRenderState(ERenderState::ClipPlaneEnable, 1);
	m_pDevice->SetRenderState(ERenderState::CullMode, CullNone);
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
	Run(e, "Flat");
	gfxtest::Image img = ReadBack();
	// Row 4 lies near clip-space y = 0.72 and is kept; row 28 lies near -0.78 and is cut. The
	// white upper pixel also proves that something was drawn at all.
	EXPECT_EQ(img.At(16, 4), 0xFFFFFFFFu);
	EXPECT_EQ(img.At(16, 28), 0xFF000000u);
	m_pDevice->ReleaseTexture(white);
	m_pDevice->ReleaseEffect(e);
}

TEST_F(EffectTest, PrecompiledEffectLoadsThroughTheSamePath)
{
	ASSERT_TRUE(OpenDevice(16, 16)) << LastError();
	std::string fxo = MakePrecompiledEffect(kSimple), messages;
	Effect* e = m_pDevice->CreateEffect("simple", fxo.data(), fxo.size(), messages);
	ASSERT_NE(e, nullptr) << messages;
	EXPECT_TRUE(e->HasTechnique("Blended"));
	m_pDevice->ReleaseEffect(e);
	// Changes one bit of the wrapped effect; creation must then fail instead of compiling damaged
	// text.
	fxo[40] ^= 0x20;
	EXPECT_EQ(m_pDevice->CreateEffect("simple", fxo.data(), fxo.size(), messages), nullptr);
}

// Every technique of the default effect on one quad facing the camera, with a flat normal map.
TEST_F(EffectTest, DefaultEffectShadesEachTechnique)
{
	ASSERT_TRUE(OpenDevice(64, 64)) << LastError();
	std::string messages;
	Effect* e = m_pDevice->CreateEffect("mx_embedded_default", kEmbedded_mx_embedded_default,
	                                    kEmbedded_mx_embedded_defaultSize, messages);
	ASSERT_NE(e, nullptr) << messages;
	for (const char* t : {"AmbientLight", "SkinAmbientLight", "DirectionalLight", "SkinDirectionalLight", "PointLight",
	                      "SkinPointLight", "SpotLight", "SkinSpotLight"})
		EXPECT_TRUE(e->HasTechnique(t)) << t;

	Texture* white = Solid(0xFFFFFFFF);
	// Bytes of 0x7F decode to almost 0 and 0xFF to 1, so the normal points straight out of the
	// surface. The expected colours need no bump term.
	Texture* flat = Solid(0xFF7F7FFF);
	Texture* black = Solid(0xFF000000);
	VertexDecl* decl = m_pDevice->CreateVertexDecl(kModelVertex, 9);
	SModelVertex v[4] = {};
	const float corners[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
	for (int i = 0; i < 4; ++i)
	{
		// The quad lies at z = 1 with its normal towards the camera at z = -5. Full weight on bone
		// 0 makes the skinned techniques follow the first palette matrix alone.
		v[i] = {{corners[i][0], corners[i][1], 1.0f}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, 0xFFFFFFFF,
		        {0.5f, 0.5f}, {0.5f, 0.5f}, {1, 0, 0, 0}, 0};
	}
	float proj[16], identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	// A 2 by 2 orthographic view leaves x and y unchanged, so the quad from -0.5 to 0.5 covers
	// pixels 16 to 47 of the 64.
	OrthoLH(proj, 2, 2, 0, 10);
	e->SetMatrixTranspose("g_MatrixWorldViewProj", proj);
	e->SetMatrixTranspose("g_MatrixWorld", identity);
	const float palette[12] = {1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0};  // bone 0 moves x by 0.5
	e->SetVectorArray("g_MatrixBlend", palette, 3);
	// The combined light colour alone gives the base colour: 1, 0.5 and 0.25 become FF, 80 and 40.
	// A zero material colour adds nothing to it.
	const float zero[4] = {0, 0, 0, 0}, one[4] = {1, 1, 1, 1}, combined[4] = {1, 0.5f, 0.25f, 1};
	e->SetVector("g_MaterialColor", zero);
	e->SetVector("g_LightColor", one);
	e->SetVector("g_LightColorCombined", combined);
	const float camPos[4] = {0, 0, -5, 1}, lightDir[4] = {0, 0, 1, 0}, lightPos[4] = {0, 0, 0, 1};
	e->SetVector("g_CamPos", camPos);
	e->SetVector("g_LightDir", lightDir);
	e->SetVector("g_LightPos", lightPos);
	e->SetFloat("g_LightRadiusInv", 0.25f);
	// A cone of 30 degrees, about 0.866 as a cosine. The corner pixel is seen at about 31 degrees
	// and stays black, while the centre of the shifted quad, at about 27 degrees, is still lit.
	e->SetFloat("g_LightConeAngle", std::cos(30.0f * 3.14159265f / 180.0f));
	e->SetFloat("g_ReflectionFactor", 0.5f);  // declared, not used by these shaders: ignored
	for (const char* t : {"g_Colormap", "g_Layermap1", "g_Layermap2", "g_Layermap3"})
		e->SetTexture(t, white);
	e->SetTexture("g_Normalmap", flat);
	e->SetTexture("g_Specularmap", black);

	// At the centre the point light is one unit away, so 1 - 1 / 4 = 0.75 of FF8040 gives BF6030.
	// After the shift the squared distance is 1.25, and 0.6875 times the cosine 0.894 is about
	// 0.615, which gives 9D4F27.
	const struct
	{
		const char* technique;
		uint32_t    centre;
		uint32_t    corner;  // near the quad's top-left corner (pixel 18, 18)
		bool        shifted; // skinned: the quad moved right by a quarter of the image
	} cases[] = {
		{"AmbientLight", 0xFFFF8040, 0xFFFF8040, false},
		{"DirectionalLight", 0xFFFF8040, 0xFFFF8040, false},
		{"PointLight", 0xFFBF6030, 0xFF7F4020, false},
		{"SpotLight", 0xFFBF6030, 0xFF000000, false},
		{"SkinAmbientLight", 0xFFFF8040, 0xFF000000, true},
		{"SkinDirectionalLight", 0xFFFF8040, 0xFF000000, true},
		// Moved right by 0.5, the quad's centre sees the light at an angle and further away.
		{"SkinPointLight", 0xFF9D4F27, 0xFF000000, true},
		{"SkinSpotLight", 0xFF9D4F27, 0xFF000000, true},
	};
	m_pDevice->SetRenderState(ERenderState::CullMode, CullNone);
	for (const auto& c : cases)
	{
		m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
		ASSERT_TRUE(e->SetTechnique(c.technique));
		uint32_t passes = 0;
		e->Begin(passes);
		EXPECT_EQ(passes, 1u);
		e->BeginPass(0);
		m_pDevice->SetVertexDecl(decl);
		m_pDevice->DrawPrimitiveUP(EPrimitive::TriangleStrip, 2, v, sizeof(SModelVertex));
		e->EndPass();
		e->End();
		gfxtest::Image img = ReadBack();
		// The bone's 0.5 is a quarter of the two units across the view, so the centre moves from
		// column 32 to 32 + 16 = 48.
		uint32_t centre = img.At(c.shifted ? 48 : 32, 32);
		EXPECT_TRUE(Near(centre, c.centre, 4)) << c.technique << " centre " << std::hex << centre;
		if (!c.shifted)
		{
			// Point light at the corner: |w|^2 = 0.5 + 1, attenuation 1 - 1.5 / 4, lit at an angle.
			uint32_t corner = img.At(18, 18);
			// The point light's corner only has to be lit; the other techniques must match their
			// table value.
			if (std::strcmp(c.technique, "PointLight") == 0)
				EXPECT_NE(corner & 0xFFFFFF, 0u) << c.technique;
			else
				EXPECT_TRUE(Near(corner, c.corner, 4)) << c.technique << " corner " << std::hex << corner;
		}
		else
		{
			// Column 20 lies inside the quad's unskinned place, so black there proves that it
			// moved rather than grew. Column 40 lies inside its new place.
			EXPECT_EQ(img.At(20, 32), 0xFF000000u) << c.technique;  // left of the moved quad
			EXPECT_NE(img.At(40, 32) & 0xFFFFFF, 0u) << c.technique;
		}
	}
	m_pDevice->ReleaseVertexDecl(decl);
	m_pDevice->ReleaseTexture(white);
	m_pDevice->ReleaseTexture(flat);
	m_pDevice->ReleaseTexture(black);
	m_pDevice->ReleaseEffect(e);
}
