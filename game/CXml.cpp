// CXml.cpp -- loading, reading, writing and the safe saving of the settings document.
#include "game/CXml.h"

#include "engine/mxLog.h"

#include <boost/lexical_cast.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <unistd.h>

CXml::CXml(const std::string& fileName, uint32_t flags) : m_Document(fileName.c_str()), m_sFileName(fileName), m_uFlags(flags)
{
	if (!(m_uFlags & kLoad))
		return;
	if (!LoadDocument(m_Document, m_sFileName))
	{
		if (!(m_uFlags & kQuiet))
		{
			mxLOGCONTEXT;
			mxLogWarning("Unable to parse XML document %s\n", m_sFileName.c_str());
		}
		m_Document.Clear();
		return;
	}
	ReadSections();
}

bool CXml::LoadText(const char* bytes, size_t size)
{
	m_Sections.clear();
	const bool parsed = ParseDocument(m_Document, bytes, size, m_sFileName);
	if (parsed)
		ReadSections();
	m_Document.Clear();
	return parsed;
}

void CXml::ReadSections()
{
	for (const TiXmlElement* section = m_Document.FirstChildElement(); section;
	     section = section->NextSiblingElement())
	{
		for (const TiXmlElement* key = section->FirstChildElement(); key; key = key->NextSiblingElement())
		{
			// A key without a value is left out, so the caller's default applies and is
			// added on reading, as for a missing key.
			const char* text = key->Attribute("value");
			if (!text)
				continue;
			m_Sections[section->ValueStr()][key->ValueStr()] = text;
		}
	}
	// The maps are the content from here on; the parsed tree is rebuilt when saving.
	m_Document.Clear();
}

namespace
{
	constexpr size_t kParserPadding = 8;
}

bool CXml::ReadFile(const std::string& fileName, std::string& bytes)
{
	// Sized from the file's length: a directory or device in the file's place would make the
	// buffer grow without bound, and a pipe would block.
	struct stat info;
	if (stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
		return false;
	try
	{
		// Read in one call for the length stat gave, then to the end in case it grew since.
		bytes.assign(size_t(info.st_size), '\0');
		const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
		if (!file)
			return false;
		const size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
		bytes.resize(got);
		if (got == size_t(info.st_size))
		{
			char chunk[4096];
			for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0;)
				bytes.append(chunk, n);
		}
		return true;
	}
	catch (const std::exception&)
	{
		bytes.clear();
		return false; // out of memory for a huge file: treated like any unreadable one
	}
}

bool CXml::LoadDocument(TiXmlDocument& document, const std::string& fileName)
{
	// The file is read here rather than by TinyXML's own file loading: its parser can look a
	// byte or two past the end of the text (a cut multi-byte sequence at the very end), so
	// the text gets zero padding behind it. Line ends are normalised and the text ends at an
	// embedded NUL, exactly as TinyXML's file loading does.
	std::string bytes;
	return ReadFile(fileName, bytes) && ParseDocument(document, bytes.data(), bytes.size(), fileName);
}

bool CXml::ParseDocument(TiXmlDocument& document, const char* bytes, size_t size, const std::string& name)
{
	try
	{
		// The text ends at a NUL byte; "\r\n" and a lone "\r" become "\n". The runs between
		// carriage returns are copied whole rather than a byte at a time.
		const void* nul = size ? std::memchr(bytes, '\0', size) : nullptr;
		const size_t length = nul ? size_t(static_cast<const char*>(nul) - bytes) : size;
		std::string text;
		text.reserve(length + kParserPadding);
		for (size_t i = 0; i < length;)
		{
			const void* cr = std::memchr(bytes + i, '\r', length - i);
			const size_t stop = cr ? size_t(static_cast<const char*>(cr) - bytes) : length;
			text.append(bytes + i, stop - i);
			if (!cr)
				break;
			text.push_back('\n');
			i = stop + 1;
			if (i < length && bytes[i] == '\n')
				++i;
		}
		text.append(kParserPadding, '\0');
		document.SetValue(name);
		document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
		return !document.Error();
	}
	catch (const std::exception&)
	{
		return false;  // out of memory for a huge file: treated like any unreadable one
	}
}

