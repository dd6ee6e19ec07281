// EffectParser.cpp -- the effect text format: tokens around GLSL blocks, and the ".fxo" header.
#include "platform/EffectParser.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace gfx
{
	namespace
	{
		// Turns effect text into an EffectDesc, and adds or removes the checksummed header of its
		// precompiled form. ParseEffect clears the description and runs a recursive-descent parser
		// that holds one token at a time. Ordinary tokens and raw code blocks are read through the
		// same position and line count, so the two ways of reading can alternate. Program names
		// are resolved in a final check, after the whole text is read. UnwrapEffect has to come
		// before ParseEffect for data that may carry the header, because the parser has no rule
		// for it.
		enum EValueKind : uint8_t { KindBool, KindNumber, KindBlend, KindBlendOp, KindCull, KindCompare, KindFill, KindStencilOp };

		struct SValueName
		{
			// An EValueKind, matched against the kind of the state being set.
			uint8_t     kind;
			const char* name;
			uint32_t    value;
		};

		// One word may stand under two kinds, as Zero does for blending and for stencil
		// operations, so a lookup must match kind and name together. Case counts: true and TRUE
		// are listed, True is not. KindNumber has no entry, which leaves states of that kind with
		// numerals alone.
		const SValueName kValueNames[] = {
			{KindBool, "true", 1}, {KindBool, "false", 0}, {KindBool, "TRUE", 1}, {KindBool, "FALSE", 0},
			{KindBlend, "Zero", BlendZero}, {KindBlend, "One", BlendOne}, {KindBlend, "SrcColor", BlendSrcColor},
			{KindBlend, "InvSrcColor", BlendInvSrcColor}, {KindBlend, "SrcAlpha", BlendSrcAlpha},
			{KindBlend, "InvSrcAlpha", BlendInvSrcAlpha}, {KindBlend, "DestAlpha", BlendDestAlpha},
			{KindBlend, "InvDestAlpha", BlendInvDestAlpha}, {KindBlend, "DestColor", BlendDestColor},
			{KindBlend, "InvDestColor", BlendInvDestColor}, {KindBlend, "SrcAlphaSat", BlendSrcAlphaSat},
			{KindBlendOp, "Add", BlendOpAdd}, {KindBlendOp, "Subtract", BlendOpSubtract},
			{KindBlendOp, "RevSubtract", BlendOpRevSubtract}, {KindBlendOp, "Min", BlendOpMin},
			{KindBlendOp, "Max", BlendOpMax},
			{KindCull, "None", CullNone}, {KindCull, "CW", CullCW}, {KindCull, "CCW", CullCCW},
			{KindCompare, "Never", CmpNever}, {KindCompare, "Less", CmpLess}, {KindCompare, "Equal", CmpEqual},
			{KindCompare, "LessEqual", CmpLessEqual}, {KindCompare, "Greater", CmpGreater},
			{KindCompare, "NotEqual", CmpNotEqual}, {KindCompare, "GreaterEqual", CmpGreaterEqual},
			{KindCompare, "Always", CmpAlways},
			{KindFill, "Point", FillPoint}, {KindFill, "Wireframe", FillWireframe}, {KindFill, "Solid", FillSolid},
			{KindStencilOp, "Keep", StencilKeep}, {KindStencilOp, "Zero", StencilZero},
			{KindStencilOp, "Replace", StencilReplace}, {KindStencilOp, "IncrSat", StencilIncrSat},
			{KindStencilOp, "DecrSat", StencilDecrSat}, {KindStencilOp, "Invert", StencilInvert},
			{KindStencilOp, "Incr", StencilIncr}, {KindStencilOp, "Decr", StencilDecr},
		};

		struct SToken
		{
			// End carries an empty text, so comparing the text with a symbol such as "}" is simply
			// unequal at the end of input. A Symbol is a single character.
			enum EType { End, Ident, Number, Symbol } type = End;
			std::string text;
			uint32_t    line = 1;
		};

		class CParser
		{
		public:
			// Keeps the pointers and the reference without copying, so name, text and errors must
			// outlive the parser. The text needs no terminator, since reads are bounded by size.
			CParser(const char* name, const char* text, size_t size, std::string& errors)
			    : m_pszName(name ? name : "(effect)"), m_pText(text), m_uSize(size), m_Errors(errors)
			{
			}

			// Stops at the first failing item, so one run adds at most one error line, and out may
			// then be partly filled.
			bool Run(EffectDesc& out)
			{
				// Loads the first token. From here on the parsing methods expect their first token
				// in m_Tok and, on success, leave the one after their construct there.
				Next();
				while (m_Tok.type != SToken::End)
				{
					if (!Item(out))
						return false;
				}
				return Check(out);
			}

		private:
			// Returns false so that callers can report and give up in one statement. fmt may hold
			// up to two %s and no other conversion; an argument it does not use is ignored.
			bool Fail(uint32_t line, const char* fmt, const std::string& a = std::string(),
			          const std::string& b = std::string())
			{
				char msg[512];
				std::snprintf(msg, sizeof(msg), fmt, a.c_str(), b.c_str());
				char full[700];
				std::snprintf(full, sizeof(full), "%s(%u): error: %s\n", m_pszName, line, msg);
				// Appends, so messages the caller gathered earlier stay in place.
				m_Errors += full;
				return false;
			}

			// Skips blanks and comments outside code blocks.
			void SkipSpace()
			{
				while (m_uPos < m_uSize)
				{
					char c = m_pText[m_uPos];
					if (c == '\n')
					{
						++m_uLine;
						++m_uPos;
					}
					else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v')
						++m_uPos;
					else if (c == '/' && m_uPos + 1 < m_uSize && m_pText[m_uPos + 1] == '/')
					{
						while (m_uPos < m_uSize && m_pText[m_uPos] != '\n')
							++m_uPos;
					}
					else if (c == '/' && m_uPos + 1 < m_uSize && m_pText[m_uPos + 1] == '*')
					{
						m_uPos += 2;
						while (m_uPos < m_uSize && !(m_pText[m_uPos] == '*' && m_uPos + 1 < m_uSize && m_pText[m_uPos + 1] == '/'))
						{
							if (m_pText[m_uPos] == '\n')
								++m_uLine;
							++m_uPos;
						}
						// An unclosed comment runs to the end of the text, and the clamp keeps
						// m_uPos from passing m_uSize.
						m_uPos = m_uPos + 2 <= m_uSize ? m_uPos + 2 : m_uSize;
					}
					else
						break;
				}
			}

			// Reads one token and stops directly behind it, without skipping the blanks that
			// follow. Code relies on this: after "{" the position is the first character of the
			// block.
			void Next()
			{
				SkipSpace();
				m_Tok = SToken();
				m_Tok.line = m_uLine;
				if (m_uPos >= m_uSize)
					return;
				char c = m_pText[m_uPos];
				auto isIdent = [](char ch, bool first) {
					return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || (!first && ch >= '0' && ch <= '9');
				};
				size_t start = m_uPos;
				if (isIdent(c, true))
				{
					while (m_uPos < m_uSize && isIdent(m_pText[m_uPos], false))
						++m_uPos;
					m_Tok.type = SToken::Ident;
				}
				else if (c >= '0' && c <= '9')
				{
					// Takes letters and underscores too, so 0x1F is one token and 12abc is
					// rejected whole by Number instead of splitting in two.
					while (m_uPos < m_uSize && (isIdent(m_pText[m_uPos], false)))
						++m_uPos;
					m_Tok.type = SToken::Number;
				}
				else
				{
					++m_uPos;
					m_Tok.type = SToken::Symbol;
				}
				m_Tok.text.assign(m_pText + start, m_uPos - start);
			}

			bool Expect(const char* symbol)
			{
				// The end has no text to quote, so it gets a message of its own.
				if (m_Tok.type == SToken::End)
					return Fail(m_Tok.line, "expected '%s' before the end of the text", symbol);
				if (m_Tok.text != symbol)
					return Fail(m_Tok.line, "expected '%s', found '%s'", symbol, m_Tok.text);
				Next();
				return true;
			}

			bool Name(std::string& out, const char* what)
			{
				if (m_Tok.type != SToken::Ident)
					return Fail(m_Tok.line, "expected %s, found '%s'", what, m_Tok.type == SToken::End ? "end of text" : m_Tok.text);
				out = m_Tok.text;
				Next();
				return true;
			}

			// The current token is '{' whose text ended at m_uPos: take everything up to the
			// matching '}' as GLSL.
			bool Code(EffectCode& code)
			{
				if (m_Tok.text != "{")
					return Fail(m_Tok.line, "expected '{' to open the code of '%s'", code.name);
				code.line = m_uLine;
				size_t start = m_uPos;
				// The opening brace is already consumed and counts as 1. For "{ if (a) { b; } }"
				// the depth goes 1, 2, 1, 0, and the last brace ends the block.
				int depth = 1;
				uint32_t openLine = m_uLine;
				while (m_uPos < m_uSize)
				{
					char c = m_pText[m_uPos];
					char n = m_uPos + 1 < m_uSize ? m_pText[m_uPos + 1] : '\0';
					if (c == '\n')
						++m_uLine;
					// Comments are stepped over so that a brace inside one does not change the
					// depth; they still end up in the copied text. The newline ending a line
					// comment is left for the next round, which counts it.
					if (c == '/' && n == '/')
					{
						while (m_uPos < m_uSize && m_pText[m_uPos] != '\n')
							++m_uPos;
						continue;
					}
					if (c == '/' && n == '*')
					{
						m_uPos += 2;
						while (m_uPos < m_uSize && !(m_pText[m_uPos] == '*' && m_uPos + 1 < m_uSize && m_pText[m_uPos + 1] == '/'))
						{
							if (m_pText[m_uPos] == '\n')
								++m_uLine;
							++m_uPos;
						}
						m_uPos = m_uPos + 2 <= m_uSize ? m_uPos + 2 : m_uSize;
						continue;
					}
					if (c == '{')
						++depth;
					else if (c == '}' && --depth == 0)
						break;
					++m_uPos;
				}
				// Also reached when an unclosed comment swallowed the rest of the text. The error
				// names the line where the block opened, not the end of the text.
				if (depth != 0)
					return Fail(openLine, "the code of '%s' has no closing '}'", code.name);
				// m_uPos stands on the closing brace here, so the copy leaves it out.
				code.text.assign(m_pText + start, m_uPos - start);
				if (code.text.find('\0') != std::string::npos)
					return Fail(openLine, "the code of '%s' contains a NUL character", code.name);
				++m_uPos;  // the closing brace
				Next();
				return true;
			}

			// Reads decimal or 0x hexadecimal, so 0x1F gives 1 * 16 + 15 = 31. A leading zero does
			// not mean octal: 010 is ten. A bare 0x is too short to count as hexadecimal and fails
			// at the x. A minus sign is a separate Symbol token, so negative values are refused.
			bool Number(uint32_t& value)
			{
				if (m_Tok.type != SToken::Number)
					return Fail(m_Tok.line, "expected a number, found '%s'", m_Tok.text);
				const std::string& t = m_Tok.text;
				unsigned long long v = 0;
				bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
				for (size_t i = hex ? 2 : 0; i < t.size(); ++i)
				{
					char c = t[i];
					int d;
					if (c >= '0' && c <= '9')
						d = c - '0';
					else if (hex && c >= 'a' && c <= 'f')
						d = c - 'a' + 10;
					else if (hex && c >= 'A' && c <= 'F')
						d = c - 'A' + 10;
					else
						return Fail(m_Tok.line, "'%s' is not a number", t);
					v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
					// Tested after each digit, so the 64-bit sum cannot wrap before it is caught.
					// 4294967295 passes, 4294967296 fails on its last digit.
					if (v > 0xFFFFFFFFull)
						return Fail(m_Tok.line, "the number '%s' is too large", t);
				}
				value = static_cast<uint32_t>(v);
				Next();
				return true;
			}

			// Reads one pass, with its settings in any order. A repeated vertex or fragment
			// setting replaces the earlier one, while samplers and states are appended in text
			// order. Whether the programs exist is left to Check.
			bool Pass(EffectPass& pass)
			{
				pass.line = m_Tok.line;
				if (!Expect("pass") || !Name(pass.name, "a pass name") || !Expect("{"))
					return false;
				while (m_Tok.text != "}")
				{
					// Caught here so that the error points at the line where the pass began.
					if (m_Tok.type == SToken::End)
						return Fail(pass.line, "pass '%s' has no closing '}'", pass.name);
					std::string key;
					uint32_t keyLine = m_Tok.line;
					if (!Name(key, "a pass setting"))
						return false;
					if (key == "vertex" || key == "fragment")
					{
						if (!Expect("=") || !Name(key == "vertex" ? pass.vertex : pass.fragment, "a program name"))
							return false;
					}
					else if (key == "sampler")
					{
						EffectSamplerStage s;
						if (!Name(s.sampler, "a sampler name") || !Expect("=") || !Number(s.stage))
							return false;
						// The stage is unsigned, so the upper bound is the only one to test.
						if (s.stage > 15)
							return Fail(keyLine, "sampler '%s' names stage %s; stages are 0 to 15", s.sampler,
							            std::to_string(s.stage));
						pass.samplers.push_back(s);
					}
					else
					{
						// Any other key has to be a render state; its table entry also gives the
						// kind that decides which value names fit.
						const EffectStateName* st = nullptr;
						for (size_t i = 0; i < kEffectStateCount; ++i)
							if (key == kEffectStates[i].name)
								st = &kEffectStates[i];
						if (!st)
							return Fail(keyLine, "'%s' is not a render state", key);
						if (!Expect("="))
							return false;
						EffectState es{st->state, 0};
						// A numeral is taken for a state of any kind and stored as it is; only
						// words are checked against the kind.
						if (m_Tok.type == SToken::Number)
						{
							if (!Number(es.value))
								return false;
						}
						else
						{
							bool found = false;
							for (const auto& v : kValueNames)
								if (v.kind == st->kind && m_Tok.text == v.name)
								{
									es.value = v.value;
									found = true;
								}
							if (!found)
								return Fail(m_Tok.line, "'%s' is not a value of %s", m_Tok.text, key);
							Next();
						}
						pass.states.push_back(es);
					}
					if (!Expect(";"))
						return false;
				}
				Next();
				return true;
			}

			// Reads one top-level item. Each is built in a local and added to out once complete,
			// so a failed item leaves no half-read entry behind.
			bool Item(EffectDesc& out)
			{
				std::string key;
				uint32_t line = m_Tok.line;
				if (!Name(key, "'shared', 'vertex', 'fragment', 'sampler' or 'technique'"))
					return false;
				if (key == "shared")
				{
					EffectCode c;
					c.name = "shared";
					std::vector<EffectCode>* list = &out.shared;
					if (m_Tok.text == "vertex" || m_Tok.text == "fragment")
					{
						list = m_Tok.text == "vertex" ? &out.sharedVertex : &out.sharedFragment;
						// Copies the word before Next replaces the token. The name serves error
						// messages, as in "shared vertex".
						c.name = "shared " + m_Tok.text;
						Next();
					}
					if (!Code(c))
						return false;
					list->push_back(std::move(c));
				}
				else if (key == "vertex" || key == "fragment")
				{
					EffectCode c;
					if (!Name(c.name, "a program name") || !Code(c))
						return false;
					// Vertex and fragment programs are kept in separate lists, so one of each may
					// share a name; a repeat within a list is an error.
					auto& list = key == "vertex" ? out.vertex : out.fragment;
					for (const auto& other : list)
						if (other.name == c.name)
							return Fail(line, "%s program '%s' is defined twice", key, c.name);
					list.push_back(std::move(c));
				}
				else if (key == "sampler")
				{
					EffectSampler s;
					if (!Name(s.sampler, "a sampler name") || !Expect("=") || !Name(s.texture, "a texture name") ||
					    !Expect(";"))
						return false;
					out.samplers.push_back(s);
				}
				else if (key == "technique")
				{
					EffectTechnique t;
					t.line = line;
					if (!Name(t.name, "a technique name") || !Expect("{"))
						return false;
					for (const auto& other : out.techniques)
						if (other.name == t.name)
							return Fail(line, "technique '%s' is defined twice", t.name);
					while (m_Tok.text != "}")
					{
						if (m_Tok.type == SToken::End)
							return Fail(line, "technique '%s' has no closing '}'", t.name);
						EffectPass p;
						if (!Pass(p))
							return false;
						t.passes.push_back(std::move(p));
					}
					Next();
					out.techniques.push_back(std::move(t));
				}
				else
					return Fail(line, "'%s' is not 'shared', 'vertex', 'fragment', 'sampler' or 'technique'", key);
				return true;
			}

			// Runs after the whole text is read, which lets a technique stand above the programs
			// it names.
			bool Check(const EffectDesc& out)
			{
				if (out.techniques.empty())
					return Fail(m_uLine, "the effect has no technique%s", "");
				for (const auto& t : out.techniques)
				{
					if (t.passes.empty())
						return Fail(t.line, "technique '%s' has no pass", t.name);
					for (const auto& p : t.passes)
					{
						auto has = [](const std::vector<EffectCode>& list, const std::string& n) {
							for (const auto& c : list)
								if (c.name == n)
									return true;
							return false;
						};
						if (p.vertex.empty() || p.fragment.empty())
							return Fail(p.line, "pass '%s' needs both a vertex and a fragment program", p.name);
						if (!has(out.vertex, p.vertex))
							return Fail(p.line, "pass '%s' names the unknown vertex program '%s'", p.name, p.vertex);
						if (!has(out.fragment, p.fragment))
							return Fail(p.line, "pass '%s' names the unknown fragment program '%s'", p.name, p.fragment);
					}
				}
				return true;
			}

			const char*  m_pszName;
			// Borrowed from the caller.
			const char*  m_pText;
			size_t       m_uSize;
			std::string& m_Errors;
			// Next character to read, just behind m_Tok; it stays within m_uSize.
			size_t       m_uPos = 0;
			// Line of m_uPos, counted from 1. Code that moves past a newline must raise it, or
			// later messages name the wrong line.
			uint32_t     m_uLine = 1;
			SToken       m_Tok;
		};

		// Bitwise CRC-32 with the initial and final inversion, matching the common zlib form.
		// Empty input gives 0.
		uint32_t Crc32(const char* data, size_t size)
		{
			uint32_t crc = 0xFFFFFFFFu;
			for (size_t i = 0; i < size; ++i)
			{
				// The cast matters where char is signed: a byte of 0x80 or more would otherwise be
				// sign-extended and disturb the upper 24 bits.
				crc ^= static_cast<uint8_t>(data[i]);
				// 0u - (crc & 1u) is all ones when the bit shifted out is 1 and zero otherwise, so
				// the polynomial is applied without a branch.
				for (int k = 0; k < 8; ++k)
					crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
			}
			return ~crc;
		}

		// The trailing space belongs to the mark. A valid plain effect cannot begin with it, since
		// items start with one of five other words.
		const char kFxoMagic[] = "MXFXO1 ";
	}

	// Pass searches this by exact name. A new state needs a row here, and a new kind also needs
	// its words in kValueNames.
	const EffectStateName kEffectStates[] = {
		{"ZEnable", ERenderState::ZEnable, KindBool},
		{"ZWriteEnable", ERenderState::ZWriteEnable, KindBool},
		{"ZFunc", ERenderState::ZFunc, KindCompare},
		{"AlphaTestEnable", ERenderState::AlphaTestEnable, KindBool},
		{"AlphaRef", ERenderState::AlphaRef, KindNumber},
		{"AlphaFunc", ERenderState::AlphaFunc, KindCompare},
		{"AlphaBlendEnable", ERenderState::AlphaBlendEnable, KindBool},
		{"SrcBlend", ERenderState::SrcBlend, KindBlend},
		{"DestBlend", ERenderState::DestBlend, KindBlend},
		{"BlendOp", ERenderState::BlendOp, KindBlendOp},
		{"CullMode", ERenderState::CullMode, KindCull},
		{"ScissorTestEnable", ERenderState::ScissorTestEnable, KindBool},
		{"ClipPlaneEnable", ERenderState::ClipPlaneEnable, KindNumber},
		{"ColorWriteEnable", ERenderState::ColorWriteEnable, KindNumber},
		{"FillMode", ERenderState::FillMode, KindFill},
		{"StencilEnable", ERenderState::StencilEnable, KindBool},
		{"StencilFunc", ERenderState::StencilFunc, KindCompare},
		{"StencilRef", ERenderState::StencilRef, KindNumber},
		{"StencilMask", ERenderState::StencilMask, KindNumber},
		{"StencilWriteMask", ERenderState::StencilWriteMask, KindNumber},
		{"StencilFail", ERenderState::StencilFail, KindStencilOp},
		{"StencilZFail", ERenderState::StencilZFail, KindStencilOp},
		{"StencilPass", ERenderState::StencilPass, KindStencilOp},
	};
	const size_t kEffectStateCount = sizeof(kEffectStates) / sizeof(kEffectStates[0]);

	// Clears out but not errors. A null text is parsed as an empty one and fails for lack of a
	// technique.
	bool ParseEffect(const char* name, const char* text, size_t size, EffectDesc& out, std::string& errors)
	{
		out = EffectDesc();
		if (!text)
			size = 0;
		CParser parser(name, text ? text : "", size, errors);
		return parser.Run(out);
	}

	// The checksum and length cover the source alone, not the header. For the source "abc" the
	// header is the mark, eight hex digits, a space, 3 and a newline: 18 bytes.
	std::string MakePrecompiledEffect(const std::string& source)
	{
		char header[64];
		std::snprintf(header, sizeof(header), "%s%08x %zu\n", kFxoMagic, Crc32(source.data(), source.size()),
		              source.size());
		return header + source;
	}

	// Data without the mark is passed through whole as plain text. With it, the header is removed,
	// so line numbers count from the source's own first line. On failure source is left untouched.
	bool UnwrapEffect(const char* name, const void* data, size_t size, std::string& source, std::string& errors)
	{
		const char* text = static_cast<const char*>(data);
		if (!text)
			size = 0;
		// Drops the terminating NUL, leaving 7 characters to compare. The size is tested first, so
		// memcmp does not read past short or null data.
		const size_t magic = sizeof(kFxoMagic) - 1;
		if (size < magic || std::memcmp(text, kFxoMagic, magic) != 0)
		{
			source.assign(text ? text : "", size);
			return true;
		}
		size_t eol = magic;
		while (eol < size && eol < 64 && text[eol] != '\n')
			++eol;
		// One byte larger than the most that is copied, and zeroed, so sscanf finds a terminator.
		char header[65] = {};
		unsigned crc = 0;
		unsigned long long length = 0;
		std::memcpy(header, text, eol < 64 ? eol : 64);
		// The order counts: eol >= size is tested first because size - eol - 1 would wrap around
		// when no newline was found. For "abc" the newline is at 17 and the size is 21, so 21 - 17
		// - 1 = 3 matches the stated length.
		if (eol >= size || std::sscanf(header + magic, "%8x %llu", &crc, &length) != 2 || length != size - eol - 1 ||
		    Crc32(text + eol + 1, size - eol - 1) != crc)
		{
			errors += std::string(name ? name : "(effect)") +
			          "(1): error: the precompiled effect's header does not match its contents\n";
			return false;
		}
		source.assign(text + eol + 1, size - eol - 1);
		return true;
	}
}
