// mx_embedded_default.fx -- the engine's default effect: one ambient and three light types, each plain and skinned.
//
// Every material without an effect of its own, and every effect that fails to load, draws
// with this one. Matrices arrive transposed (the render callback uses the transposing
// setter), so "M * v" here is the engine's row-vector v x M.

shared
{
	uniform mat4  g_MatrixWorldViewProj;
	uniform mat4  g_MatrixWorld;
	uniform vec4  g_MatrixBlend[228];   // 76 bones x 3 rows
	uniform vec4  g_MaterialColor;
	uniform vec4  g_LightColor;
	uniform vec4  g_LightColorCombined;
	uniform vec3  g_CamPos;
	uniform vec3  g_LightPos;
	uniform vec3  g_LightDir;
	uniform float g_LightRadiusInv;
	uniform float g_LightConeAngle;
	uniform float g_ReflectionFactor;

	uniform sampler2D   g_SamplerColor;
	uniform sampler2D   g_SamplerLayer1;
	uniform sampler2D   g_SamplerLayer2;
	uniform sampler2D   g_SamplerLayer3;
	uniform sampler2D   g_SamplerNormal;
	uniform sampler2D   g_SamplerAmbient;
	uniform sampler2D   g_SamplerSpecular;
	uniform samplerCube g_SamplerReflection;

	const int AMBIENT = 0;
	const int DIRECTIONAL = 1;
	const int POINT = 2;
	const int SPOT = 3;
}

sampler g_SamplerColor = g_Colormap;
sampler g_SamplerLayer1 = g_Layermap1;
sampler g_SamplerLayer2 = g_Layermap2;
sampler g_SamplerLayer3 = g_Layermap3;
sampler g_SamplerNormal = g_Normalmap;
sampler g_SamplerAmbient = g_Ambientmap;
sampler g_SamplerSpecular = g_Specularmap;
sampler g_SamplerReflection = g_Reflectionmap;

shared vertex
{
	out vec4 v_Color;
	out vec2 v_Tex0;
	out vec2 v_Tex1;
	out vec3 v_Light;    // tangent space
	out vec3 v_View;     // tangent space
	out vec3 v_World;    // world-space light vector (point and spot)
	out vec3 v_SpotDir;

	// A point (w = 1) or direction (w = 0) through the four weighted bones of the palette.
	vec3 Skin(vec4 q, ivec4 rows)
	{
		vec3 r = vec3(0.0);
		for (int k = 0; k < 4; ++k)
		{
			int i = rows[k];
			r += mx_BlendWeight[k] * vec3(dot(q, g_MatrixBlend[i]), dot(q, g_MatrixBlend[i + 1]), dot(q, g_MatrixBlend[i + 2]));
		}
		return r;
	}

	void Transform(bool skinned, int lightType)
	{
		vec3 position = mx_Position.xyz;
		vec3 normal = mx_Normal;
		vec3 tangent = mx_Tangent;
		vec3 binormal = mx_Binormal;
		if (skinned)
		{
			// The index bytes come through the colour element; back in byte order they give 3i.
			ivec4 rows = ivec4(mx_BlendIndices.zyxw * 765.005859375);
			position = Skin(vec4(position, 1.0), rows);
			normal = normalize(Skin(vec4(normal, 0.0), rows));
			tangent = normalize(Skin(vec4(tangent, 0.0), rows));
			binormal = normalize(Skin(vec4(binormal, 0.0), rows));
		}
		gl_Position = g_MatrixWorldViewProj * vec4(position, 1.0);
		v_Color = mx_Color;
		v_Tex0 = mx_TexCoord0;
		v_Tex1 = mx_TexCoord1;
		v_Light = vec3(0.0);
		v_View = vec3(0.0);
		v_World = vec3(0.0);
		v_SpotDir = -g_LightDir;
		if (lightType == AMBIENT)
			return;
		mat3 world = mat3(g_MatrixWorld);
		vec3 T = world * tangent;
		vec3 B = world * binormal;
		vec3 N = world * normal;
		vec3 P = (g_MatrixWorld * vec4(position, 1.0)).xyz;
		vec3 w = lightType == DIRECTIONAL ? -g_LightDir : g_LightPos - P;
		vec3 c = g_CamPos - P;
		v_Light = vec3(dot(T, w), dot(B, w), dot(N, w));
		v_View = vec3(dot(T, c), dot(B, c), dot(N, c));
		v_World = w;
	}
}