std::string CXml::LoadFailure(const TiXmlDocument& document)
{
	if (!document.Error())
		return "it is missing, unreadable or not a regular file";
	return std::string("it is not well-formed XML (") + document.ErrorDesc() + ", line " +
	       std::to_string(document.ErrorRow()) + ")";
}

CXml::~CXml()
{
	if (m_uFlags & kSave)
		Save();
}

template <class T>
void CXml::GetValueOf(const std::string& section, const std::string& key, T& value)
{
	Keys& keys = m_Sections[section];
	auto found = keys.find(key);
	if (found == keys.end())
	{
		keys.emplace(key, boost::lexical_cast<std::string>(value));
		return;
	}
	try
	{
		value = boost::lexical_cast<T>(found->second);
	}
	catch (const boost::bad_lexical_cast&)
	{
		// A hand-edited value such as "800.0" or " 60": the default stands in for it, and
		// the file gets the default back, so the next start reads cleanly.
		const std::string replacement = boost::lexical_cast<std::string>(value);
		if (!(m_uFlags & kQuiet))
		{
			// Named after the public call rather than this helper.
			mxLogContext(".\\CXml.cpp", "CXml::GetValue", __LINE__);
			mxLogWarning("Value \"%s\" of %s/%s in %s is not a whole number, using %s\n", found->second.c_str(),
			             section.c_str(), key.c_str(), m_sFileName.c_str(), replacement.c_str());
		}
		found->second = replacement;
	}
}

void CXml::GetValue(const std::string& section, const std::string& key, int32_t& value)
{
	GetValueOf(section, key, value);
}

void CXml::GetValue(const std::string& section, const std::string& key, uint32_t& value)
{
	GetValueOf(section, key, value);
}

void CXml::SetValue(const std::string& section, const std::string& key, int32_t value)
{
	m_Sections[section][key] = boost::lexical_cast<std::string>(value);
}

void CXml::SetValue(const std::string& section, const std::string& key, uint32_t value)
{
	m_Sections[section][key] = boost::lexical_cast<std::string>(value);
}

bool CXml::Save()
{
	std::string error;
	return Save(error);
}

void CXml::BuildDocument()
{
	m_Document.Clear();
	m_Document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
	for (const auto& [sectionName, keys] : m_Sections)
	{
		auto* section = new TiXmlElement(sectionName);
		for (const auto& [keyName, text] : keys)
		{
			auto* key = new TiXmlElement(keyName);
			key->SetAttribute("value", text);
			section->LinkEndChild(key);
		}
		m_Document.LinkEndChild(section);
	}
}

std::string XmlDocumentText(TiXmlDocument& document)
{
	char* buffer = nullptr;
	size_t length = 0;
	std::string text;
	if (FILE* memory = open_memstream(&buffer, &length))
	{
		document.SaveFile(memory);
		std::fclose(memory);
		text.assign(buffer, length);
	}
	std::free(buffer);
	return text;
}

std::string CXml::ToText()
{
	BuildDocument();
	std::string text = XmlDocumentText(m_Document);
	m_Document.Clear();
	return text;
}

bool CXml::Save(std::string& error)
{
	BuildDocument();
	const bool saved = SaveDocument(m_Document, m_sFileName, error);
	m_Document.Clear();
	if (!saved && !(m_uFlags & kQuiet))
	{
		mxLOGCONTEXT;
		mxLogError("Unable to save XML document %s: %s\n", m_sFileName.c_str(), error.c_str());
	}
	return saved;
}

