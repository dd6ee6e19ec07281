// Variables.h -- the gameplay tuning variables of "data/variables.xml", published as console commands.
//
// Gameplay reads a variable by asking the console for the command of that name and taking
// its numeric value, at every use; nothing caches it. No variable has a built-in default.
#pragma once

#include <cstddef>
#include <map>
#include <string>

class mxCPluginConsole;

// Every variable read at start-up, by name (byte order).
extern std::map<std::string, float> g_Variables;

inline constexpr const char* kVariablesFile = "data/variables.xml";

// Reads "data/variables.xml" into g_Variables and creates one console command per variable
// (its value text the float's shortest exact form, nine significant digits), then the
// command "save". A missing or unparsable file, or one without a "variables" element,
// creates nothing. The application calls it once, right after the console's Init.
void CreateConsoleCommands(mxCPluginConsole& console);
// The same from the file's bytes already in memory (the file is not read).
void CreateConsoleCommandsFromText(mxCPluginConsole& console, const char* bytes, size_t size);
// What "save" would write, without writing it.
std::string VariablesText();

// The action of the console command "save": writes every variable, in name order, with six
// decimals ("%f"), to "data/variables.xml". A variable's value is the one its console
// command holds now (the value read at start-up unless it was set at the console).
// Replaces the file only once the new one is completely written.
bool SaveVariables();
