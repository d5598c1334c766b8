/*
 * Shows a set of request settings in the setup dialog and reads it back. Preset keeps the whole
 * set in FPreset and fills the controls; Values starts from that copy and writes the controls over
 * it, so Preset has to come first. The stored password hash is never put into the edit field, and
 * FCleared records that Clear was pressed, as an empty field alone means "keep it".
 */
#include "windows/RequestSetupBox.h"

#include "windows/HostPassword.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace vendrel {

TRequestSetupBox::TRequestSetupBox(QWidget* Parent) : QGroupBox(tr("Karaoke requests from phones"), Parent)
{
    setObjectName(QStringLiteral("RequestSetupBox"));
    OnBox = new QCheckBox(tr("On, port"), this);
    PortSpin = new QSpinBox(this);
    PortSpin->setRange(1, 65535);
    PortSpin->setAccessibleName(tr("Request port"));
    AutoAdmitBox = new QCheckBox(tr("Let in, no approval"), this);
    CountdownSpin = new QSpinBox(this);
    // The range also limits what Preset puts in: a stored 45 shows as 30, and Values then returns
    // 30.
    CountdownSpin->setRange(0, 30);
    CountdownSpin->setSuffix(QStringLiteral(" s"));
    CountdownSpin->setAccessibleName(tr("Countdown before a singer's song"));
    CountdownSpin->setToolTip(tr("Seconds the stage counts down before a singer's song (Space: at once)"));
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setAccessibleName(tr("Host password"));
    ClearPasswordButton = new QPushButton(tr("Clear"), this);
    // Push buttons in a dialog are auto-default, so Enter in a field could otherwise press Clear.
    ClearPasswordButton->setAutoDefault(false);

    auto* Grid = new QGridLayout(this);
    Grid->setContentsMargins(6, 2, 6, 4);
    Grid->setVerticalSpacing(2);
    Grid->addWidget(OnBox, 0, 0);
    Grid->addWidget(PortSpin, 0, 1);
    Grid->addWidget(AutoAdmitBox, 1, 0);
    Grid->addWidget(CountdownSpin, 1, 1);
    auto* Host = new QLabel(tr("Host"), this);
    auto* Row = new QHBoxLayout;
    Row->addWidget(Host);
    Row->addWidget(PasswordEdit, 1);
    Row->addWidget(ClearPasswordButton);
    Grid->addLayout(Row, 2, 0, 1, 2);

    connect(ClearPasswordButton, &QPushButton::clicked, this, [this] {
        FCleared = true;
        // clear() emits textChanged but not textEdited, so the handler below does not undo the
        // flag just set.
        PasswordEdit->clear();
        ShowPasswordState();
    });
    connect(PasswordEdit, &QLineEdit::textEdited, this, [this] { FCleared = false; });
}

void TRequestSetupBox::ShowPasswordState()
{
    const bool Set = !FCleared && !FPreset.HostPasswordHash.empty();
    PasswordEdit->setPlaceholderText(Set ? tr("set; type a new one") : tr("none; type one"));
    ClearPasswordButton->setEnabled(Set);
}

void TRequestSetupBox::Preset(const vendrel::TRequestSettings& Settings)
{
    FPreset = Settings;
    FCleared = false;
    OnBox->setChecked(Settings.On);
    PortSpin->setValue(Settings.Port);
    AutoAdmitBox->setChecked(Settings.AutoAdmit);
    CountdownSpin->setValue(Settings.CountdownSeconds);
    // Text left from before would be hashed as a new password by Values.
    PasswordEdit->clear();
    ShowPasswordState();
}

vendrel::TRequestSettings TRequestSetupBox::Values() const
{
    // Settings without a control here pass through unchanged.
    vendrel::TRequestSettings S = FPreset;
    S.On = OnBox->isChecked();
    S.Port = PortSpin->value();
    S.AutoAdmit = AutoAdmitBox->isChecked();
    S.CountdownSeconds = CountdownSpin->value();
    // A typed password wins over Clear. With the field empty and Clear not pressed, neither branch
    // runs and the preset hash stays.
    if (!PasswordEdit->text().isEmpty())
        S.HostPasswordHash = HostPasswordHash(PasswordEdit->text().toStdString());
    else if (FCleared)
        S.HostPasswordHash.clear();
    return S;
}

} // namespace vendrel
