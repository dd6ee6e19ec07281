// CXml.h -- the two-level section/key/value store that both programs keep in "Settings.xml".
//
// The file's top-level elements are sections, their child elements are keys, and each key's
// attribute "value" holds the text. Reads and writes work on the maps only; the file is
// touched when the document is loaded (construction) and saved (destruction or Save).
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class CXml
{
public:
	// Both programs pass kLoad | kSave. kQuiet keeps the document out of the engine log: the
	// launcher uses it, since the engine log's first write clears the game's log files.
	static constexpr uint32_t kLoad = 1;
	static constexpr uint32_t kSave = 2;
	static constexpr uint32_t kQuiet = 4;

	using Keys = std::map<std::string, std::string>;
	using Sections = std::map<std::string, Keys>;

	// Loads the file when kLoad is set. A missing or malformed file leaves the store empty;
	// the file name is kept either way, so saving still writes to it.
	CXml(const std::string& fileName, uint32_t flags);
	// Saves when kSave is set.
	~CXml();

	CXml(const CXml&) = delete;
	CXml& operator=(const CXml&) = delete;

	// The caller puts the default into value. A missing key gets the default stored (so it
	// is written back); a stored text that is not a whole number of the type is replaced by
	// the default, with a warning.
	void GetValue(const std::string& section, const std::string& key, int32_t& value);
	void GetValue(const std::string& section, const std::string& key, uint32_t& value);

	void SetValue(const std::string& section, const std::string& key, int32_t value);
	void SetValue(const std::string& section, const std::string& key, uint32_t value);

	// Writes the whole store to the file now (the launcher does this before it starts the
	// game). The old file is replaced only by a completely written new one.
	bool Save();
	// The same, with the reason of a failure in error.
	bool Save(std::string& error);

	// The store from a file's bytes already in memory, as loading reads them (the file is not
	// touched); false, with the store empty, when they are not XML.
	bool LoadText(const char* bytes, size_t size);
	// The bytes Save writes, without writing them.
	std::string ToText();

	const std::string& GetFileName() const { return m_sFileName; }
	const Sections&    GetSections() const { return m_Sections; }
	uint32_t           GetFlags() const { return m_uFlags; }

	// A regular file's bytes, whole; false for anything else (missing, a directory or a
	// device, unreadable, too large to hold).
	static bool ReadFile(const std::string& fileName, std::string& bytes);
	// TinyXML's file loading, for regular files only (TinyXML would size its buffer from
	// a directory's or device's length); false for anything it cannot load.
	static bool LoadDocument(TiXmlDocument& document, const std::string& fileName);
	// The same parse of a file's bytes already in memory; name stands for the file.
	static bool ParseDocument(TiXmlDocument& document, const char* bytes, size_t size, const std::string& name);
	// Why LoadDocument refused a file, for a message that names it: not there (or not a
	// readable regular file), or where its XML goes wrong.
	static std::string LoadFailure(const TiXmlDocument& document);
	// Writes document exactly as TiXmlDocument::SaveFile would, but into a temporary file
	// beside fileName that is renamed over it once complete, so a failed write (full disk,
	// size limit, read-only place) leaves the previous file as it was. On failure error
	// holds the reason.
	static bool SaveDocument(const TiXmlDocument& document, const std::string& fileName, std::string& error);

private:
	void ReadSections();
	void BuildDocument();

	template <class T>
	void GetValueOf(const std::string& section, const std::string& key, T& value);

	Sections      m_Sections;
	TiXmlDocument m_Document;
	std::string   m_sFileName;
	uint32_t      m_uFlags = 0;
};

// The bytes TinyXML's SaveFile writes for a document, gathered in memory.
std::string XmlDocumentText(TiXmlDocument& document);
