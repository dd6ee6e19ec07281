// mxCCoreMessages.cpp -- the core's message pump and cursor counter, kept apart from the rest
// of the core because they are the core's only contact with the window system.
#include "engine/mxCCore.h"

#include "platform/Window.h"

void mxCCore::PumpMessages()
{
	// Messages posted while one is being handled (the quit posted on close) are taken in this
	// same call, so the frame that saw the close already ends the loop.
	plat::SMessage message;
	while (plat::PeekMessage(message))
	{
		if (message.m_eType == plat::MSG_QUIT)
		{
			m_bQuit = true;
			continue;
		}
		plat::DispatchMessage(message);
	}
}

void mxCCore::ShowCursor(bool visible)
{
	m_bCursorVisible = visible;
	const int target = visible ? 0 : -1;
	int counter = plat::GetCursorCounter();
	while (counter < target)
		counter = plat::ShowCursor(true);
	while (counter > target)
		counter = plat::ShowCursor(false);
}
