// Variables.cpp -- reading the tuning variables into console commands, and the "save" command.
#include "game/Variables.h"

#include "engine/mxLog.h"
#include "engine/plugins/mxCPluginConsole.h"
#include "game/CXml.h"

#include <boost/lexical_cast.hpp>
#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
	constexpr const char* kSaveCommand = "save";
}

std::map<std::string, float> g_Variables;

// The reading itself, under the same name so that its messages say where they come from.
static void CreateConsoleCommands(mxCPluginConsole& console, const TiXmlDocument& document);

void CreateConsoleCommands(mxCPluginConsole& console)
{
	g_Variables.clear();

	// Without its tuning nothing in a round moves as it should; the game still runs, so the
	// file can be put right, and every variable that is asked for is told once at its use.
	// There is no "save" then: it would write an empty list over a file that is only broken.
	TiXmlDocument document;
	if (!CXml::LoadDocument(document, kVariablesFile))
	{
		mxLOGCONTEXT;
		mxLogError("Unable to read the tuning variables from %s: %s; every variable is 0\n", kVariablesFile,
		           CXml::LoadFailure(document).c_str());
		return;
	}
	CreateConsoleCommands(console, document);
}

void CreateConsoleCommandsFromText(mxCPluginConsole& console, const char* bytes, size_t size)
{
	g_Variables.clear();
	TiXmlDocument document;
	if (!CXml::ParseDocument(document, bytes, size, kVariablesFile))
	{
		mxLOGCONTEXT;
		mxLogError("Unable to read the tuning variables from %s: %s; every variable is 0\n", kVariablesFile,
		           CXml::LoadFailure(document).c_str());
		return;
	}
	CreateConsoleCommands(console, document);
}

static void CreateConsoleCommands(mxCPluginConsole& console, const TiXmlDocument& document)
{
	const TiXmlElement* variables = document.FirstChildElement("variables");
	if (!variables)
	{
		mxLOGCONTEXT;
		mxLogError("Unable to read the tuning variables from %s: there is no <variables> element\n", kVariablesFile);
		return;
	}

	// The list starts at the first "variable"; every element after it counts, whatever
	// its name, so the numbers in the error match the elements' positions from there.
	int number = 1;
	for (const TiXmlElement* definition = variables->FirstChildElement("variable"); definition;
	     definition = definition->NextSiblingElement(), ++number)
	{
		std::string name, notFinite;
		float value = 0.0f;
		for (const TiXmlAttribute* attribute = definition->FirstAttribute(); attribute; attribute = attribute->Next())
		{
			if (attribute->NameTStr() == "name")
				name = attribute->ValueStr();
			else if (attribute->NameTStr() == "value")
			{
				// The leading number of the text, as scanf reads a double: "2.5abc" is 2.5.
				// "nan", "inf" and numbers past the float range read too, but would carry
				// into every position the game works out from them: they count as 0.
				double parsed = 0.0;
				if (attribute->QueryDoubleValue(&parsed) == TIXML_SUCCESS)
				{
					if (std::isfinite(parsed) && std::fabs(parsed) <= std::numeric_limits<float>::max())
						value = static_cast<float>(parsed);
					else
						notFinite = attribute->ValueStr();
				}
			}
		}
		if (name.empty())
		{
			mxLOGCONTEXT;
			mxLogError("Invalid variable definition: #%d.\n", number);
			continue;
		}
		// A variable under the name of the console's own command would take its place and
		// leave the game without a way to save the tuning.
		if (name == kSaveCommand)
		{
			mxLOGCONTEXT;
			mxLogError("Variable name is taken by a console command: %s\n", name.c_str());
			continue;
		}
		if (!notFinite.empty())
		{
			mxLOGCONTEXT;
			mxLogWarning("Variable %s in %s: value \"%s\" is not a finite number, using 0\n", name.c_str(),
			             kVariablesFile, notFinite.c_str());
		}
		g_Variables[name] = value;
	}

	for (const auto& [name, value] : g_Variables)
		console.CreateCommand(name.c_str(), boost::lexical_cast<std::string>(value).c_str(), false, nullptr);
	console.CreateCommand(kSaveCommand, "", false, SaveVariables);
}

namespace
{
	// What "save" writes: every variable in name order, with the value its command holds.
	void BuildVariablesDocument(TiXmlDocument& document, mxCPluginConsole* console)
	{
		document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
		auto* root = new TiXmlElement("variables");
		document.LinkEndChild(root);
		for (const auto& [name, startValue] : g_Variables)
		{
			float value = startValue;
			if (console)
				if (const mxCPluginConsole::CCommand* command = console->FindCommand(name.c_str()))
					value = command->m_fValue;
			char text[512];
			std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
			auto* variable = new TiXmlElement("variable");
			variable->SetAttribute("name", name);
			variable->SetAttribute("value", text);
			root->LinkEndChild(variable);
		}
	}
} // namespace

std::string VariablesText()
{
	TiXmlDocument document;
	BuildVariablesDocument(document, mxCPluginConsole::GetInstance());
	return XmlDocumentText(document);
}

bool SaveVariables()
{
	mxCPluginConsole* console = mxCPluginConsole::GetInstance();
	TiXmlDocument document;
	BuildVariablesDocument(document, console);
	std::string error;
	if (!CXml::SaveDocument(document, kVariablesFile, error))
	{
		mxLOGCONTEXT;
		mxLogError("Unable to save variables to %s: %s\n", kVariablesFile, error.c_str());
		if (console)
			console->Print("Unable to save variables: %s\n", error.c_str());
		return false;
	}
	if (console)
		console->Print("Variables saved.\n");
	return true;
}
