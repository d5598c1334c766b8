#include "windows/RequestSetupBox.h"

#include "windows/HostPassword.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace vendrel {

TRequestSetupBox::TRequestSetupBox(QWidget* Parent) : QGroupBox(QStringLiteral("Karaoke requests from phones"), Parent)
{
    setObjectName(QStringLiteral("RequestSetupBox"));
    OnBox = new QCheckBox(QStringLiteral("On, port"), this);
    PortSpin = new QSpinBox(this);
    PortSpin->setRange(1, 65535);
    PortSpin->setAccessibleName(QStringLiteral("Request port"));
    AutoAdmitBox = new QCheckBox(QStringLiteral("Let in, no approval"), this);
    CountdownSpin = new QSpinBox(this);
    CountdownSpin->setRange(0, 30);
    CountdownSpin->setSuffix(QStringLiteral(" s"));
    CountdownSpin->setAccessibleName(QStringLiteral("Countdown before a singer's song"));
    CountdownSpin->setToolTip(QStringLiteral("Seconds the stage counts down before a singer's song (Space: at once)"));
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setAccessibleName(QStringLiteral("Host password"));
    ClearPasswordButton = new QPushButton(QStringLiteral("Clear"), this);
    ClearPasswordButton->setAutoDefault(false);

    auto* Grid = new QGridLayout(this);
    Grid->setContentsMargins(6, 2, 6, 4);
    Grid->setVerticalSpacing(2);
    Grid->addWidget(OnBox, 0, 0);
    Grid->addWidget(PortSpin, 0, 1);
    Grid->addWidget(AutoAdmitBox, 1, 0);
    Grid->addWidget(CountdownSpin, 1, 1);
    auto* Host = new QLabel(QStringLiteral("Host"), this);
    auto* Row = new QHBoxLayout;
    Row->addWidget(Host);
    Row->addWidget(PasswordEdit, 1);
    Row->addWidget(ClearPasswordButton);
    Grid->addLayout(Row, 2, 0, 1, 2);

    connect(ClearPasswordButton, &QPushButton::clicked, this, [this] {
        FCleared = true;
        PasswordEdit->clear();
        ShowPasswordState();
    });
    connect(PasswordEdit, &QLineEdit::textEdited, this, [this] { FCleared = false; });
}

void TRequestSetupBox::ShowPasswordState()
{
    const bool Set = !FCleared && !FPreset.HostPasswordHash.empty();
    PasswordEdit->setPlaceholderText(Set ? QStringLiteral("set; type a new one") : QStringLiteral("none; type one"));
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
    PasswordEdit->clear();
    ShowPasswordState();
}

vendrel::TRequestSettings TRequestSetupBox::Values() const
{
    vendrel::TRequestSettings S = FPreset;
    S.On = OnBox->isChecked();
    S.Port = PortSpin->value();
    S.AutoAdmit = AutoAdmitBox->isChecked();
    S.CountdownSeconds = CountdownSpin->value();
    if (!PasswordEdit->text().isEmpty())
        S.HostPasswordHash = HostPasswordHash(PasswordEdit->text().toStdString());
    else if (FCleared)
        S.HostPasswordHash.clear();
    return S;
}

} // namespace vendrel
