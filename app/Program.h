#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Form1;
class SetSkinCommand;
class VolumeSource;

// The whole program around its main window: the start-up steps that run before the window is
// first shown, the Set Skin command, and the exit steps that save what changed and end the run.
class Program final : public QObject {
    Q_OBJECT
public:
    // `settingsFolder` holds the settings files (it is made at exit when something is written
    // and it is missing); `endProgram` ends the run at once.
    Program(const QString& settingsFolder, const VolumeSource& volumes,
            std::function<void()> endProgram);
    ~Program() override;

    Form1& window() const { return *m_window; }
    SetSkinCommand& setSkin() const { return *m_setSkin; }
    bool hasExited() const { return m_exited; }

    // The exit steps; they run once, whichever route reached them.
    void exit();

private:
    void runStartupSteps();
    void save(const QString& path, const QList<QByteArray>& values) const;
    void decideFolderToSave();

    std::unique_ptr<Form1> m_window;
    std::unique_ptr<SetSkinCommand> m_setSkin;
    QString m_settingsFolder;
    std::function<void()> m_endProgram;
    bool m_exited = false;
};
