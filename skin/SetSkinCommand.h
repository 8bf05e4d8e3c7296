#pragma once

#include "skin/frmskin.h"

#include <QIcon>
#include <QObject>
#include <QPointer>

// Set Skin: opens the one skin chooser, not modal and without an owner, or brings the open one
// forward unchanged.
class SetSkinCommand final : public QObject {
    Q_OBJECT
public:
    SetSkinCommand(QString& skinPath, QString& skinFolder, const VolumeSource& volumes, QIcon icon,
                   frmskin::ApplySkin apply);
    ~SetSkinCommand() override;

    void run();
    // Closes an open chooser with nothing applied.
    void discard();
    frmskin* chooser() const { return m_chooser; }

private:
    QString& m_skinPath;
    QString& m_skinFolder;
    const VolumeSource& m_volumes;
    QIcon m_icon;
    frmskin::ApplySkin m_apply;
    QPointer<frmskin> m_chooser;
};
