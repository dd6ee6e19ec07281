// CSetupApp.h -- the launcher program: finds its folders, asks the display, runs the dialog.
#pragma once

class CSetupApp
{
public:
	// The whole program; returns its exit code (0, or 1 when it could not show the dialog
	// or its command line or script was wrong).
	int InitInstance(int argc, char** argv);
};
