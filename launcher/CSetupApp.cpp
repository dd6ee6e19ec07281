// CSetupApp.cpp -- the launcher's start: folders, display probe, dialog, scripted actions.
#include "launcher/CSetupApp.h"

#include "game/CGameFolders.h"
#include "launcher/CDialogScript.h"
#include "launcher/CDisplayProbe.h"
#include "launcher/CGameProcess.h"
#include "launcher/CSetupDlg.h"
#include "platform/Dialog.h"

#include <cstdio>
#include <string>

namespace
{
	const char* const kUsage = "usage: floebrawl-launcher [--script FILE]\n"
	                           "\n"
	                           "Opens the settings dialog of Floebrawl. --script runs the user actions of FILE once\n"
	                           "the dialog is shown (for tests and pictures of the dialog).\n";

	// Everything the logic holds, into the view.
	void ShowIn(const CSetupDlg& logic, plat::Dialog& dialog)
	{
		// Items go in before the selection, which is an index into them. Each id in kListIds must
		// have a list in the logic, as the pointer is used directly.
		for (int id : CSetupDlg::kListIds)
		{
			const CSetupDlg::SList* list = logic.GetList(id);
			dialog.SetItems(id, list->Texts);
			dialog.SetSelection(id, list->iSelected);
		}
		for (int id : CSetupDlg::kCheckIds)
			dialog.SetCheck(id, logic.GetCheck(id));
		for (int id : CSetupDlg::kSliderIds)
			dialog.SetValue(id, logic.GetValue(id));
		dialog.SetMessage(logic.GetMessage(), logic.IsMessageError());
	}

	// A change the user made in the view, into the logic.
	void TakeFrom(CSetupDlg& logic, const plat::Dialog& dialog, int id)
	{
		// An id that is neither a check box nor a slider is taken for a list, so a new kind of
		// control needs its own branch here.
		if (id == CSetupDlg::IDC_FULLSCREEN || id == CSetupDlg::IDC_VSYNC)
			logic.SetCheck(id, dialog.GetCheck(id));
		else if (id == CSetupDlg::IDC_MUSICVOLUME || id == CSetupDlg::IDC_EFFECTSVOLUME)
			logic.SetValue(id, dialog.GetValue(id));
		else
			logic.Select(id, dialog.GetSelection(id));
	}

	// Runs the script's steps; false (after a message) when one cannot be carried out.
	bool RunScript(const CDialogScript& script, const std::string& name, plat::Dialog& dialog)
	{
		for (const CDialogScript::SStep& step : script.GetSteps())
		{
			bool done = false;
			// Most actions report only success or failure, so this text stands for them; Snapshot
			// is handed the string to put its own reason in.
			std::string error = "no such control";
			switch (step.eAction)
			{
			case CDialogScript::EAction::Choose:
				done = dialog.Choose(step.iId, step.iValue);
				break;
			case CDialogScript::EAction::Tick:
				done = dialog.Tick(step.iId, step.iValue != 0);
				break;
			case CDialogScript::EAction::Slide:
				done = dialog.Slide(step.iId, step.iValue);
				break;
			case CDialogScript::EAction::Press:
				done = dialog.Press(step.iId);
				break;
			case CDialogScript::EAction::Snapshot:
				done = dialog.Snapshot(CGameFolders::CallerPath(step.File), error);
				break;
			}
			if (!done)
			{
				std::fprintf(stderr, "floebrawl-launcher: %s:%d: %s\n", name.c_str(), step.iLine, error.c_str());
				// The first failing step ends the run, as later steps may depend on it.
				return false;
			}
		}
		return true;
	}
} // namespace

int CSetupApp::InitInstance(int argc, char** argv)
{
	std::string scriptFile;
	for (int i = 1; i < argc; ++i)
	{
		const std::string arg = argv[i];
		if (arg == "--help" || arg == "-h")
		{
			std::fputs(kUsage, stdout);
			return 0;
		}
		// As the last argument, "--script" has no file to take and falls through to the error
		// below. If it is given twice, the later file wins.
		if (arg == "--script" && i + 1 < argc)
			scriptFile = argv[++i];
		else
		{
			std::fprintf(stderr, "floebrawl-launcher: %s is not an option\n%s", arg.c_str(), kUsage);
			return 1;
		}
	}

	std::string folderError;
	// A failure here does not stop the launcher; it is reported further down. The call comes first
	// because the script path, the settings path and the program folder are all asked of
	// CGameFolders afterwards.
	const bool foldersOk = CGameFolders::Init(folderError);
	CDialogScript script;
	if (!scriptFile.empty())
	{
		scriptFile = CGameFolders::CallerPath(scriptFile);
		std::string error;
		if (!script.Load(scriptFile, error))
		{
			std::fprintf(stderr, "floebrawl-launcher: %s\n", error.c_str());
			return 1;
		}
	}

	const CSetupDlg::SDisplay display = CDisplayProbe::Probe();
	CSetupDlg dialogLogic(CGameFolders::SettingsPath(),
	                      CGameProcess::GamePathBeside(CGameFolders::Get().ProgramFolder));
	// The logic needs its lists filled from the probe before the dialog runs, because the Init
	// event copies them straight into the view.
	dialogLogic.InitControls(display);
	if (!foldersOk)
		std::fprintf(stderr, "floebrawl-launcher: the settings stay in the program's folder: %s\n",
		             folderError.c_str());

	bool scriptOk = true;
	plat::SDialogEvents events;
	// The handlers hold references to the locals of this function, so they must not be called
	// after it returns. Init fills the view from the logic, Changed carries single edits back, and
	// Command lets the logic decide whether to close.
	events.Init = [&](plat::Dialog& dialog) { ShowIn(dialogLogic, dialog); };
	events.Changed = [&](plat::Dialog& dialog, int id) { TakeFrom(dialogLogic, dialog, id); };
	events.Command = [&](plat::Dialog& dialog, int id)
	{
		// A command that leaves the dialog open may have changed settings or the message, so the
		// whole view is filled again.
		if (dialogLogic.OnCommand(id) == CSetupDlg::EOutcome::Close)
			dialog.End(id);
		else
			ShowIn(dialogLogic, dialog);
	};
	events.Shown = [&](plat::Dialog& dialog)
	{
		// Without a script there are no steps and the dialog simply waits for the user. RunScript
		// has already printed the reason when it returns false.
		if (!script.GetSteps().empty() && !RunScript(script, scriptFile, dialog))
		{
			scriptOk = false;
			dialog.End(-1);
		}
	};

	std::string error;
	// A negative result alone is not enough to report, since a failed script ends the dialog with
	// -1 as well. Only text in error marks a dialog that could not run; the script's failure
	// reaches the exit code through scriptOk.
	if (plat::Dialog::Run(CSetupDlg::Template(), events, error) < 0 && !error.empty())
	{
		std::fprintf(stderr, "floebrawl-launcher: %s\n", error.c_str());
		return 1;
	}
	// Closing may still have failed to write the file; the dialog is gone, so say it here.
	if (dialogLogic.IsMessageError())
		std::fprintf(stderr, "floebrawl-launcher: %s\n", dialogLogic.GetMessage().c_str());
	return scriptOk ? 0 : 1;
}
