#pragma once

#include "app/SettingsLocation.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AfterFirstFrame;
class Form1;
class SetSkinCommand;
class VolumeSource;

// The whole program around its main window: the start-up steps that run before the window is
// first shown, the Set Skin command, and the exit steps that save what changed and end the run.
class Program final : public QObject {
    Q_OBJECT
public:
    // `settings` says where the settings files are read and written (see SettingsLocation);
    // with no folder of its own the run saves nothing. `endProgram` ends the run at once.
    Program(const SettingsFolders& settings, const VolumeSource& volumes,
            std::function<void()> endProgram);
    ~Program() override;

    // Once, before anything else runs: a write into a closed pipe (a sound output) or past the
    // size limit of files (`ulimit -f`, on a settings file or on an error output that is a
    // file) fails as a write, which its writer handles, instead of ending the program.
    static void keepRunningWhenWritesFail();

    Form1& window() const { return *m_window; }
    SetSkinCommand& setSkin() const { return *m_setSkin; }
    bool hasExited() const { return m_exited; }

    // The exit steps; they run once, whichever route reached them.
    void exit();

    // Call before the window is first shown: the player's engine then warms up once the window's
    // first frame is on its way to the screen, so that the first Play finds it ready.
    void warmUpPlayerAfterFirstFrame();

private:
    void runStartupSteps();
    struct SettingsFolderHandles {
        FolderHandle own;
        FolderHandle defaults;
    };
    QString settingsFile(const QString& name) const;
    SettingsFolderHandles openSettingsFoldersToRead() const;
    static std::optional<QByteArray> readSettingsFile(const SettingsFolderHandles& folders,
                                                      const QByteArray& name);
    FolderHandle openSettingsFolderToWrite() const;
    void decideFolderToSave();

    std::unique_ptr<Form1> m_window;
    std::unique_ptr<AfterFirstFrame> m_warmUp; // watches the window: goes before it
    std::unique_ptr<SetSkinCommand> m_setSkin;
    SettingsFolders m_settings;
    std::function<void()> m_endProgram;
    bool m_exited = false;
};
