#pragma once
// TRequestSetupBox: the setup dialog's small section for a karaoke night: requests
// from phones on or off and their port, whether requests go in without the host,
// the countdown before a singer's song, and the host password. The password is
// never shown: the box says whether one is set; typing sets a new one (kept as its
// hash, windows/HostPassword.h), Clear removes it.
//
//   auto* Box = new TRequestSetupBox(Dialog);
//   Box->Preset(SettingsFile(Path).LoadRequests());
//   ... SettingsFile(Path).SaveRequests(Box->Values());
//
// Window thread only.

#include "session/Settings.h"

#include <QGroupBox>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vendrel {

class TRequestSetupBox : public QGroupBox {
    Q_OBJECT

public:
    static constexpr int DesignHeight = 96;   // px, at the dialog's 271 px width

    explicit TRequestSetupBox(QWidget* Parent);

    void Preset(const vendrel::TRequestSettings& Settings);
    // The values as they stand; a password typed is hashed here.
    vendrel::TRequestSettings Values() const;

    QCheckBox* OnBox = nullptr;
    QSpinBox* PortSpin = nullptr;
    QCheckBox* AutoAdmitBox = nullptr;
    QSpinBox* CountdownSpin = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QPushButton* ClearPasswordButton = nullptr;

private:
    void ShowPasswordState();

    vendrel::TRequestSettings FPreset;
    bool FCleared = false;
};

} // namespace vendrel
