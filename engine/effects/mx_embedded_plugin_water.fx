// mx_embedded_plugin_water.fx -- the water plugin's surface: the reflected and the refracted scene, rippled by two scrolling normal-map layers.
//
// Both images were rendered by the plugin from the current view, so each is looked up at
// the pixel's own screen position, pushed sideways by the rippled normal. The blend leans
// to the refraction where the view looks down into the water and to the reflection where
// it grazes the surface. Matrices arrive transposed ("M * v" is the engine's v x M).

shared
{
	uniform mat4  g_MatrixWorldViewProj;
	uniform vec4  g_CamPos;           // in the water model's own space
	uniform vec4  g_TexCoordScroll;   // layer 1 (x, y), layer 2 (z, w)
	uniform vec4  g_TexCoordScale;    // x layer 1, y layer 2
	uniform vec4  g_Color;
	uniform float g_NormalScale;
	uniform float g_ReflectionPower;
	uniform float g_ReflectionFactor;

	uniform sampler2D g_SamplerReflectionmap;
	uniform sampler2D g_SamplerRefractionmap;
	uniform sampler2D g_SamplerNormal;
}

sampler g_SamplerReflectionmap = g_Reflectionmap;
sampler g_SamplerRefractionmap = g_Refractionmap;
sampler g_SamplerNormal = g_Normalmap;

vertex WaterVS
{
	out vec4 v_Clip;
	out vec2 v_Tex0;
	out vec3 v_View;
	out vec3 v_Normal;

	void main()
	{
		gl_Position = g_MatrixWorldViewProj * mx_Position;
		v_Clip = gl_Position;
		v_Tex0 = mx_TexCoord0;
		v_View = g_CamPos.xyz - mx_Position.xyz;
		v_Normal = mx_Normal;
	}
}

fragment WaterPS
{
	in vec4 v_Clip;
	in vec2 v_Tex0;
	in vec3 v_View;
	in vec3 v_Normal;

	void main()
	{
		vec4 s = g_TexCoordScroll;
		vec2 uv1 = vec2(v_Tex0.x + s.x, v_Tex0.y + s.y) * g_TexCoordScale.x;
		// The second layer runs across the first (u and v swapped), so the ripples never line up.
		vec2 uv2 = vec2(v_Tex0.y + s.z, v_Tex0.x + s.w) * g_TexCoordScale.y;
		vec3 N = normalize(texture(g_SamplerNormal, uv1).rgb + texture(g_SamplerNormal, uv2).rgb - 1.0);
		float f = clamp(pow(max(dot(N, normalize(v_View)), 0.0), g_ReflectionPower) - g_ReflectionFactor, 0.0, 1.0);
		vec2 screen = vec2(0.5 * v_Clip.x / v_Clip.w + 0.5, 0.5 - 0.5 * v_Clip.y / v_Clip.w);
		vec2 shift = N.xy * g_NormalScale;
		vec3 reflection = texture(g_SamplerReflectionmap, screen + shift).rgb;
		vec3 refraction = texture(g_SamplerRefractionmap, screen - shift).rgb;
		mx_FragColor = vec4((f * refraction + (1.0 - f) * reflection) * g_Color.rgb, 1.0);
	}
}

technique Ambient
{
	pass Pass0
	{
		vertex = WaterVS; fragment = WaterPS;
		sampler g_SamplerReflectionmap = 0; sampler g_SamplerRefractionmap = 1; sampler g_SamplerNormal = 2;
	}
}
