#pragma once
// TOpenDialog: the file-open dialog of the Load button, with an initial folder, a
// default extension and a filter of "description|patterns" entries (patterns
// separated by ';'). Execute runs it and gives the chosen path in FileName.
//
//   TOpenDialog Dialog;
//   Dialog.InitialDir = "/home/me/songs/";
//   Dialog.DefaultExt = "*.Mid";
//   Dialog.Filter = "Midifiles, Karaokefiles|*.Mid;*.kar";
//   if (Dialog.Execute()) open(Dialog.FileName);
//
// Tests replace the dialog with SetExecuteHook, so nothing waits for a user.
// Window thread only.

#include <functional>
#include <string>

class QWidget;

namespace vendrel {

class TOpenDialog {
public:
    std::string InitialDir;  // the folder shown first; "" for the current one
    std::string DefaultExt;  // added to a typed name without extension ("*.Mid" gives ".Mid")
    std::string Filter;      // "description|pattern;pattern|description|..."
    std::string FileName;    // the chosen path after a successful Execute
    // Qt's own dialog matches the filter's patterns in any case ("SONG.MID" for
    // "*.mid"); the desktop's dialogs (GTK, the portal) match them as written, and
    // hide songs with capital extensions. So the desktop's dialog only when asked.
    bool NativeDialog = false;

    // Runs the dialog over Parent; true when the user chose a file.
    bool Execute(QWidget* Parent = nullptr);

    // Stands in for the dialog while set: gets the dialog (to read its settings and
    // to set FileName) and answers what Execute answers. Returns the previous hook.
    using TExecuteHook = std::function<bool(TOpenDialog& Dialog)>;
    static TExecuteHook SetExecuteHook(TExecuteHook Hook);

    // The filter as Qt's dialog takes it: "Midifiles, Karaokefiles (*.Mid *.kar)".
    std::string QtFilter() const;
};

} // namespace vendrel
