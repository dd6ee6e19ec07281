// Main.cpp -- the launcher's entry.
#include "launcher/CSetupApp.h"

int main(int argc, char** argv)
{
	CSetupApp app;
	return app.InitInstance(argc, argv);
}
