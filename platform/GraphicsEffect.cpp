// GraphicsEffect.cpp -- effects compiled from the effect text format, and the device's own programs.
#include "platform/EffectParser.h"
#include "platform/GraphicsDevice.h"
#include "platform/GraphicsInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace gfx
{
	// The closing #define renames the effect's own main to mx_UserMain, so the epilogue can supply
	// the real main and call it. #version has to be the first line of the shader, which is why
	// effect text is added after this string. The attribute locations are fixed here, so one
	// vertex layout fits every program built on this prelude.
	const char* const kVertexPrelude =
	    "#version 330 core\n"
	    "layout(location = 0) in vec4 mx_Position;\n"
	    "layout(location = 1) in vec3 mx_Normal;\n"
	    "layout(location = 2) in vec3 mx_Tangent;\n"
	    "layout(location = 3) in vec3 mx_Binormal;\n"
	    "layout(location = 4) in vec4 mx_Color;\n"
	    "layout(location = 5) in vec2 mx_TexCoord0;\n"
	    "layout(location = 6) in vec2 mx_TexCoord1;\n"
	    "layout(location = 7) in vec4 mx_BlendWeight;\n"
	    "layout(location = 8) in vec4 mx_BlendIndices;\n"
	    "uniform vec2 mx_HalfPixel;\n"
	    "uniform vec4 mx_ClipPlane[6];\n"
	    "out float gl_ClipDistance[6];\n"
	    "#define main mx_UserMain\n";
	// Clip planes are in clip space while an effect draws, as Direct3D has them. The half-pixel
	// shift and the y flip to top-down rows come last, after every Direct3D-space value (the
	// device keeps GL's lower-left origin for its tie rule).
	const char* const kVertexEpilogue =
	    "\n#undef main\n"
	    "void main()\n"
	    "{\n"
	    "    mx_UserMain();\n"
	    "    for (int i = 0; i < 6; ++i)\n"
	    "        gl_ClipDistance[i] = dot(gl_Position, mx_ClipPlane[i]);\n"
	    "    gl_Position.xy += mx_HalfPixel * gl_Position.w;\n"
	    "    gl_Position.y = -gl_Position.y;\n"
	    "}\n";
	// Effects write their colour to mx_FragColor. The epilogue reads its alpha back after
	// mx_UserMain, so the name must match in both strings.
	const char* const kFragmentPrelude =
	    "#version 330 core\n"
	    "layout(location = 0) out vec4 mx_FragColor;\n"
	    "uniform int mx_AlphaFunc;\n"
	    "uniform int mx_AlphaRef;\n"
	    "#define main mx_UserMain\n";
	// Alpha is rounded to a whole number from 0 to 255 before the comparison, so it is compared
	// with mx_AlphaRef as an integer. An alpha of 0.5 gives 127.5 + 0.5 = 128; with a reference of
	// 128, function 7 keeps the pixel and function 5 discards it. Function values outside 1 to 7
	// let every pixel pass.
	const char* const kFragmentEpilogue =
	    "\n#undef main\n"
	    "bool mx_AlphaPass(float a)\n"
	    "{\n"
	    "    int v = int(clamp(a, 0.0, 1.0) * 255.0 + 0.5);\n"
	    "    switch (mx_AlphaFunc)\n"
	    "    {\n"
	    "    case 1: return false;\n"
	    "    case 2: return v < mx_AlphaRef;\n"
	    "    case 3: return v == mx_AlphaRef;\n"
	    "    case 4: return v <= mx_AlphaRef;\n"
	    "    case 5: return v > mx_AlphaRef;\n"
	    "    case 6: return v != mx_AlphaRef;\n"
	    "    case 7: return v >= mx_AlphaRef;\n"
	    "    default: return true;\n"
	    "    }\n"
	    "}\n"
	    "void main()\n"
	    "{\n"
	    "    mx_UserMain();\n"
	    "    if (!mx_AlphaPass(mx_FragColor.a))\n"
	    "        discard;\n"
	    "}\n";

	namespace
	{
		// The fixed-function emulation: transforms, four texture stages, world-space clip planes.
		const char kFixedVertex[] =
		    "uniform mat4 mx_World;\n"
		    "uniform mat4 mx_ViewProj;\n"
		    "out vec4 v_Color;\n"
		    "out vec2 v_Tex0;\n"
		    "out vec2 v_Tex1;\n"
		    "void main()\n"
		    "{\n"
		    "    vec4 world = mx_Position * mx_World;\n"
		    "    for (int i = 0; i < 6; ++i)\n"
		    "        gl_ClipDistance[i] = dot(world, mx_ClipPlane[i]);\n"
		    "    gl_Position = world * mx_ViewProj;\n"
		    "    gl_Position.xy += mx_HalfPixel * gl_Position.w;\n"
		    "    gl_Position.y = -gl_Position.y;\n"
		    "    v_Color = mx_Color;\n"
		    "    v_Tex0 = mx_TexCoord0;\n"
		    "    v_Tex1 = mx_TexCoord1;\n"
		    "}\n";
		// Stage returns false to stop the && chain in main and true to go on; without a texture it
		// returns true and leaves the running colour alone. Colour and alpha are combined
		// separately from the same inputs, and an alpha op of 1 or less carries the running alpha
		// through. Op 5 doubles the product, so 0.5 * 0.5 becomes 0.5 and not 0.25.
		const char kFixedFragment[] =
		    "in vec4 v_Color;\n"
		    "in vec2 v_Tex0;\n"
		    "in vec2 v_Tex1;\n"
		    "uniform sampler2D mx_Stage0;\n"
		    "uniform sampler2D mx_Stage1;\n"
		    "uniform sampler2D mx_Stage2;\n"
		    "uniform sampler2D mx_Stage3;\n"
		    "uniform int mx_ColorOp[4];\n"
		    "uniform int mx_ColorArg1[4];\n"
		    "uniform int mx_ColorArg2[4];\n"
		    "uniform int mx_AlphaOp[4];\n"
		    "uniform int mx_AlphaArg1[4];\n"
		    "uniform int mx_AlphaArg2[4];\n"
		    "uniform int mx_HasTex[4];\n"
		    "uniform int mx_TexCoordIndex[4];\n"
		    "uniform vec4 mx_TFactor;\n"
		    "vec4 Arg(int a, vec4 tex, vec4 current)\n"
		    "{\n"
		    "    if (a == 0) return v_Color;\n"
		    "    if (a == 2) return tex;\n"
		    "    if (a == 3) return mx_TFactor;\n"
		    "    return current;\n"
		    "}\n"
		    "vec4 Op(int op, vec4 a, vec4 b)\n"
		    "{\n"
		    "    if (op == 2) return a;\n"
		    "    if (op == 3) return b;\n"
		    "    if (op == 4) return a * b;\n"
		    "    if (op == 5) return clamp(a * b * 2.0, 0.0, 1.0);\n"
		    "    if (op == 6) return clamp(a * b * 4.0, 0.0, 1.0);\n"
		    "    if (op == 7) return clamp(a + b, 0.0, 1.0);\n"
		    "    if (op == 8) return clamp(a + b - 0.5, 0.0, 1.0);\n"
		    "    if (op == 9) return clamp((a + b - 0.5) * 2.0, 0.0, 1.0);\n"
		    "    if (op == 10) return clamp(a - b, 0.0, 1.0);\n"
		    "    return a;\n"
		    "}\n"
		    "bool Stage(int i, sampler2D s, inout vec4 current)\n"
		    "{\n"
		    "    if (mx_ColorOp[i] <= 1) return false;\n"
		    "    if (mx_HasTex[i] == 0) return true;\n"
		    "    vec2 uv = mx_TexCoordIndex[i] == 0 ? v_Tex0 : v_Tex1;\n"
		    "    vec4 tex = texture(s, uv);\n"
		    "    vec3 rgb = Op(mx_ColorOp[i], Arg(mx_ColorArg1[i], tex, current), Arg(mx_ColorArg2[i], tex, current)).rgb;\n"
		    "    float a = mx_AlphaOp[i] <= 1 ? current.a\n"
		    "        : Op(mx_AlphaOp[i], Arg(mx_AlphaArg1[i], tex, current), Arg(mx_AlphaArg2[i], tex, current)).a;\n"
		    "    current = vec4(rgb, a);\n"
		    "    return true;\n"
		    "}\n"
		    "void main()\n"
		    "{\n"
		    "    vec4 c = v_Color;\n"
		    "    if (Stage(0, mx_Stage0, c) && Stage(1, mx_Stage1, c) && Stage(2, mx_Stage2, c))\n"
		    "        Stage(3, mx_Stage3, c);\n"
		    "    mx_FragColor = c;\n"
		    "}\n";

		// One triangle over the whole target; source row 0 lands on row 0, y negated as everywhere.
		const char kCopyVertex[] =
		    "#version 330 core\n"
		    "out vec2 v_Uv;\n"
		    "void main()\n"
		    "{\n"
		    "    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? -3.0 : 1.0);\n"
		    "    v_Uv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);\n"
		    "    gl_Position = vec4(p.x, -p.y, 0.0, 1.0);\n"
		    "}\n";
		// Complete shader text, used without the prelude and epilogue, so a copy gets no alpha
		// test and no half-pixel shift. v_Uv reaches 2 at the two corners outside the target,
		// which makes it run from 0 to 1 across the visible part.
		const char kCopyFragment[] =
		    "#version 330 core\n"
		    "in vec2 v_Uv;\n"
		    "uniform sampler2D u_Source;\n"
		    "out vec4 o_Color;\n"
		    "void main() { o_Color = texture(u_Source, v_Uv); }\n";

		// Needs a valid shader; gives an empty string when the driver has nothing to say.
		std::string ShaderLog(GLuint shader)
		{
			GLint len = 0;
			glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
			// The reported length counts the terminating zero and may be 0. One byte is kept even
			// then, so the strlen below finds a terminator.
			std::string log(static_cast<size_t>(std::max(len, 1)), '\0');
			glGetShaderInfoLog(shader, len, nullptr, log.data());
			log.resize(std::strlen(log.c_str()));
			return log;
		}

		// The shader is returned even when it fails to compile, and the caller must delete it in
		// both cases. The log is filled on success too, since drivers put warnings there.
		GLuint CompileStage(GLenum stage, const std::string& text, std::string& log, bool& ok)
		{
			GLuint s = glCreateShader(stage);
			const char* src = text.c_str();
			glShaderSource(s, 1, &src, nullptr);
			glCompileShader(s);
			GLint status = 0;
			glGetShaderiv(s, GL_COMPILE_STATUS, &status);
			log = ShaderLog(s);
			ok = status != 0;
			return s;
		}

		// "0:12(5): error: x" (Mesa) or "0(12) : error x" (others) become "name(12,5): error: x".
		std::string Rewrite(const std::string& effect, const std::string& log)
		{
			// Line numbers in the log follow the #line directives that CreateEffect puts before
			// each piece of effect code. Empty lines are dropped, and a line in neither known form
			// keeps its text behind the effect's name.
			std::string out;
			size_t pos = 0;
			while (pos < log.size())
			{
				size_t eol = log.find('\n', pos);
				std::string line = log.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
				pos = eol == std::string::npos ? log.size() : eol + 1;
				if (line.empty())
					continue;
				unsigned src = 0, ln = 0, col = 0;
				// sscanf stores %n only after the literal text before it has matched too. A value
				// still at 0 therefore means the numbers were read but the closing part was not
				// there, and the line is tried in the next form.
				int used = 0;
				if (std::sscanf(line.c_str(), "%u:%u(%u):%n", &src, &ln, &col, &used) == 3 && used > 0)
					out += effect + "(" + std::to_string(ln) + "," + std::to_string(col) + "):" + line.substr(size_t(used)) + "\n";
				else if (std::sscanf(line.c_str(), "%u(%u) :%n", &src, &ln, &used) == 2 && used > 0)
					out += effect + "(" + std::to_string(ln) + "):" + line.substr(size_t(used)) + "\n";
				else
					out += effect + ": " + line + "\n";
			}
			return out;
		}

		// ParamFloat covers float to vec4, with uComponents telling them apart. Bool uniforms are
		// kept as ParamInt.
		enum EParamKind { ParamFloat, ParamInt, ParamMatrix, ParamMatrix3, ParamSampler };

		// One parameter as callers see it, shared by all programs of the effect that declare the
		// name. Setters change this copy; GL receives it in ApplyPassValues.
		struct SParam
		{
			std::string        name;
			EParamKind         eKind = ParamFloat;
			uint32_t           uComponents = 1;  // floats of one element (vec3: 3, mat4: 16)
			uint32_t           uCount = 1;       // array elements
			// Holds uCount * uComponents floats for the float and matrix kinds, with matrices row
			// by row. The setters rely on that size when they clamp their input.
			std::vector<float> values;
			int32_t            iValue = 0;
			// Borrowed from the caller; the effect does not release it.
			Texture*           pTexture = nullptr;
		};

		// Ties a parameter to its place in one program. Indices are stored and not pointers,
		// because params and sent both grow while the effect is being created.
		struct SUniform
		{
			int    iParam;
			GLint  iLocation;
			size_t uSent;  // the record of what this program's uniform holds (passes share programs)
		};

		// The value a program's uniform was last given: a pass sends only what differs.
		struct SSentValue
		{
			// False until the first upload, which forces that upload even when the parameter
			// equals the empty record.
			bool               bSent = false;
			std::vector<float> values;
			int32_t            iValue = 0;
		};

		// One pass ready to draw. The program belongs to Effect::Impl::programs and may serve
		// several passes, so a pass must not delete it.
		struct SPassProgram
		{
			GLuint                   uProgram = 0;
			SBuiltinUniforms         builtins;
			std::vector<SUniform>    uniforms;
			std::vector<std::pair<int, uint32_t>> samplers;  // sampler parameter, stage
			std::vector<EffectState> states;
		};

		struct STechnique
		{
			std::string               name;
			std::vector<SPassProgram> passes;
		};
	}

	// Two phases are kept here: bBegun spans Begin to End, and iPass is 0 or more between
	// BeginPass and EndPass. A pass can be open only while bBegun is set.
	struct Effect::Impl
	{
		std::string                name;
		std::vector<SParam>        params;
		std::map<std::string, int> byName;
		// A texture name may feed several samplers, so it leads to a list of indices into params.
		std::map<std::string, std::vector<int>> textureToSamplers;
		std::vector<STechnique>    techniques;
		std::vector<GLuint>        programs;  // owned, shared between passes
		// Indexed by SUniform::uSent.
		std::vector<SSentValue>    sent;
		int                        iTechnique = 0;
		bool                       bBegun = false, bSave = false;
		int                        iPass = -1;
		// Render states as Begin found them; empty when the caller did not ask for saving.
		std::vector<EffectState>   saved;
	};

	// A uniform the linked program does not use gets location -1, which glUniform calls ignore, so
	// absent ones need no special case.
	void ReadBuiltins(GLuint program, SBuiltinUniforms& b)
	{
		b.iHalfPixel = glGetUniformLocation(program, "mx_HalfPixel");
		b.iClip = glGetUniformLocation(program, "mx_ClipPlane");
		b.iAlphaFunc = glGetUniformLocation(program, "mx_AlphaFunc");
		b.iAlphaRef = glGetUniformLocation(program, "mx_AlphaRef");
	}

	// Returns 0 on failure, otherwise a program the caller owns. Both stages are compiled even if
	// the first one fails, so that one call reports the errors of both.
	GLuint CompileProgram(const std::string& vertex, const std::string& fragment, std::string& vertexLog,
	                      std::string& fragmentLog, std::string& linkLog)
	{
		bool vok = false, fok = false;
		GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex, vertexLog, vok);
		GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragment, fragmentLog, fok);
		GLuint program = 0;
		if (vok && fok)
		{
			program = glCreateProgram();
			glAttachShader(program, vs);
			glAttachShader(program, fs);
			glLinkProgram(program);
			GLint status = 0;
			glGetProgramiv(program, GL_LINK_STATUS, &status);
			GLint len = 0;
			glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
			// A length of 1 is just the terminating zero, so linkLog is left as it came in.
			if (len > 1)
			{
				linkLog.assign(static_cast<size_t>(len), '\0');
				glGetProgramInfoLog(program, len, nullptr, linkLog.data());
				linkLog.resize(std::strlen(linkLog.c_str()));
			}
			if (!status)
			{
				glDeleteProgram(program);
				program = 0;
			}
		}
		// Shaders attached to a linked program are only marked for deletion and go away with it,
		// so deleting the program later frees everything. After a failure they are freed here.
		glDeleteShader(vs);
		glDeleteShader(fs);
		return program;
	}

	namespace
	{
		// Builds either kind of fixed-function program and looks up all its uniforms. Variants do
		// not declare the per-stage tables, so those locations come back as -1 for them. On
		// success the new program is left as the current one.
		bool LinkFixed(const std::string& fragment, SFixedProgram& ff)
		{
			std::string vl, fl, ll;
			// The #undef cancels the renaming at the end of the prelude, because kFixedVertex has
			// its own main. It goes without the epilogue, which would measure the clip planes in
			// clip space and not in world space.
			ff.uProgram = CompileProgram(std::string(kVertexPrelude) + "#undef main\n" + kFixedVertex, fragment, vl, fl, ll);
			if (!ff.uProgram)
			{
				SetLastError(vl + fl + ll);
				return false;
			}
			GLuint p = ff.uProgram;
			ff.iWorld = glGetUniformLocation(p, "mx_World");
			ff.iViewProj = glGetUniformLocation(p, "mx_ViewProj");
			ff.iHalfPixel = glGetUniformLocation(p, "mx_HalfPixel");
			ff.iClip = glGetUniformLocation(p, "mx_ClipPlane");
			ff.iAlphaFunc = glGetUniformLocation(p, "mx_AlphaFunc");
			ff.iAlphaRef = glGetUniformLocation(p, "mx_AlphaRef");
			ff.iTFactor = glGetUniformLocation(p, "mx_TFactor");
			ff.iColorOp = glGetUniformLocation(p, "mx_ColorOp");
			ff.iColorArg1 = glGetUniformLocation(p, "mx_ColorArg1");
			ff.iColorArg2 = glGetUniformLocation(p, "mx_ColorArg2");
			ff.iAlphaOp = glGetUniformLocation(p, "mx_AlphaOp");
			ff.iAlphaArg1 = glGetUniformLocation(p, "mx_AlphaArg1");
			ff.iAlphaArg2 = glGetUniformLocation(p, "mx_AlphaArg2");
			ff.iHasTex = glGetUniformLocation(p, "mx_HasTex");
			ff.iTexCoord = glGetUniformLocation(p, "mx_TexCoordIndex");
			// glUniform1i acts on the current program, hence this call first. Sampler mx_Stage0
			// reads unit 0, mx_Stage1 unit 1 and so on; the binding is stored in the program and
			// needs setting once.
			glUseProgram(p);
			for (int i = 0; i < 4; ++i)
			{
				char n[16];
				std::snprintf(n, sizeof(n), "mx_Stage%d", i);
				// A variant that samples fewer stages has no location for the remaining ones.
				if (GLint at = glGetUniformLocation(p, n); at >= 0)
					glUniform1i(at, i);
			}
			return true;
		}

		// The stage functions of the general program, without its uniform tables and main.
		std::string FixedFunctions()
		{
			const std::string all = kFixedFragment;
			// Cuts Arg and Op out of kFixedFragment by their opening text, so both programs share
			// the same arithmetic. The two search strings must follow any change of signature or
			// order there; if the first is not found, substr throws.
			const size_t from = all.find("vec4 Arg(");
			const size_t to = all.find("bool Stage(");
			return all.substr(from, to - from);
		}
	}

	bool MakeFixedProgram(SFixedProgram& ff)
	{
		// General form: the stage settings stay uniforms, so this single program can run any
		// combination of them.
		return LinkFixed(std::string(kFragmentPrelude) + kFixedFragment + kFragmentEpilogue, ff);
	}

	// The key is a table of rows with kFixedStages entries each: colour op, its two arguments,
	// alpha op, its two arguments, texture present, texture coordinate set. One alpha-test flag
	// follows the rows. With four stages, at(3, 1) is key[13], the alpha op of stage 1.
	bool MakeFixedVariant(const SFixedKey& key, SFixedProgram& ff)
	{
		// The same chain as the general program's main, unrolled with the values in place:
		// a stage that is off ends the chain, a stage without a texture is passed over.
		const auto at = [&](int row, uint32_t stage) { return key[size_t(row) * kFixedStages + stage]; };
		// Collects one block per active stage. A stage with colour op 4 and arguments 2 and 0
		// becomes Op(4, Arg(2, tex, c), Arg(0, tex, c)), which is texture times vertex colour.
		std::string body;
		for (uint32_t i = 0; i < kFixedStages; ++i)
		{
			if (at(0, i) <= 1)
				break;
			if (at(6, i) == 0)
				continue;
			char text[640];
			// %ALPHA% goes in as a string argument, so snprintf does not read its percent signs as
			// a format. The marker is swapped for the real expression below.
			std::snprintf(text, sizeof(text),
			              "    {\n"
			              "        vec4 tex = texture(mx_Stage%u, %s);\n"
			              "        vec3 rgb = Op(%d, Arg(%d, tex, c), Arg(%d, tex, c)).rgb;\n"
			              "        float a = %s;\n"
			              "        c = vec4(rgb, a);\n"
			              "    }\n",
			              i, at(7, i) == 0 ? "v_Tex0" : "v_Tex1", at(0, i), at(1, i), at(2, i), "%ALPHA%");
			std::string stage = text;
			char alpha[160];
			// An alpha op of 1 or less keeps the running alpha, as in the general program's Stage.
			if (at(3, i) <= 1)
				std::snprintf(alpha, sizeof(alpha), "c.a");
			else
				std::snprintf(alpha, sizeof(alpha), "Op(%d, Arg(%d, tex, c), Arg(%d, tex, c)).a", at(3, i), at(4, i),
				              at(5, i));
			// 7 is the length of the marker; change both together.
			stage.replace(stage.find("%ALPHA%"), 7, alpha);
			body += stage;
		}
		// Without the alpha test, the closing main just calls mx_UserMain and contains no discard.
		const bool alphaTest = key[8 * kFixedStages] != 0;
		// The inputs and mx_TFactor must be declared ahead of FixedFunctions, since Arg uses them.
		// The main written here is still renamed by the prelude, so both endings can call it as
		// mx_UserMain.
		const std::string fragment = std::string(kFragmentPrelude) +
		                             "in vec4 v_Color;\n"
		                             "in vec2 v_Tex0;\n"
		                             "in vec2 v_Tex1;\n"
		                             "uniform sampler2D mx_Stage0;\n"
		                             "uniform sampler2D mx_Stage1;\n"
		                             "uniform sampler2D mx_Stage2;\n"
		                             "uniform sampler2D mx_Stage3;\n"
		                             "uniform vec4 mx_TFactor;\n" +
		                             FixedFunctions() + "void main()\n{\n    vec4 c = v_Color;\n" + body +
		                             "    mx_FragColor = c;\n}\n" +
		                             (alphaTest ? kFragmentEpilogue : "\n#undef main\nvoid main() { mx_UserMain(); }\n");
		return LinkFixed(fragment, ff);
	}

	// Needs g_pDevice to be set, as the program and its sampler location are stored there. On
	// failure the handle stays 0 and the logs become the last error.
	bool MakeCopyProgram()
	{
		std::string vl, fl, ll;
		g_pDevice->uCopyProgram = CompileProgram(kCopyVertex, kCopyFragment, vl, fl, ll);
		if (!g_pDevice->uCopyProgram)
		{
			SetLastError(vl + fl + ll);
			return false;
		}
		g_pDevice->iCopySampler = glGetUniformLocation(g_pDevice->uCopyProgram, "u_Source");
		return true;
	}

	// ---- creation ---------------------------------------------------------------------------

	namespace
	{
		// Adds a uniform to the effect's parameters, or merges it with one of the same name from
		// an earlier program. Returns false for types the setters cannot handle, and the caller
		// then skips the uniform.
		bool AddParam(Effect::Impl& e, const std::string& name, GLenum type, GLint size)
		{
			SParam p;
			p.name = name;
			p.uCount = static_cast<uint32_t>(std::max(size, 1));
			switch (type)
			{
			case GL_FLOAT: p.uComponents = 1; break;
			case GL_FLOAT_VEC2: p.uComponents = 2; break;
			case GL_FLOAT_VEC3: p.uComponents = 3; break;
			case GL_FLOAT_VEC4: p.uComponents = 4; break;
			case GL_FLOAT_MAT4: p.eKind = ParamMatrix; p.uComponents = 16; break;
			case GL_FLOAT_MAT3: p.eKind = ParamMatrix3; p.uComponents = 9; break;
			case GL_INT:
			case GL_BOOL: p.eKind = ParamInt; break;
			case GL_SAMPLER_2D:
			case GL_SAMPLER_3D:
			case GL_SAMPLER_CUBE: p.eKind = ParamSampler; break;
			default: return false;
			}
			auto it = e.byName.find(name);
			if (it != e.byName.end())
			{
				SParam& old = e.params[static_cast<size_t>(it->second)];
				// A driver may report an array only up to its last used element, so two programs
				// can give different sizes for one name. The larger wins: a vec4 array seen with 4
				// and then 8 elements grows from 16 to 32 floats, keeping the first 16.
				old.uCount = std::max(old.uCount, p.uCount);
				old.values.resize(size_t(old.uCount) * old.uComponents, 0.0f);
				return true;
			}
			p.values.assign(size_t(p.uCount) * p.uComponents, 0.0f);
			e.byName[name] = static_cast<int>(e.params.size());
			e.params.push_back(std::move(p));
			return true;
		}

		// The program that owns loc must be current.
		void Upload(const SParam& p, GLint loc)
		{
			// This is the largest count found in any program. GL ignores the elements past the end
			// of a shorter array.
			GLsizei n = static_cast<GLsizei>(p.uCount);
			switch (p.eKind)
			{
			case ParamFloat:
				if (p.uComponents == 1)
					glUniform1fv(loc, n, p.values.data());
				else if (p.uComponents == 2)
					glUniform2fv(loc, n, p.values.data());
				else if (p.uComponents == 3)
					glUniform3fv(loc, n, p.values.data());
				else
					glUniform4fv(loc, n, p.values.data());
				break;
			// GL_TRUE makes GL transpose on upload, because the values are stored row by row and
			// GLSL matrices are held by columns.
			case ParamMatrix: glUniformMatrix4fv(loc, n, GL_TRUE, p.values.data()); break;
			case ParamMatrix3: glUniformMatrix3fv(loc, n, GL_TRUE, p.values.data()); break;
			case ParamInt: glUniform1i(loc, p.iValue); break;
			case ParamSampler: break;
			}
		}

		// Sends the parameters to the pass's program, which must already be current. A program
		// keeps its uniform values while others are in use, so the records in sent stay true
		// between passes.
		void ApplyPassValues(Effect::Impl& e, const SPassProgram& pass)
		{
			for (const auto& u : pass.uniforms)
			{
				const SParam& p = e.params[static_cast<size_t>(u.iParam)];
				SSentValue& sent = e.sent[u.uSent];
				// Integers live in iValue and everything else in values, so each kind compares its
				// own field. If two passes share a program and nothing was set in between, the
				// second one uploads nothing.
				if (sent.bSent && (p.eKind == ParamInt ? sent.iValue == p.iValue : sent.values == p.values))
					continue;
				Upload(p, u.iLocation);
				CountCalls(1);
				sent.bSent = true;
				sent.iValue = p.iValue;
				sent.values = p.values;
			}
			// Textures are bound every time, without a record: stages belong to the device, and
			// other drawing may have changed them since.
			for (const auto& [param, stage] : pass.samplers)
				g_pDevice->pDevice->SetTexture(stage, e.params[static_cast<size_t>(param)].pTexture);
		}
	}

	// Parses the effect, links a program for each pair of shaders its passes name, then gathers
	// parameters and gives samplers their stages. Returns null on failure. Compiler output is
	// added to messages even on success, so text there does not by itself mean an error.
	Effect* Device::CreateEffect(const char* name, const void* data, size_t size, std::string& messages)
	{
		FlushBatch(*g_pDevice);  // making the programs changes the one in use
		const char* effectName = name && *name ? name : "(effect)";
		std::string source;
		EffectDesc desc;
		if (!UnwrapEffect(effectName, data, size, source, messages) ||
		    !ParseEffect(effectName, source.data(), source.size(), desc, messages))
			return nullptr;

		auto* e = new Effect;
		e->m_p = new Effect::Impl;
		Effect::Impl& impl = *e->m_p;
		impl.name = effectName;
		// Each piece gets its own #line, so compiler messages point to the line recorded for it
		// and not to a position in the joined text.
		auto join = [](const std::vector<EffectCode>& list) {
			std::string text;
			for (const auto& s : list)
				text += "#line " + std::to_string(s.line) + "\n" + s.text + "\n";
			return text;
		};
		// Code shared by both stages comes first, so the stage-specific shared code can use its
		// declarations.
		std::string shared = join(desc.shared);
		std::string sharedVertex = shared + join(desc.sharedVertex);
		std::string sharedFragment = shared + join(desc.sharedFragment);
		auto find = [](const std::vector<EffectCode>& list, const std::string& n) -> const EffectCode* {
			for (const auto& c : list)
				if (c.name == n)
					return &c;
			return nullptr;
		};
		// Passes naming the same two shaders share one program. A failed pair is remembered as 0,
		// so later passes fail at once without compiling again or repeating the messages.
		std::map<std::pair<std::string, std::string>, GLuint> linked;
		bool ok = true;
		for (const auto& t : desc.techniques)
		{
			STechnique tech;
			tech.name = t.name;
			for (const auto& p : t.passes)
			{
				SPassProgram pass;
				pass.states = p.states;
				auto key = std::make_pair(p.vertex, p.fragment);
				auto it = linked.find(key);
				if (it == linked.end())
				{
					const EffectCode* vc = find(desc.vertex, p.vertex);
					const EffectCode* fc = find(desc.fragment, p.fragment);
					std::string vs = std::string(kVertexPrelude) + sharedVertex + "#line " + std::to_string(vc->line) + "\n" +
					                 vc->text + kVertexEpilogue;
					std::string fs = std::string(kFragmentPrelude) + sharedFragment + "#line " + std::to_string(fc->line) + "\n" +
					                 fc->text + kFragmentEpilogue;
					std::string vl, fl, ll;
					GLuint prog = CompileProgram(vs, fs, vl, fl, ll);
					if (!vl.empty())
						messages += effectName + std::string(": vertex program '") + p.vertex + "':\n" + Rewrite(effectName, vl);
					if (!fl.empty())
						messages += effectName + std::string(": fragment program '") + p.fragment + "':\n" + Rewrite(effectName, fl);
					// Link messages are reported on failure only, unlike those of the two stages.
					if (!ll.empty() && !prog)
						messages += effectName + std::string(": technique '") + t.name + "' pass '" + p.name + "': " + ll + "\n";
					if (!prog)
					{
						// The loop goes on after a failure, so one call reports the errors of all
						// passes.
						ok = false;
						linked[key] = 0;
						continue;
					}
					// Recorded at once, so the cleanup below also deletes programs linked before a
					// later pass failed.
					impl.programs.push_back(prog);
					it = linked.emplace(key, prog).first;
				}
				pass.uProgram = it->second;
				if (!pass.uProgram)
				{
					ok = false;
					continue;
				}
				tech.passes.push_back(std::move(pass));
			}
			impl.techniques.push_back(std::move(tech));
		}
		// The effect is not in liveEffects yet, so it is taken apart directly; ReleaseEffect would
		// not recognise it.
		if (!ok)
		{
			DestroyEffectObjects(e);
			delete e->m_p;
			delete e;
			return nullptr;
		}

		// Parameters: every active uniform of every program that is not the device's.
		for (auto& tech : impl.techniques)
			for (auto& pass : tech.passes)
			{
				GLuint prog = pass.uProgram;
				ReadBuiltins(prog, pass.builtins);
				GLint count = 0;
				glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
				glUseProgram(prog);
				for (GLint i = 0; i < count; ++i)
				{
					char buf[256];
					GLsizei len = 0;
					GLint usize = 0;
					GLenum type = 0;
					glGetActiveUniform(prog, static_cast<GLuint>(i), sizeof(buf), &len, &usize, &type, buf);
					std::string uname(buf, static_cast<size_t>(len));
					// GL reports an array as "g_Bones[0]"; cutting the last three characters lets
					// callers use the plain name g_Bones.
					if (uname.size() > 3 && uname.compare(uname.size() - 3, 3, "[0]") == 0)
						uname.resize(uname.size() - 3);
					// These prefixes mark built-in uniforms, so an effect uniform named this way
					// does not become a parameter.
					if (uname.rfind("mx_", 0) == 0 || uname.rfind("gl_", 0) == 0)
						continue;
					// Must be read before AddParam, which enters the name and would make every
					// parameter look known.
					const bool known = impl.byName.count(uname) != 0;
					if (!AddParam(impl, uname, type, usize))
						continue;
					int idx = impl.byName[uname];
					GLint loc = glGetUniformLocation(prog, uname.c_str());
					// A float parameter starts at the value its declaration gives it
					// ("uniform float g_Size = 0.025;"), as an effect's defaults do.
					SParam& param = impl.params[static_cast<size_t>(idx)];
					// Only the first program that has the parameter supplies its default, so later
					// ones do not overwrite it. Integers, matrices and arrays start at zero.
					if (!known && param.eKind == ParamFloat && param.uCount == 1 && loc >= 0)
						glGetUniformfv(prog, loc, param.values.data());
					// 0xFFFFFFFF means no stage yet; the rounds below replace it.
					if (impl.params[static_cast<size_t>(idx)].eKind == ParamSampler)
						pass.samplers.emplace_back(idx, 0xFFFFFFFFu);
					else
					{
						// One record per program and location, whichever passes use it.
						size_t record = impl.sent.size();
						for (const auto& other : impl.techniques)
							for (const auto& op : other.passes)
								if (op.uProgram == prog)
									for (const SUniform& u : op.uniforms)
										if (u.iLocation == loc)
											record = u.uSent;
						if (record == impl.sent.size())
							impl.sent.emplace_back();
						pass.uniforms.push_back({idx, loc, record});
					}
				}
			}
		// Sampler stages: as the pass names them, the others on the lowest free stages.
		size_t ti = 0;
		// Every pass has linked by this point, so none was skipped and the indices match those in
		// desc.
		for (auto& tech : impl.techniques)
		{
			const EffectTechnique& td = desc.techniques[ti++];
			for (size_t pi = 0; pi < tech.passes.size(); ++pi)
			{
				SPassProgram& pass = tech.passes[pi];
				const EffectPass& pd = td.passes[pi];
				// Filled in three rounds of falling priority. Say the effect lists samplers A and
				// B, and the pass puts B on stage 0: A finds its own place 0 taken, and the last
				// round gives it stage 1.
				std::vector<bool> used(kMaxStages, false);
				for (auto& [param, stage] : pass.samplers)
					for (const auto& b : pd.samplers)
						if (b.sampler == impl.params[static_cast<size_t>(param)].name)
						{
							stage = b.stage;
							used[stage] = true;
						}
				// Next: the stage numbered by the sampler's place in the effect's sampler list.
				for (auto& [param, stage] : pass.samplers)
					for (size_t k = 0; k < desc.samplers.size() && k < kMaxStages && stage == 0xFFFFFFFFu; ++k)
						if (desc.samplers[k].sampler == impl.params[static_cast<size_t>(param)].name && !used[k])
						{
							stage = static_cast<uint32_t>(k);
							used[k] = true;
						}
				for (auto& [param, stage] : pass.samplers)
					if (stage == 0xFFFFFFFFu)
					{
						uint32_t s = 0;
						// Stops at the last stage even if that is taken, which keeps the index
						// within used.
						while (s < kMaxStages - 1 && used[s])
							++s;
						stage = s;
						used[s] = true;
					}
				glUseProgram(pass.uProgram);
				for (const auto& [param, stage] : pass.samplers)
					glUniform1i(glGetUniformLocation(pass.uProgram, impl.params[static_cast<size_t>(param)].name.c_str()),
					            static_cast<GLint>(stage));
			}
		}
		for (const auto& s : desc.samplers)
		{
			// A sampler the compiler dropped from every program has no parameter and is left out,
			// so its texture name may be unknown to SetTexture.
			auto it = impl.byName.find(s.sampler);
			if (it != impl.byName.end())
				impl.textureToSamplers[s.texture].push_back(it->second);
		}
		glUseProgram(0);
		// From here on ReleaseEffect accepts the pointer.
		g_pDevice->liveEffects.push_back(e);
		return e;
	}

	// Frees the GL programs but not the Effect or its Impl. With the list cleared, a second call
	// has nothing to delete.
	void DestroyEffectObjects(Effect* e)
	{
		for (GLuint p : e->m_p->programs)
			glDeleteProgram(p);
		e->m_p->programs.clear();
	}

	// Takes the pointer by reference and leaves it null in every case, so calling again with the
	// same variable does nothing.
	void Device::ReleaseEffect(Effect*& e)
	{
		Impl* dev = g_pDevice;
		// Pointers the device does not know (freed with an earlier device) are only cleared.
		if (!e || !dev || std::find(dev->liveEffects.begin(), dev->liveEffects.end(), e) == dev->liveEffects.end())
		{
			e = nullptr;
			return;
		}
		Impl& d = *dev;
		// EndPass makes the device let go of this pass's program before that program is deleted.
		if (e->m_p->iPass >= 0)
			e->EndPass();
		DestroyEffectObjects(e);
		d.liveEffects.erase(std::remove(d.liveEffects.begin(), d.liveEffects.end(), e), d.liveEffects.end());
		delete e->m_p;
		delete e;
		e = nullptr;
	}

	// ---- parameters -------------------------------------------------------------------------

	namespace
	{
		// The pointer stays good for the effect's lifetime, because params no longer grows once
		// creation has finished.
		SParam* Find(Effect::Impl* e, const char* name)
		{
			if (!name)
				return nullptr;
			auto it = e->byName.find(name);
			return it == e->byName.end() ? nullptr : &e->params[static_cast<size_t>(it->second)];
		}

		// Raw floats fill the parameter's elements in order (a matrix fills four vec4s).
		bool SetRaw(SParam* p, const float* v, size_t n)
		{
			// Samplers take textures through SetTexture and reject numbers.
			if (!p || !v || p->eKind == ParamSampler)
				return false;
			if (p->eKind == ParamInt)
			{
				// The fraction is cut off, so 2.9 is stored as 2. An empty input stores 0.
				p->iValue = n ? static_cast<int32_t>(v[0]) : 0;
				return true;
			}
			// Extra input is dropped, while a short input leaves the remaining elements as they
			// were.
			n = std::min(n, p->values.size());
			std::copy(v, v + n, p->values.begin());
			return true;
		}

		// The two arrays must not overlap, since out is written while m is still being read.
		void Transpose(const float m[16], float out[16])
		{
			for (int r = 0; r < 4; ++r)
				for (int c = 0; c < 4; ++c)
					out[c * 4 + r] = m[r * 4 + c];
		}

		// Input is always in 4x4 matrices of 16 floats. Other kinds than mat3 go through SetRaw,
		// so an array of vec4 can receive matrices too.
		bool SetMatrices(SParam* p, const float* m, uint32_t count)
		{
			if (!p || !m)
				return false;
			if (p->eKind == ParamMatrix3)
			{
				// Takes the upper left 3x3 of each matrix: inputs 0, 1, 2, 4, 5, 6, 8, 9 and 10
				// become nine packed floats.
				for (uint32_t i = 0; i < std::min(count, p->uCount); ++i)
					for (int r = 0; r < 3; ++r)
						for (int c = 0; c < 3; ++c)
							p->values[i * 9 + size_t(r) * 3 + size_t(c)] = m[i * 16 + size_t(r) * 4 + size_t(c)];
				return true;
			}
			return SetRaw(p, m, size_t(count) * 16);
		}
	}

	bool Effect::SetMatrix(const char* name, const float m[16]) { return SetMatrices(Find(m_p, name), m, 1); }

	bool Effect::SetMatrixTranspose(const char* name, const float m[16])
	{
		// Checked here because Transpose reads m before SetMatrices could reject it.
		if (!m)
			return false;
		float t[16];
		Transpose(m, t);
		return SetMatrices(Find(m_p, name), t, 1);
	}

	bool Effect::SetMatrixArray(const char* name, const float* m, uint32_t count)
	{
		return SetMatrices(Find(m_p, name), m, count);
	}

	// Expects four floats whatever the parameter's type.
	bool Effect::SetVector(const char* name, const float v[4])
	{
		SParam* p = Find(m_p, name);
		if (!p || !v)
			return false;
		// Limits the copy to one element. For an array of single floats, passing all four would
		// spill into elements 1 to 3.
		if (p->eKind == ParamFloat && p->uComponents <= 4)
			return SetRaw(p, v, p->uComponents);
		return SetRaw(p, v, 4);
	}

	// Input is count groups of four floats, even for smaller vectors.
	bool Effect::SetVectorArray(const char* name, const float* v, uint32_t count)
	{
		SParam* p = Find(m_p, name);
		if (!p || !v)
			return false;
		if (p->eKind == ParamFloat && p->uComponents < 4)
		{
			// The unused floats of each group are skipped. For a vec3 array, v[0..2] fills element
			// 0 and v[4..6] fills element 1, stored without gaps.
			for (uint32_t i = 0; i < std::min(count, p->uCount); ++i)
				for (uint32_t c = 0; c < p->uComponents; ++c)
					p->values[i * p->uComponents + c] = v[i * 4 + c];
			return true;
		}
		return SetRaw(p, v, size_t(count) * 4);
	}

	bool Effect::SetFloat(const char* name, float f) { return SetRaw(Find(m_p, name), &f, 1); }

	// A float parameter gets the converted number in its first component, and the rest stay
	// unchanged.
	bool Effect::SetInt(const char* name, int32_t i)
	{
		SParam* p = Find(m_p, name);
		if (!p || p->eKind == ParamSampler)
			return false;
		if (p->eKind == ParamInt)
			p->iValue = i;
		else
			p->values[0] = static_cast<float>(i);
		return true;
	}

	// Accepts a sampler's name or the name of a texture that samplers refer to, and sets every
	// match. Like the other setters it just stores the value; the binding happens in the next
	// BeginPass or CommitChanges.
	bool Effect::SetTexture(const char* name, Texture* texture)
	{
		if (!name)
			return false;
		bool any = false;
		SParam* p = Find(m_p, name);
		if (p && p->eKind == ParamSampler)
		{
			p->pTexture = texture;
			any = true;
		}
		auto it = m_p->textureToSamplers.find(name);
		if (it != m_p->textureToSamplers.end())
			for (int idx : it->second)
			{
				m_p->params[static_cast<size_t>(idx)].pTexture = texture;
				any = true;
			}
		return any;
	}

	// Also true for texture names, so it agrees with what SetTexture accepts.
	bool Effect::HasParameter(const char* name) const
	{
		return Find(m_p, name) != nullptr || (name && m_p->textureToSamplers.count(name));
	}

	// ---- techniques and passes --------------------------------------------------------------

	bool Effect::SetTechnique(const char* name)
	{
		if (!name)
			return false;
		for (size_t i = 0; i < m_p->techniques.size(); ++i)
			if (m_p->techniques[i].name == name)
			{
				// Choose the technique outside Begin and End, because BeginPass and CommitChanges
				// look it up again by this index. An unknown name leaves the earlier choice in
				// place.
				m_p->iTechnique = static_cast<int>(i);
				return true;
			}
		return false;
	}

	bool Effect::HasTechnique(const char* name) const
	{
		if (!name)
			return false;
		for (const auto& t : m_p->techniques)
			if (t.name == name)
				return true;
		return false;
	}

	// The text belongs to the effect and must not be used after its release.
	const char* Effect::GetTechnique() const { return m_p->techniques[static_cast<size_t>(m_p->iTechnique)].name.c_str(); }
	const std::string& Effect::GetName() const { return m_p->name; }

	// Opens the technique and reports how many passes to run. The order is Begin, then BeginPass
	// and EndPass for each pass, then End. A second Begin before End fails and reports 0 passes.
	bool Effect::Begin(uint32_t& passes, bool saveState)
	{
		passes = 0;
		if (m_p->bBegun)
			return false;
		const STechnique& t = m_p->techniques[static_cast<size_t>(m_p->iTechnique)];
		m_p->bBegun = true;
		m_p->bSave = saveState;
		m_p->saved.clear();
		// Reads the states of all passes now, before the first one changes any. A state set by two
		// passes is saved twice.
		if (saveState)
			for (const auto& p : t.passes)
				for (const auto& s : p.states)
					m_p->saved.push_back({s.state, g_pDevice->pDevice->GetRenderState(s.state)});
		passes = static_cast<uint32_t>(t.passes.size());
		return true;
	}

	bool Effect::BeginPass(uint32_t pass)
	{
		const STechnique& t = m_p->techniques[static_cast<size_t>(m_p->iTechnique)];
		// Refuses a pass outside Begin and End, one opened while another is still open, and an
		// index past the last pass.
		if (!m_p->bBegun || m_p->iPass >= 0 || pass >= t.passes.size())
			return false;
		const SPassProgram& p = t.passes[pass];
		// Geometry already queued must be drawn with the old states and program, so this comes
		// before any change.
		FlushBatch(*g_pDevice);
		m_p->iPass = static_cast<int>(pass);
		for (const auto& s : p.states)
			g_pDevice->pDevice->SetRenderState(s.state, s.value);
		// Hands the program and its built-in locations to the device for the draws of this pass.
		g_pDevice->uPassProgram = p.uProgram;
		g_pDevice->passBuiltins = p.builtins;
		glUseProgram(p.uProgram);
		ApplyPassValues(*m_p, p);
		return true;
	}

	// Sends parameters changed since BeginPass; without it, new values wait for the next pass.
	// Outside a pass it does nothing.
	void Effect::CommitChanges()
	{
		if (m_p->iPass < 0)
			return;
		const SPassProgram& p = m_p->techniques[static_cast<size_t>(m_p->iTechnique)].passes[static_cast<size_t>(m_p->iPass)];
		// Queued geometry was meant for the old values, so it is drawn before they are replaced.
		FlushBatch(*g_pDevice);
		glUseProgram(p.uProgram);
		ApplyPassValues(*m_p, p);
	}

	// Render states set by the pass stay in force; putting them back is left to End.
	void Effect::EndPass()
	{
		if (m_p->iPass < 0)
			return;
		m_p->iPass = -1;
		g_pDevice->uPassProgram = 0;
	}

	// Closes a pass that is still open, then puts the saved states back. If Begin was told not to
	// save, the list is empty and the states of the passes remain.
	void Effect::End()
	{
		if (!m_p->bBegun)
			return;
		EndPass();
		// Restored newest first so the value from before Begin wins for repeated states.
		for (auto it = m_p->saved.rbegin(); it != m_p->saved.rend(); ++it)
			g_pDevice->pDevice->SetRenderState(it->state, it->value);
		m_p->saved.clear();
		m_p->bBegun = false;
	}
}
