#pragma once
// Songs dropped on a window: one or more files, or folders, whose songs (the
// files ending in .mid, .midi, .kar, .rmi or .riff, in any case, sorted by name)
// are taken in their place. Other files and non-local URLs are left out; a drop
// that brings no song is refused.
//
//   vendrel::FileDrop::Install(Window, [&](std::vector<std::string> Songs) { Open(Songs); });
//
// Window thread only.

#include <QObject>
#include <QList>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vendrel {

class FileDrop final : public QObject {
public:
    using TOnDrop = std::function<void(std::vector<std::string> Songs)>;

    // Target accepts drops from now on; each drop that brings songs calls OnDrop
    // with their absolute paths, in order, from the event loop once the drop has
    // been answered: the program the songs came from never waits for them to open
    // (nor for an error box), and Target may go away while they open. Lives as
    // long as Target.
    static FileDrop* Install(QWidget* Target, TOnDrop OnDrop);

    // The songs Urls name (folders expanded one level), in order.
    static std::vector<std::string> SongsOf(const QList<QUrl>& Urls);
    // Whether Path ends in one of the song extensions, in any case.
    static bool IsSongName(const std::string& Path);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    FileDrop(QWidget* Target, TOnDrop OnDrop);
    TOnDrop FOnDrop;
    bool FBringsSongs = false;   // the drag now over Target (its folders read once, at the entry)
};

} // namespace vendrel