shared fragment
{
	in vec4 v_Color;
	in vec2 v_Tex0;
	in vec2 v_Tex1;
	in vec3 v_Light;
	in vec3 v_View;
	in vec3 v_World;
	in vec3 v_SpotDir;

	void Shade(int lightType)
	{
		vec4 C = texture(g_SamplerColor, v_Tex0);
		vec3 layers = texture(g_SamplerLayer1, v_Tex1).rgb * texture(g_SamplerLayer2, v_Tex1).rgb *
		              texture(g_SamplerLayer3, v_Tex1).rgb;
		vec3 base = (C.rgb * layers + g_MaterialColor.rgb) * v_Color.rgb;
		float alpha = C.a * g_MaterialColor.a * v_Color.a;
		if (lightType == AMBIENT)
		{
			mx_FragColor = vec4(base * g_LightColorCombined.rgb, alpha);
			return;
		}
		vec3 n = normalize(texture(g_SamplerNormal, v_Tex0).rgb - 0.5);
		vec3 L = normalize(v_Light);
		vec3 V = normalize(v_View);
		vec3 H = normalize(V + L);
		vec3 specular = texture(g_SamplerSpecular, v_Tex0).rgb * pow(max(dot(n, H), 0.0), 32.0);
		vec3 colour = (base * max(dot(n, L), 0.0) + specular) * g_LightColorCombined.rgb;
		if (lightType >= POINT)
			colour *= max(1.0 - dot(v_World, v_World) * g_LightRadiusInv, 0.0);
		mx_FragColor = vec4(colour, alpha);
		if (lightType == SPOT && dot(normalize(v_World), normalize(v_SpotDir)) <= g_LightConeAngle)
			mx_FragColor = vec4(0.0);
	}
}

vertex AmbientVS          { void main() { Transform(false, AMBIENT); } }
vertex SkinAmbientVS      { void main() { Transform(true, AMBIENT); } }
vertex DirectionalVS      { void main() { Transform(false, DIRECTIONAL); } }
vertex SkinDirectionalVS  { void main() { Transform(true, DIRECTIONAL); } }
vertex PointVS            { void main() { Transform(false, POINT); } }
vertex SkinPointVS        { void main() { Transform(true, POINT); } }
vertex SpotVS             { void main() { Transform(false, SPOT); } }
vertex SkinSpotVS         { void main() { Transform(true, SPOT); } }

fragment AmbientPS        { void main() { Shade(AMBIENT); } }
fragment DirectionalPS    { void main() { Shade(DIRECTIONAL); } }
fragment PointPS          { void main() { Shade(POINT); } }
fragment SpotPS           { void main() { Shade(SPOT); } }

technique AmbientLight         { pass Pass0 { vertex = AmbientVS;         fragment = AmbientPS;     } }
technique SkinAmbientLight     { pass Pass0 { vertex = SkinAmbientVS;     fragment = AmbientPS;     } }
technique DirectionalLight     { pass Pass0 { vertex = DirectionalVS;     fragment = DirectionalPS; } }
technique SkinDirectionalLight { pass Pass0 { vertex = SkinDirectionalVS; fragment = DirectionalPS; } }
technique PointLight           { pass Pass0 { vertex = PointVS;           fragment = PointPS;       } }
technique SkinPointLight       { pass Pass0 { vertex = SkinPointVS;       fragment = PointPS;       } }
technique SpotLight            { pass Pass0 { vertex = SpotVS;            fragment = SpotPS;        } }
technique SkinSpotLight        { pass Pass0 { vertex = SkinSpotVS;        fragment = SpotPS;        } }
