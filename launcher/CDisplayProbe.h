// CDisplayProbe.h -- what the default display and the GL driver offer the launcher's lists.
#pragma once

#include "launcher/CSetupDlg.h"

class CDisplayProbe
{
public:
	// The display modes of display 0 (the same enumeration the game's device uses) and the
	// multisampling levels of an OpenGL device made on a hidden window. What cannot be
	// asked is left empty, with the reason in Problem.
	static CSetupDlg::SDisplay Probe();
};
