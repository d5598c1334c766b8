// The player window and the song library: the library window's hooks (play a song
// now, queue songs) and the library's background scan and folder watch.
#include "windows/QuorvanSoloMidiPlayer.h"

#include "session/LibraryDatabase.h"
#include "session/SongQueue.h"
#include "windows/LibraryService.h"
#include "windows/LibraryWindow.h"
#include "windows/QueueWindow.h"

#include <filesystem>

using namespace vendrel;

TLibraryService* TMidiForm::LibraryService()
{
    if (!FLibrary)
        FLibrary = std::make_unique<TLibraryService>(TLibraryDatabase::DefaultPath());
    return FLibrary.get();
}

void TMidiForm::StartLibrary()
{
    // No library yet: nothing is made until the user opens the library window.
    std::error_code ec;
    if (!std::filesystem::exists(TLibraryDatabase::DefaultPath(), ec))
        return;
    LibraryService()->Rewatch();
    LibraryService()->Scan();
}

void TMidiForm::LibraryButtonClick()
{
    if (!LibraryForm) {
        LibraryForm = new TLibraryForm(this, *LibraryService());
        // The two ways into the player, through the controller.
        LibraryForm->OnPlay = [this](const std::string& Path) { FController->OpenNext(Path, true); };
        LibraryForm->OnQueue = [this](const std::vector<std::string>& Paths) { FController->Queue().Add(Paths); };
        // Page Up and Down walk its list; the other player keys act as anywhere.
        ForwardPlayerKeys(LibraryForm, [](int Key) { return Key == Qt::Key_PageUp || Key == Qt::Key_PageDown; });
        LibraryService()->Rewatch();
    }
    LibraryForm->setVisible(!LibraryForm->isVisible());
    if (LibraryForm->isVisible()) {
        LibraryForm->raise();
        LibraryForm->activateWindow();
    }
}