namespace
{
	// The process id in "<name>.<pid>.<n>.tmp" beside name, or 0 when file is not such a name.
	pid_t TemporaryOwner(const std::string& file, const std::string& name)
	{
		if (file.size() <= name.size() + 1 || file.compare(0, name.size(), name) != 0 || file[name.size()] != '.')
			return 0;
		const char* p = file.c_str() + name.size() + 1;
		char* end = nullptr;
		const long pid = std::strtol(p, &end, 10);
		if (end == p || *end != '.' || pid <= 0)
			return 0;
		p = end + 1;
		(void)std::strtoul(p, &end, 10);
		if (end == p || std::strcmp(end, ".tmp") != 0 || *p == '-' || *p == '+')
			return 0;
		return pid_t(pid);
	}

	// A write that was cut off (the program killed between creating its temporary file and
	// the rename) leaves that file behind; the next write clears away every one whose writer
	// is gone. A live writer's file (the launcher and the game at once) is left alone.
	void RemoveStaleTemporaries(const std::string& target)
	{
		const std::size_t slash = target.find_last_of('/');
		const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
		const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
		DIR* dir = opendir(directory.c_str());
		if (!dir)
			return;
		while (const dirent* entry = readdir(dir))
		{
			const pid_t owner = TemporaryOwner(entry->d_name, name);
			if (owner == 0 || (owner != getpid() && (kill(owner, 0) == 0 || errno != ESRCH)))
				continue;
			const std::string path = directory + "/" + entry->d_name;
			struct stat info;
			if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
				(void)unlink(path.c_str());
		}
		closedir(dir);
	}
}

bool CXml::SaveDocument(const TiXmlDocument& document, const std::string& fileName, std::string& error)
{
	error.clear();
	if (fileName.empty())
	{
		error = "no file name";
		return false;
	}

	// A link is followed, so the file it names is the one replaced, as an in-place write
	// would have done.
	std::string target = fileName;
	struct stat info;
	if (lstat(fileName.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
	{
		if (char* resolved = realpath(fileName.c_str(), nullptr))
		{
			target = resolved;
			std::free(resolved);
		}
	}
	const bool exists = stat(target.c_str(), &info) == 0;
	if (exists && !S_ISREG(info.st_mode))
	{
		error = "not a regular file";
		return false;
	}
	// A file the user made read-only stays as it is: writing it in place would fail too.
	if (exists && access(target.c_str(), W_OK) != 0)
	{
		error = std::strerror(errno);
		return false;
	}

	RemoveStaleTemporaries(target);
	static unsigned s_uCounter = 0;
	std::string temporary;
	int fd = -1;
	for (int attempt = 0; attempt < 64 && fd < 0; ++attempt)
	{
		temporary = target + "." + std::to_string(getpid()) + "." + std::to_string(s_uCounter++) + ".tmp";
		fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
		if (fd < 0 && errno != EEXIST)
			break;
	}
	if (fd < 0)
	{
		error = std::strerror(errno);
		return false;
	}
	if (exists)
		(void)fchmod(fd, info.st_mode & 07777);

	FILE* file = fdopen(fd, "wb");
	if (!file)
	{
		error = std::strerror(errno);
		close(fd);
		unlink(temporary.c_str());
		return false;
	}
	errno = 0;
	document.SaveFile(file);
	bool written = std::fflush(file) == 0 && !std::ferror(file) && fsync(fileno(file)) == 0;
	int writeErrno = errno;
	if (std::fclose(file) != 0 && written)
	{
		written = false;
		writeErrno = errno;
	}
	if (!written)
	{
		error = std::strerror(writeErrno ? writeErrno : EIO);
		unlink(temporary.c_str());
		return false;
	}
	if (std::rename(temporary.c_str(), target.c_str()) != 0)
	{
		error = std::strerror(errno);
		unlink(temporary.c_str());
		return false;
	}

	// Make the rename itself durable; a failure here does not undo a completed replace.
	const std::size_t slash = target.find_last_of('/');
	const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
	const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dirFd >= 0)
	{
		(void)fsync(dirFd);
		close(dirFd);
	}
	return true;
}
