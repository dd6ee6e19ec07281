// floebrawl_celshade.fx -- the game's cartoon look: a black outline, then the surface lit by the ambient light and the sun together.
//
// Installed in place of the engine's default effect, so every model and world mesh draws
// with it. Each technique has two passes: "Pass0" draws the mesh pushed out along its
// normals in black with the culling reversed (only the rim round the silhouette survives
// the depth test), "Pass1" draws the surface with a normal-mapped diffuse term, a specular
// highlight and the ambient term. Matrices arrive transposed (the callback uses the
// transposing setter), so "M * v" here is the engine's row-vector v x M.

shared
{
	uniform mat4  g_MatrixWorldViewProj;
	uniform mat4  g_MatrixWorld;
	uniform vec4  g_MatrixBlend[228];   // 76 bones x 3 rows
	uniform vec4  g_MaterialColor;
	uniform vec3  g_LightColorCombined;  // declared for the engine's callback; unused
	uniform vec3  g_AmbientLightColorCombined;
	uniform vec3  g_DirectionalLightColorCombined;
	uniform vec3  g_CamPos;
	uniform vec3  g_LightDir;

	uniform sampler2D g_SamplerColor;
	uniform sampler2D g_SamplerNormal;
	uniform sampler2D g_SamplerSpecular;

	uniform float g_CelLevels = 5.0;          // kept for effects that band the light; unused here
	uniform float g_CelOutlineSize = 0.025;   // model units the outline stands out
}

sampler g_SamplerColor = g_Colormap;
sampler g_SamplerNormal = g_Normalmap;
sampler g_SamplerSpecular = g_Specularmap;

shared vertex
{
	// The four weighted bones of the palette blended into one 3 x 4 matrix (rows r0, r1, r2).
	// Blending the matrices first gives the same points as blending the four transformed
	// points, and a vertex that goes through it several times (position, normal, tangent,
	// binormal) fetches its bones once. Unlike the engine's CPU skinning every weight counts,
	// zero or not.
	void BlendBones(ivec4 rows, out vec4 r0, out vec4 r1, out vec4 r2)
	{
		r0 = vec4(0.0);
		r1 = vec4(0.0);
		r2 = vec4(0.0);
		for (int k = 0; k < 4; ++k)
		{
			int i = rows[k];
			float w = mx_BlendWeight[k];
			r0 += w * g_MatrixBlend[i];
			r1 += w * g_MatrixBlend[i + 1];
			r2 += w * g_MatrixBlend[i + 2];
		}
	}

	// A point (w = 1) or direction (w = 0) through a blended bone matrix.
	vec3 Skin(vec4 q, vec4 r0, vec4 r1, vec4 r2)
	{
		return vec3(dot(q, r0), dot(q, r1), dot(q, r2));
	}

	// The index bytes come through the colour element; back in byte order they give 3i.
	ivec4 PaletteRows()
	{
		return ivec4(mx_BlendIndices.zyxw * 765.005859375);
	}

	out vec4 v_Color;
	out vec2 v_Tex0;
	out vec3 v_Light;   // tangent space
	out vec3 v_View;    // tangent space

	// Pass0: the mesh pushed out along its normals.
	void Outline(bool skinned)
	{
		// Inflated in model space, before skinning, so the rim is as thick on every bone.
		vec3 q = mx_Position.xyz + mx_Normal * g_CelOutlineSize;
		if (skinned)
		{
			vec4 r0, r1, r2;
			BlendBones(PaletteRows(), r0, r1, r2);
			q = Skin(vec4(q, 1.0), r0, r1, r2);
		}
		gl_Position = g_MatrixWorldViewProj * vec4(q, 1.0);
		v_Color = vec4(0.0);
		v_Tex0 = vec2(0.0);
		v_Light = vec3(0.0);
		v_View = vec3(0.0);
	}

	// Pass1: the surface, with the light and view vectors in tangent space.
	void Lit(bool skinned)
	{
		vec3 position = mx_Position.xyz;
		vec3 normal = mx_Normal;
		vec3 tangent = mx_Tangent;
		vec3 binormal = mx_Binormal;
		if (skinned)
		{
			vec4 r0, r1, r2;
			BlendBones(PaletteRows(), r0, r1, r2);
			position = Skin(vec4(position, 1.0), r0, r1, r2);
			normal = normalize(Skin(vec4(normal, 0.0), r0, r1, r2));
			tangent = normalize(Skin(vec4(tangent, 0.0), r0, r1, r2));
			binormal = normalize(Skin(vec4(binormal, 0.0), r0, r1, r2));
		}
		gl_Position = g_MatrixWorldViewProj * vec4(position, 1.0);
		mat3 world = mat3(g_MatrixWorld);
		vec3 T = world * tangent;
		vec3 B = world * binormal;
		vec3 N = world * normal;
		vec3 P = (g_MatrixWorld * vec4(position, 1.0)).xyz;
		vec3 l = -g_LightDir;
		vec3 c = g_CamPos - P;
		v_Light = vec3(dot(T, l), dot(B, l), dot(N, l));
		v_View = vec3(dot(T, c), dot(B, c), dot(N, c));
		v_Color = mx_Color;
		v_Tex0 = mx_TexCoord0;
	}
}

shared fragment
{
	in vec4 v_Color;
	in vec2 v_Tex0;
	in vec3 v_Light;
	in vec3 v_View;
}

vertex OutlineVS        { void main() { Outline(false); } }
vertex OutlineSkinnedVS { void main() { Outline(true); } }
vertex LitVS            { void main() { Lit(false); } }
vertex LitSkinnedVS     { void main() { Lit(true); } }

// Black, with the material's alpha: a see-through material has a see-through rim.
fragment OutlinePS { void main() { mx_FragColor = vec4(0.0, 0.0, 0.0, g_MaterialColor.a); } }

fragment LitPS
{
	void main()
	{
		vec4 C = texture(g_SamplerColor, v_Tex0);
		vec3 n = normalize(texture(g_SamplerNormal, v_Tex0).rgb - 0.5);
		vec3 L = normalize(v_Light);
		vec3 V = normalize(v_View);
		vec3 H = normalize(V + L);
		vec3 specular = texture(g_SamplerSpecular, v_Tex0).rgb * pow(max(dot(n, H), 0.0), 32.0);
		float diffuse = max(dot(n, L), 0.0);
		// The material colour is added to the texture colour, as in the engine's effect.
		vec3 base = (C.rgb + g_MaterialColor.rgb) * v_Color.rgb;
		vec3 colour = base * g_AmbientLightColorCombined + (base * diffuse + specular) * g_DirectionalLightColorCombined;
		mx_FragColor = vec4(colour, C.a * g_MaterialColor.a * v_Color.a);
	}
}

technique Light
{
	pass Pass0 { vertex = OutlineVS; fragment = OutlinePS; }
	pass Pass1
	{
		vertex = LitVS; fragment = LitPS;
		sampler g_SamplerColor = 0; sampler g_SamplerNormal = 1; sampler g_SamplerSpecular = 2;
	}
}

technique LightSkinned
{
	pass Pass0 { vertex = OutlineSkinnedVS; fragment = OutlinePS; }
	pass Pass1
	{
		vertex = LitSkinnedVS; fragment = LitPS;
		sampler g_SamplerColor = 0; sampler g_SamplerNormal = 1; sampler g_SamplerSpecular = 2;
	}
}
