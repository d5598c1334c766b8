#pragma once
// TQueueForm: the small "Song Queue" window beside the player. It lists the songs
// waiting to play (reorder by dragging them or with Up and Down, Remove, Clear,
// Add..., a double-click, Enter or Play plays one at once) and the recent files (a
// double-click or Enter opens and plays one). Songs dropped on it are added behind
// the queue. F12 in the player (or the Load button's menu) shows and hides it; F12
// or Esc in it hides it, Del removes the selected song. A song a singer asked for
// shows their name before it; the Rotation box keeps the queue in singer rotation
// (session/KaraokeNight.h), and with requests from phones on, the page's address
// shows as text and QR code; requests that wait for the host show below the queue
// with Approve and Decline.
//
//   TQueueForm Form(Owner, Queue, Recent);
//   Form.OnPlayQueued = [&](std::size_t Index) { ... };   // take it and play it
//   Form.OnOpenRecent = [&](const std::string& Path) { ... };
//
// Window thread only. The lists follow the queue's and the recent files' changes
// while the window lives.

#include <QWidget>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QPushButton;

namespace vendrel {
class RecentFiles;
class SongQueue;
class TKaraokeNight;

class TQueueForm : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* Caption = QT_TR_NOOP("Song Queue");

    // Owner: the player window (the queue window stays above it); Queue and Recent
    // outlive the window.
    TQueueForm(QWidget* Owner, vendrel::SongQueue& Queue, vendrel::RecentFiles& Recent);
    ~TQueueForm() override;

    // Called when the user wants queued song Index played now, or Path (a recent file).
    std::function<void(std::size_t Index)> OnPlayQueued;
    std::function<void(const std::string& Path)> OnOpenRecent;
    // The Library button: the player shows its song library window.
    std::function<void()> OnShowLibrary;

    // The Add button's choice of files; stands in for the file dialog while set
    // (tests). Returns the previous hook.
    using TAddHook = std::function<std::vector<std::string>(QWidget* Parent)>;
    static TAddHook SetAddHook(TAddHook Hook);

    // --- what the buttons do (also for tests and keys)
    void AddClick();
    void RemoveClick();      // the selected song
    void UpClick();          // the selected song one place earlier
    void DownClick();
    void ClearClick();
    void PlayClick();        // the selected song, now

    // Shows both lists as the queue and the recent files hold them now.
    void Refresh();

    // The folder Add... opens in: the folder of the song added last (by Add... or a
    // drop), else of the queue's last song, else of the most recent file; "" for
    // the dialog's own choice.
    std::string AddFolder() const;
    // --- karaoke night
    // The Rotation box was ticked or cleared by the user.
    std::function<void(bool On)> OnRotationChanged;
    void SetRotation(bool On);            // shows it, calls nothing
    // The request page's address, shown as text and QR code; "" hides both.
    void SetRequestPage(const QString& Url);
    // The night whose requests wait for the host (Approve, Decline); nullptr: none.
    void SetNight(vendrel::TKaraokeNight* Night);
    void ApproveClick();     // the selected waiting request goes into the queue
    void DeclineClick();     // it is dropped

    QListWidget* QueueList = nullptr;
    QListWidget* RecentList = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* RemoveButton = nullptr;
    QPushButton* UpButton = nullptr;
    QPushButton* DownButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QPushButton* PlayButton = nullptr;
    QPushButton* LibraryButton = nullptr;
    QCheckBox* RotationBox = nullptr;
    QLabel* RequestAddress = nullptr;
    QLabel* RequestCode = nullptr;        // the address's QR code
    QListWidget* WaitingList = nullptr;   // requests waiting for the host; hidden when none
    QPushButton* ApproveButton = nullptr;
    QPushButton* DeclineButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    int Selected() const;   // -1 for none
    void Select(int Row);
    void AddSongs(const std::vector<std::string>& Songs);
    // The list has moved row From to before row To (a drag inside it): the queue follows.
    void ListRowMoved(int From, int To);

    vendrel::SongQueue& FQueue;
    vendrel::RecentFiles& FRecent;
    std::string FLastAdded;   // the song added last through this window
    vendrel::TKaraokeNight* FNight = nullptr;
};

} // namespace vendrel
