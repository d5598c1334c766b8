#pragma once
// TLibraryForm: the "Song Library" window. A search box filters the list as the user
// types (words in any order, prefixes, case and accents ignored, lyric words too);
// the list sorts by title, artist, length, best score or folder (click a header); Enter or a
// double-click plays the song, Insert (or Ctrl+Enter, or "Add to Queue") queues the
// selected songs, and rows drag onto the queue window. Below: how many songs are
// found, folder add and remove, Rescan, and during a scan a progress bar with Cancel.
// An empty library says how to add a folder. Esc hides it.
//
//   TLibraryForm Form(Owner, Service);                    // Service: the player's library
//   Form.OnPlay = [&](const std::string& Path) { ... };  // open and play it now
//   Form.OnQueue = [&](const std::vector<std::string>& Paths) { ... };
//
// It reaches the player only through OnPlay and OnQueue. Window thread only.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTimer;

namespace vendrel {

class TLibraryDatabase;
class TLibraryModel;
class TLibraryService;

class TLibraryForm : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* Caption = QT_TR_NOOP("Song Library");

    TLibraryForm(QWidget* Owner, TLibraryService& Service);
    ~TLibraryForm() override;

    std::function<void(const std::string& Path)> OnPlay;
    std::function<void(const std::vector<std::string>& Paths)> OnQueue;

    // The choice of a folder to add, or of one to remove; stand in for the dialogs
    // while set (tests). An empty result chooses nothing.
    using TFolderHook = std::function<std::string(QWidget* Parent, const std::vector<std::string>& Folders)>;
    static TFolderHook SetAddFolderHook(TFolderHook Hook);
    static TFolderHook SetRemoveFolderHook(TFolderHook Hook);

    // --- what the controls do (also for tests and keys)
    void PlayClick();          // the current song
    void QueueClick();         // the selected songs, in list order
    void AddFolderClick();
    void RemoveFolderClick();
    void RescanClick();
    void CancelClick();
    // The search box's text as the list shows it now (the filter waits a moment for
    // more typing; this applies it at once).
    void ApplySearch();

    TLibraryModel* Model() const { return FModel.get(); }
    QLineEdit* SearchBox = nullptr;
    QTableView* List = nullptr;
    QLabel* FoundLabel = nullptr;
    QLabel* EmptyLabel = nullptr;
    QLabel* StatusLabel = nullptr;
    QProgressBar* Progress = nullptr;
    QPushButton* PlayButton = nullptr;
    QPushButton* QueueButton = nullptr;
    QPushButton* AddFolderButton = nullptr;
    QPushButton* RemoveFolderButton = nullptr;
    QPushButton* RescanButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Reload();
    void ShowCounts();
    void ScanStarted();
    std::vector<std::string> SelectedPaths() const;

    TLibraryService& FService;
    std::unique_ptr<vendrel::TLibraryDatabase> FDb;
    std::unique_ptr<TLibraryModel> FModel;
    QStackedWidget* FStack = nullptr;
    QTimer* FSearchDelay = nullptr;
};

} // namespace vendrel
